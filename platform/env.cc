// Where the installed platform lives.
#include "platform/env.h"

namespace {
thread_local Env installed;
}

Env& env() {
  return installed;
}

void install_env(const Env& platform) {
  installed = platform;
}
