// Local time on Linux: the time of day and the date from the realtime
// clock and localtime_r, elapsed time from the monotonic clock.
#pragma once

#include <string>

#include "platform/env.h"

class PosixClock : public Clock {
 public:
  double time_of_day() override;
  double monotonic_seconds() override;
  std::string system_date() override;
  std::string system_time() override;
};
