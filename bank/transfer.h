// Giving minutes from the caller's account to another caller (menu key X).
// The receiver is named by the beginning of his name; his account is written
// at once and he finds a notice about the gift in the log on a later call.
#pragma once

// Asks for the amount (up to the caller's balance), the receiver and a Y/N
// confirmation. On Y the caller pays the whole amount, the receiver's
// balance rises by it but not above "Maximum Account Balance", the receiver's
// record (slot 2) is written and a notice is posted for him. Any refusal or N
// changes nothing.
void transfer_time();
