// Menu key B: one pick-four ticket, paid from the account and drawn at once.
#pragma once

// Sells the ticket (refused when the balance is below its cost), asks for a
// valid pick until one is given, draws, pays 1-3 matches out of the jackpot
// and 4 with the whole jackpot, keeps the jackpot at its minimum, enters a
// win into the Great Orb and shows the result on the prompt line.
void buy_lottery_ticket();
