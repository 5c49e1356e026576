// zelmor: a time-bank door for a BBS. The BBS (or the sysop) starts it with
// one command word: CONFIG, RUN or MAINT; a host may give the drop file's
// path after RUN.
#include <string>

#include "data/sysop_log.h"
#include "platform/env.h"
#include "platform/linux_env.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  // The path is one word of its own, blanks and all, so it is not part of
  // the command tail.
  const std::string drop_file = drop_file_argument(argc, argv);
  std::string command_tail;
  for (int i = 1; i < (drop_file.empty() ? argc : 2); ++i) {
    if (i > 1) command_tail += ' ';
    command_tail += argv[i];
  }
  LinuxPlatform platform(command_word(command_tail) == "RUN");
  install_env(platform.env_of());
  // A refused symlink is a message for the sysop like any other: the local
  // screen, the sysop's log and, without a terminal, standard error.
  platform.report_refused_links_to([](const std::string& text) { print_local(text); });
  return run_program(command_tail, drop_file);
}
