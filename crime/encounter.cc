// The fight of a robbery, acted out on row 22 one flash a second: the robber
// ("You:" at column 2, his words at column 7) against each booby trap and
// time cop of the victim in a shuffled order (the defender's label at column
// 30, its words right after the label). Keys are looked at only between two
// defenders, where ESC calls the rest off.
#include <string>
#include <string_view>
#include <utility>

#include "crime/fight_words.h"
#include "crime/robbery.h"
#include "data/game_state.h"
#include "platform/env.h"
#include "platform/random.h"
#include "terminal/input.h"
#include "terminal/number_text.h"
#include "terminal/output.h"

namespace {

constexpr int ESC = 27;
constexpr int DEFENDER_LABEL_COLUMN = 30;
constexpr int FIGHT_TEXT_WIDTH = 21;

// A gift of the Sandman counts 1 while it is held.
int held(int item) {
  return item_flag(item) == 1 ? 1 : 0;
}

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& words) {
  return words[static_cast<std::size_t>(roll(static_cast<int>(N)))];
}

void flash(Encounter& encounter, int side, const std::string& text) {
  encounter.fight_text = text;
  flash_fight_text(encounter, side);
}

std::string quoted(int colour, int intensity, std::string_view word) {
  return ansi_colour(colour, intensity) + "'" + std::string(word) + "'";
}

std::string impact(std::string_view sound) {
  return ansi_colour(1, 1) + "<" + std::string(sound) + ">";
}

void show_defender_label(Encounter& encounter, std::string_view kind, int number) {
  const std::string number_part = number_text(number);
  send_text(ansi_colour(4, 1) + cursor_to(22, DEFENDER_LABEL_COLUMN) + std::string(kind) +
            number_part + ":");
  encounter.label_width = static_cast<int>(number_part.size());
}

void meet_trap(Encounter& encounter) {
  ++encounter.trap_number;
  show_defender_label(encounter, "Trap", encounter.trap_number);
  if (roll(100 + 25 * held(ITEM_MINE_SWEEPER)) < config_value(CV_BOOBY_TRAP_TRIGGER_CHANCE)) {
    flash(encounter, SIDE_DEFENDER, ansi_colour(1, 1) + "<CLICK>");
    flash(encounter, SIDE_ROBBER, quoted(7, 0, pick(DISMAY_WORDS)));
    flash(encounter, SIDE_DEFENDER, ansi_colour(1, 1) + "<WHOOOOOOM!>");
    flash(encounter, SIDE_ROBBER, quoted(1, 1, pick(HURT_CRIES)));
    encounter.wounds += roll(4) + 1;
    capture_check(encounter);
  } else if (roll(100) < 35) {
    flash(encounter, SIDE_ROBBER, ansi_colour(2, 1) + "DISARMING");
    ++encounter.traps_disarmed;
  } else {
    flash(encounter, SIDE_ROBBER, ansi_colour(2, 1) + "AVOIDING");
  }
}

void kill_cop(Encounter& encounter) {
  flash(encounter, SIDE_DEFENDER, ansi_colour(1, 1) + "DEAD");
  ++encounter.cops_killed;
}

// Turns until the robber hits (the cop dies or flees) or the cop arrests
// him. Serious wounds or a lost licence do not stop the duel; a later arrest
// may still replace them.
void duel(Encounter& encounter) {
  const int gauntlets = held(ITEM_IRON_GAUNTLETS);
  for (;;) {
    if (roll(2) == 0) {
      flash(encounter, SIDE_ROBBER, quoted(7, 1, pick(BATTLE_CRIES)));
      if (roll(100) < 50 + 15 * gauntlets) {
        flash(encounter, SIDE_DEFENDER, impact(pick(IMPACT_SOUNDS)));
        if (roll(100 - 10 * gauntlets) < config_value(CV_COP_KILL_CHANCE))
          kill_cop(encounter);
        else
          flash(encounter, SIDE_DEFENDER, ansi_colour(1, 1) + "FLEEING");
        return;
      }
    } else {
      flash(encounter, SIDE_DEFENDER, quoted(7, 1, pick(COP_CRIES)));
      if (roll(100) < 25) {
        flash(encounter, SIDE_ROBBER, impact(pick(IMPACT_SOUNDS)));
        ++encounter.wounds;
        capture_check(encounter);
        if (encounter.outcome == OUTCOME_ARRESTED) {
          flash(encounter, SIDE_DEFENDER, ansi_colour(7, 1) + "ARRESTING YOU");
          return;
        }
      }
    }
  }
}

void meet_cop(Encounter& encounter) {
  ++encounter.cop_number;
  show_defender_label(encounter, " Cop", encounter.cop_number);
  if (roll(100 + 25 * held(ITEM_CAMOUFLAGE_CLOTHING)) < config_value(CV_COP_ELUDE_CHANCE)) {
    duel(encounter);
  } else if (roll(100) < config_value(CV_COP_KILL_CHANCE)) {
    flash(encounter, SIDE_ROBBER, quoted(7, 1, pick(BATTLE_CRIES)));
    flash(encounter, SIDE_DEFENDER, impact(pick(IMPACT_SOUNDS)));
    kill_cop(encounter);
  } else {
    flash(encounter, SIDE_ROBBER, ansi_colour(2, 1) + "ELUDING");
  }
}

// True when ESC was pressed: one look at the local keyboard, then every
// character waiting on the line up to an ESC. Other keys are thrown away
// (a local key other than ESC is taken too).
bool escape_pressed() {
  if (local_key() == ESC) return true;
  while (env().line->input_waiting()) {
    if (env().line->read_byte() == ESC) return true;
  }
  return false;
}

}  // namespace

Encounter run_encounter() {
  const UserSlot& victim = user_slot(2);
  Encounter encounter;
  const int traps = victim.booby_traps > 0 ? victim.booby_traps : 0;
  const int cops = victim.time_cops > 0 ? victim.time_cops : 0;
  const int total = traps + cops;
  encounter.defenders.assign(static_cast<std::size_t>(total), DEFENDER_COP);
  for (int i = 0; i < traps; ++i) encounter.defenders[static_cast<std::size_t>(i)] = DEFENDER_TRAP;
  for (int i = 1; i <= total; ++i) {
    const int j = roll(total) + 1;
    std::swap(encounter.defenders[static_cast<std::size_t>(i - 1)],
              encounter.defenders[static_cast<std::size_t>(j - 1)]);
  }
  pause_for_key(2);

  while (encounter.next_defender <= total && encounter.outcome == OUTCOME_NONE) {
    if (encounter.defenders[static_cast<std::size_t>(encounter.next_defender - 1)] == DEFENDER_TRAP)
      meet_trap(encounter);
    else
      meet_cop(encounter);
    ++encounter.next_defender;
    // The look comes after a deciding defender too, so what the caller typed
    // during the fight is not left to answer the questions that follow.
    if (escape_pressed()) break;
  }
  return encounter;
}

void flash_fight_text(const Encounter& encounter, int side) {
  const int column = side == SIDE_ROBBER ? 7 : 36 + encounter.label_width;
  send_text(cursor_to(22, column) + encounter.fight_text);
  pause_for_key(1);
  send_text(cursor_to(22, column) + std::string(FIGHT_TEXT_WIDTH, ' '));
}

void capture_check(Encounter& encounter) {
  const int vest = held(ITEM_KEVLAR_VEST);
  if (roll(100 + 35 * vest) < config_value(CV_ARREST_SUCCESS_RATE)) {
    encounter.outcome = held(ITEM_LICENSE_TO_KILL) ? OUTCOME_LICENSE_REVOKED : OUTCOME_ARRESTED;
  } else if (encounter.wounds > 3 + 3 * vest) {
    encounter.outcome = OUTCOME_ESCAPED_WOUNDED;
  }
}
