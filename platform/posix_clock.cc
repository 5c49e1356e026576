// PosixClock: the local time from the realtime clock and localtime_r.
#include "platform/posix_clock.h"

#include <cstdio>
#include <ctime>

namespace {

// Turns the system clocks into seconds or text. The three wall-clock methods each take one fresh
// local snapshot, so all parts of a result belong to the same instant.
struct LocalNow {
  std::tm fields{};
  double fraction = 0;
};

LocalNow local_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow result;
  localtime_r(&now.tv_sec, &result.fields);
  result.fraction = static_cast<double>(now.tv_nsec) / 1e9;
  return result;
}

}  // namespace

// Seconds since local midnight: 13:30:15.25 gives 48615.25. It drops back to 0 at midnight.
double PosixClock::time_of_day() {
  const LocalNow now = local_now();
  return now.fields.tm_hour * 3600.0 + now.fields.tm_min * 60.0 + now.fields.tm_sec + now.fraction;
}

// The starting point is arbitrary, so only differences between two readings mean anything.
double PosixClock::monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string PosixClock::system_date() {
  const std::tm fields = local_now().fields;
  char text[48];
  // tm_mon counts from 0 and tm_year from 1900: 2, 5, 124 gives 03-05-2024.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", fields.tm_mon + 1, fields.tm_mday,
                fields.tm_year + 1900);
  return text;
}

std::string PosixClock::system_time() {
  const std::tm fields = local_now().fields;
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", fields.tm_hour, fields.tm_min, fields.tm_sec);
  return text;
}
