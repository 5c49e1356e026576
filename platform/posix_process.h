// The process on Linux: its environment from getenv, its stop signals from
// the flag the signal handlers set (platform/signals.h).
#pragma once

#include <optional>
#include <string>

#include "platform/env.h"

class PosixProcess : public Process {
 public:
  std::optional<std::string> variable(const std::string& name) override;
  bool stop_requested() override;
};
