// Where the installed platform lives.
#include "platform/env.h"

namespace {

thread_local Env installed;

}  // namespace

Env& env() {
  return installed;
}

void install_env(const Env& platform) {
  installed = platform;
}
