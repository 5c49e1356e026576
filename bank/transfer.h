// Giving minutes from the caller's account to another caller (menu key X).
// The receiver is named by the beginning of his name; his account is written
// at once and he finds a notice about the gift in the log on a later call.
#pragma once

// Asks for the amount (up to the caller's balance), the receiver and a Y/N
// confirmation. On Y the caller pays the whole amount, the receiver's
// balance rises by it but not above "Maximum Account Balance" (a credit never
// lowers it), the caller's record and then the receiver's (slot 2) are
// written and a notice is posted for him. Any refusal or N changes nothing;
// nor does a gift whose records cannot be written: it is undone, no notice is
// posted, and the caller hears that nothing was moved.
void transfer_time();
