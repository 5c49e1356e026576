// Hang-up and stop signals from the BBS (SIGHUP, SIGTERM). The handlers only
// set a flag and wake the wait; the waits of the door treat the flag as a
// lost carrier, so the caller's state is saved on the way out.
#pragma once

// Installs the handlers and ignores SIGPIPE and SIGXFSZ. `wake_fd` is the
// write end of a pipe the wait polls, or -1.
void install_signal_handlers(int wake_fd);
// True once a stop signal arrived. Above the edge, Process::stop_requested
// says it.
bool stop_signal_received();
