// A table index outside the table stops the program in every build, before
// a write past the end could reach the state that is saved.
#include "data/table.h"

#include <gtest/gtest.h>

#include "data/game_state.h"

namespace {

TEST(TableDeathTest, AnIndexOutsideTheTableEndsTheProgramWithAMessage) {
  Table<int, 3> cells;
  cells(1) = 7;
  cells(3) = 9;
  EXPECT_EQ(cells(1) + cells(3), 16);
  EXPECT_DEATH(cells(0) = 1, "index 0 outside Table\\(1\\.\\.3\\)");
  EXPECT_DEATH(cells(4) = 1, "index 4 outside Table\\(1\\.\\.3\\)");
  EXPECT_DEATH(game.jail_cells(4).prisoner = 1, "outside Table");
}

}  // namespace
