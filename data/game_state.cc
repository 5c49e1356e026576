// The single instance of the shared game state.
#include "data/game_state.h"

GameState game;

void reset_game_state() {
  game = GameState{};
}
