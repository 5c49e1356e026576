// The sysop chat: F1 at the local keyboard during a key wait.
#pragma once

// Runs the chat until the sysop presses F1 again. Sets redraw_requested so
// the main loop draws its screen anew.
void sysop_chat();
