// The robbery: the caller tries to steal minutes from another account. It
// runs in three stages over one Encounter record: rob_somebody picks the
// victim and takes the fee, run_encounter acts out the fight against the
// victim's booby traps and time cops on row 22, and settle_robbery books the
// result and tells both sides.
#pragma once

#include <string>
#include <vector>

#include "data/game_state.h"

constexpr int DEFENDER_TRAP = 1;
constexpr int DEFENDER_COP = 2;

constexpr int OUTCOME_NONE = 0;
constexpr int OUTCOME_ARRESTED = 1;
constexpr int OUTCOME_ESCAPED_WOUNDED = 2;
constexpr int OUTCOME_LICENSE_REVOKED = 3;

// Where a fight text flashes on row 22.
constexpr int SIDE_ROBBER = 1;
constexpr int SIDE_DEFENDER = 2;

// One fight; it lives for one attempt only.
struct Encounter {
  std::vector<int> defenders;  // DEFENDER_TRAP or DEFENDER_COP, met in order
  int next_defender = 1;       // 1-based index of the next defender to meet
  int wounds = 0;              // wound points taken in this fight; never stored
  int cops_killed = 0;
  int traps_disarmed = 0;
  int outcome = OUTCOME_NONE;
  int trap_number = 0;  // traps met so far, for the defender label
  int cop_number = 0;   // cops met so far
  int label_width = 0;  // length of the current defender's number text
  std::string fight_text;

  int total() const { return static_cast<int>(defenders.size()); }
  bool every_defender_passed() const { return next_defender > total(); }
};

// True when box 3 of the main screen shows `panel`, so that a figure of that
// panel is redrawn where it stands.
inline bool lower_panel_showing(PanelId panel) {
  return game.screen.lower_panel == panel;
}

// Menu key R: the attempt, then at once the jail check, whose verdict ends
// the main loop when the caller stays in jail.
void rob_command();

// The attempt: refusals, the choice of the victim into slot 2, the fee, the
// fight and its settlement. Returns with nothing changed on a refusal or
// when the caller calls it off before the fee.
void rob_somebody();

// The fight against slot 2's defences, which it does not change.
Encounter run_encounter();

// Shows the encounter's fight_text on one side of row 22 for one second,
// then blanks it.
void flash_fight_text(const Encounter& encounter, int side);

// After every hit the robber takes: arrest (or, for a License To Kill
// holder, its loss) or serious wounds may end the fight.
void capture_check(Encounter& encounter);

// Books the fight: the victim's losses, the day's figures, one of the four
// endings, the notices, and the gear used up. When the victim's record
// cannot be written, nothing but the fee is booked and the caller is told.
void settle_robbery(const Encounter& encounter);

// Puts the caller in cell 1 for robbing `victim_record`, releasing the
// prisoner of cell 3 on probation when the jail is full (unless his record
// cannot be read, when he stays in jail and the sysop's log says why).
void admit_to_jail(int victim_record, int cops_killed);

// Enters a theft into the Great Orb's robberies table when it is worth more
// than a row there.
void update_great_orb_robberies(int victim_record, int stolen, int cops_killed, int traps_disarmed);
