// zelmor: a time-bank door for a BBS. The BBS (or the sysop) starts it with
// one command word: CONFIG, RUN or MAINT.
#include <string>

#include "platform/env.h"
#include "platform/linux_env.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  std::string command_tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_tail += ' ';
    command_tail += argv[i];
  }
  LinuxPlatform platform(command_word(command_tail) == "RUN");
  install_env(platform.env_of());
  return run_program(command_tail);
}
