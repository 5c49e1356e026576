// The rules of the pick-four game, apart from its screen: what counts as a
// pick, how a number is drawn (and fixed by the Sandman's tip), how matches
// are counted, how ticket sales feed the jackpot and how a win enters the
// Great Orb.
#pragma once

#include <string>
#include <string_view>

// The jackpot a ticket sale can reach by adding; at or above it a sale only
// sets the jackpot to it.
constexpr int JACKPOT_FEED_LIMIT = 9999;

// Exactly four decimal digits, leading zeros allowed.
bool is_valid_pick(std::string_view pick);

// Four digits, each of the 10000 numbers equally likely. A tip from the
// Sandman (ITEM_LOTTO_TIP) fixes the first digit (a tip of 1-9) or the four
// digits in shuffled order (a tip of 10000 plus the number), and is used up.
std::string draw_lottery_number();

// The positions 1-4 at which the two numbers have the same digit.
int count_matches(std::string_view drawn, std::string_view pick);

// One ticket's cost into the jackpot: added while the jackpot is below 9999
// (stopping at 32767), else the jackpot is set to 9999.
void feed_jackpot(int ticket_cost);

// A win of `minutes` (above 0) by account `winner`, dated today, goes into
// the first Great Orb wins row whose minutes are not above it; the rows from
// there move down and the old third row drops out.
void record_great_orb_win(int winner, int minutes);
