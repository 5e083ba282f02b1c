/*
 * Formats seconds since the Unix epoch, given or read from the system clock, as UTC text of fixed
 * layout.
 */
#include "engine/utc_timestamp.hpp"

#include <fmt/format.h>

#include <chrono>

namespace engine {

std::string utc_timestamp_text_of(std::int64_t seconds) {
  using namespace std::chrono;
  // Negative input is raised to the epoch itself.
  const sys_seconds time{std::chrono::seconds(seconds < 0 ? 0 : seconds)};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  // The remainder after whole days is the time of day: 90061 seconds give 1970-01-02T01:01:01Z.
  const hh_mm_ss clock{time - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::string utc_timestamp_text() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return utc_timestamp_text_of(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

} // namespace engine
