// The sysop chat: F1 at the local keyboard during a key wait breaks into the
// door run, and the sysop and the caller type to each other full screen.
#pragma once

// Runs the chat until the sysop presses F1 again. Sets redraw_requested so
// the main loop draws its screen anew. Like every key wait, it ends the door
// run after 120 seconds without a key from either side, at a lost carrier
// and at a hang-up signal.
void sysop_chat();
