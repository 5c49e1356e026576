// The settlement of a robbery: the victim's losses are written first, so a
// crash can lose the theft in flight but never hand the robber minutes the
// victim still has, and a write that fails settles nothing; then exactly
// one ending (arrest, serious wounds, a theft or nothing), the victim's
// notice, the figures on screen and the gear that served this one fight.
#include <algorithm>
#include <cmath>
#include <string>

#include "crime/robbery.h"
#include "data/account_file.h"
#include "data/caller_booking.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "platform/env.h"
#include "platform/random.h"
#include "screens/main_screen.h"
#include "terminal/input.h"
#include "terminal/number_text.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

std::string losses_text(const Encounter& encounter, const char* verb) {
  return number_text(encounter.cops_killed) + " cops and" + number_text(encounter.traps_disarmed) +
         " booby traps " + verb + " lost.";
}

// Minutes taken from the victim on a theft: a random share up to the
// stealable percentage, at least one, never more than he has, and nothing
// from an account that stands at 0 or below.
int draw_stolen(int balance) {
  const double share =
      std::floor(random_fraction() * config_value(CV_MAX_ACCOUNT_STEALABLE) * balance / 100.0);
  const double stolen = std::min(share + 1, static_cast<double>(balance));
  return stolen > 0 ? static_cast<int>(stolen) : 0;
}

// What a victim who holds `held` loses of `lost`.
int lost_from(int held, int lost) {
  return std::min(lost, std::max(held, 0));
}

int orb_row_value(const GreatOrbRobbery& row) {
  return row.minutes_lost + row.cops_lost * config_value(CV_TIME_COP_COST) +
         row.traps_lost * config_value(CV_BOOBY_TRAP_COST);
}

// The victim's losses, written before anything else: the cops and traps
// the fight cost him and, on a theft, the minutes drawn. False when his
// record would not take them; then nothing of the robbery stays.
// The victim may be inside on another node, and may have let cops go or
// spent minutes since the fight began: the losses come out of his record as
// it stands, and never take more than it holds.
bool record_victims_losses(const Encounter& encounter, bool theft, int& stolen) {
  UserSlot& victim = user_slot(2);
  const UserRecord victim_before = victim;
  if (account_change(2, [&](UserSlot& account) {
        account.time_cops = static_cast<int16_t>(
            account.time_cops - lost_from(account.time_cops, encounter.cops_killed));
        account.booby_traps = static_cast<int16_t>(
            account.booby_traps - lost_from(account.booby_traps, encounter.traps_disarmed));
        stolen = theft ? draw_stolen(account.balance) : 0;
        account.balance = static_cast<int16_t>(account.balance - stolen);
      }))
    return true;
  static_cast<UserRecord&>(victim) = victim_before;
  return false;
}

// The robbery in the day's figures and the caller's, saved with him.
void count_the_crime(const Encounter& encounter, int stolen) {
  add_to_counter(user_slot(1).robberies_today, 1);
  add_to_counter(config_value(CV_TOTAL_CRIMES_TODAY), 1);
  add_to_counter(config_value(CV_COPS_KILLED_TODAY), encounter.cops_killed);
  add_to_counter(config_value(CV_TIME_STOLEN_TODAY), stolen);
  checkpoint_caller();
}

// Exactly one ending: arrest, serious wounds, a theft or nothing, with the
// victim's notice and the caller's line.
void end_the_robbery(const Encounter& encounter, bool theft, int stolen, int victim_record) {
  UserSlot& caller = user_slot(1);
  if (encounter.outcome == OUTCOME_ARRESTED) {
    show_bright(1, "You Are Under Arrest!", 0);
    add_to_counter(config_value(CV_ARRESTS_TODAY), 1);
    caller.in_jail = 1;
    change_shared_tables([&] { admit_to_jail(victim_record, encounter.cops_killed); });
    log_post_message(caller.name.trimmed() + " was arrested for attempted robbery upon you." +
                         losses_text(encounter, "were"),
                     victim_record);
  } else if (encounter.outcome == OUTCOME_ESCAPED_WOUNDED) {
    show_bright(7, "You Are Seriously Wounded But Manage To Escape Capture.", 0);
    caller.wounded = 1;
    log_post_message("Someone tried to rob you." + losses_text(encounter, "were"), victim_record);
  } else if (theft) {
    change_shared_tables([&] {
      update_great_orb_robberies(victim_record, stolen, encounter.cops_killed,
                                 encounter.traps_disarmed);
    });
    credit_balance(caller, stolen);
    game.run.tally.stolen += stolen;
    log_post_message("Someone stold" + number_text(stolen) + " minutes from your account." +
                         losses_text(encounter, "were also"),
                     victim_record);
    show_bright(7, "Success! You Managed To Steal" + number_text(stolen) + " minutes.", 0);
  } else {
    log_post_message("Someone tried to rob you." + losses_text(encounter, "were"), victim_record);
    if (encounter.outcome == OUTCOME_LICENSE_REVOKED) {
      show_bright(7, "You Have Been Caught! Your License To Kill Is Revoked.", 3);
      item_flag(ITEM_LICENSE_TO_KILL) = 0;
    } else {
      show_bright(7, "You Manage To Return Unscathed, But Empty Handed.", 0);
    }
  }
}

// The caller's figures, and the day's crime figures when their panel shows.
void show_robbery_figures() {
  send_text(ansi_colour(6, 1));
  for (int field : {FIELD_ACCOUNT_BALANCE, FIELD_CRIMES_REMAINING, FIELD_CURRENT_STATUS})
    show_field(field);
  if (lower_panel_showing(CRIME_INFORMATION)) {
    send_text(ansi_colour(1, 1));
    for (int field = FIELD_TOTAL_CRIMES_TODAY; field <= FIELD_ARRESTS_TODAY; ++field)
      show_field(field);
  }
}

}  // namespace

void settle_robbery(const Encounter& encounter) {
  send_text(cursor_to(22, 2) + std::string(75, ' '));
  const bool theft = encounter.outcome == OUTCOME_NONE && encounter.every_defender_passed();
  int stolen = 0;
  if (!record_victims_losses(encounter, theft, stolen)) {
    // A robbery the victim's record does not show never happened; only
    // the fee, already paid, stays.
    show_bright(1, "The Robbery Could Not Be Recorded, Nothing Was Stolen.", 3);
    return;
  }
  const int victim_record = user_slot(2).record_number;
  count_the_crime(encounter, stolen);
  end_the_robbery(encounter, theft, stolen, victim_record);
  show_robbery_figures();
  // The gear served this one fight; the License To Kill is lost only when
  // it was caught.
  for (int item :
       {ITEM_KEVLAR_VEST, ITEM_IRON_GAUNTLETS, ITEM_MINE_SWEEPER, ITEM_CAMOUFLAGE_CLOTHING})
    item_flag(item) = 0;
  pause_for_key(3);
}

void admit_to_jail(int victim_record, int cops_killed) {
  Table<JailCell, 3>& cells = game.jail_cells;
  if (cells(3).prisoner > 0) {
    UserSlot& released = user_slot(2);
    released.record_number = cells(3).prisoner;
    // A record that could not be read is not released: writing the slot
    // back would store another account's fields over his. He stays in
    // jail, as his record says, and leaves the roster as the cells move.
    // He may be inside on another node: only his jail and parole change.
    if (account_read(2)) {
      account_change(2, [](UserSlot& account) {
        account.in_jail = 0;
        account.paroled = 1;
      });
      log_post_message("You were released from jail due to overcrowded conditions.",
                       released.record_number);
    }
  }
  cells(3) = cells(2);
  cells(2) = cells(1);
  cells(1) = JailCell{user_slot(1).record_number, static_cast<int16_t>(victim_record),
                      static_cast<int16_t>(cops_killed)};
}

void update_great_orb_robberies(int victim_record, int stolen, int cops_killed,
                                int traps_disarmed) {
  Table<GreatOrbRobbery, 3>& rows = game.great_orb.robberies;
  const int orb_value = config_value(CV_TIME_COP_COST) * cops_killed +
                        config_value(CV_BOOBY_TRAP_COST) * traps_disarmed + stolen;
  for (int i = 1; i <= 3; ++i) {
    if (orb_row_value(rows(static_cast<std::size_t>(i))) >= orb_value) continue;
    for (int k = 3; k > i; --k)
      rows(static_cast<std::size_t>(k)) = rows(static_cast<std::size_t>(k - 1));
    GreatOrbRobbery& row = rows(static_cast<std::size_t>(i));
    row.victim = static_cast<int16_t>(victim_record);
    row.date.set(env().clock->system_date());
    row.minutes_lost = static_cast<int16_t>(stolen);
    row.cops_lost = static_cast<int16_t>(cops_killed);
    row.traps_lost = static_cast<int16_t>(traps_disarmed);
    return;
  }
}
