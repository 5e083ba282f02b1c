#pragma once
// The current time as text, "YYYY-MM-DDTHH:MM:SSZ": always UTC, whole seconds, a time before
// 1970 reading as 1970-01-01T00:00:00Z. Measurement Log rows, notes and recorded actions carry
// it.

#include <cstdint>
#include <string>

namespace engine {

std::string utc_timestamp_text();
// The text of a time given as whole seconds since 1970-01-01 00:00:00 UTC.
std::string utc_timestamp_text_of(std::int64_t seconds);

} // namespace engine
