// The two core operations of the time bank: moving minutes of this call into
// the caller's account (menu key D) and back out of it (menu key W). Both
// work on the prompt line and leave YOUR INFORMATION up to date; the account
// itself is written when the door run ends.
#pragma once

// Offers as many whole minutes as the caller has left on this call, but no
// more than the room under "Maximum Account Balance", and books the amount
// typed: balance up, 60 seconds per minute off time_budget (not below 0).
// A refused amount changes nothing.
void deposit_time();

// Offers what is left of the tier's daily allowance, but no more than the
// balance, and books the amount typed: balance down, withdrawn_today up, 60
// seconds per minute onto time_budget. A refused amount changes nothing.
void withdraw_time();
