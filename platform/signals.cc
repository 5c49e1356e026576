// The signal handlers. Stop signals only set a flag and write one byte to
// the wake pipe, so the wait in poll(2) returns and the door's own loop
// leaves through its exit path. Fatal signals put the terminals back and
// then die as they would have. A file-size limit (SIGXFSZ) is ignored: the
// write that passes it fails, and the file code treats that as any failed
// write. Everything called in a handler is async-signal-safe.
#include "platform/signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/terminal_mode.h"

namespace {

volatile sig_atomic_t stop_received = 0;
volatile sig_atomic_t wake_descriptor = -1;

void on_stop_signal(int) {
  const int saved_errno = errno;
  stop_received = 1;
  if (wake_descriptor >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_descriptor, &byte, 1);
  }
  errno = saved_errno;
}

void on_fatal_signal(int signal_number) {
  restore_terminals_for_signal();
  // The handler was installed with SA_RESETHAND, so this is the default
  // action now, and SA_NODEFER lets it take effect at once.
  raise(signal_number);
}

void install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_handlers(int wake_fd) {
  wake_descriptor = wake_fd;
  // No SA_RESTART: a blocked write or poll returns with EINTR and the
  // caller can look at the flag.
  for (int signal_number : {SIGHUP, SIGTERM, SIGINT, SIGQUIT})
    install(signal_number, on_stop_signal, 0);
  // Every other signal whose default ends the process.
  for (int signal_number :
       {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGALRM, SIGVTALRM,
        SIGPROF, SIGUSR1, SIGUSR2, SIGIO, SIGPWR, SIGSTKFLT})
    install(signal_number, on_fatal_signal, SA_RESETHAND | SA_NODEFER);
  install(SIGPIPE, SIG_IGN, 0);
  install(SIGXFSZ, SIG_IGN, 0);
}

bool stop_signal_received() {
  return stop_received != 0;
}
