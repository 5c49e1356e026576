// zelmor: a time-bank door for a BBS. The BBS (or the sysop) starts it with
// one command word: CONFIG, RUN or MAINT.
#include <string>

#include "platform/env.h"
#include "platform/linux_env.h"
#include "startup/startup.h"
#include "terminal/output.h"

int main(int argc, char** argv) {
  std::string command_tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_tail += ' ';
    command_tail += argv[i];
  }
  LinuxPlatform platform(command_word(command_tail) == "RUN");
  install_env(platform.env_of());
  // A refused symlink is a message for the sysop like any other: the local
  // screen, the sysop's log and, without a terminal, standard error.
  platform.report_refused_links_to([](const std::string& text) { print_local(text); });
  return run_program(command_tail);
}
