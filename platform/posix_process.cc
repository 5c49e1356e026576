// PosixProcess: getenv and the stop flag.
#include "platform/posix_process.h"

#include <cstdlib>

#include "platform/signals.h"

std::optional<std::string> PosixProcess::variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // Unset gives nullopt; set but empty gives an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Once true, it stays true: nothing clears the flag.
bool PosixProcess::stop_requested() {
  return stop_signal_received();
}
