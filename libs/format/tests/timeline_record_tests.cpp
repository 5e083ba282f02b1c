// The document timeline: its written form, the one defaulted counter, the counters' integer
// rule, the array form's lengths and the frame-rate check.

#include "codec/json_text.hpp"
#include "records/timeline_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

using format::codec::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Parses the text as JSON and reads it as an optional timeline, so one helper serves the keyed
// form, the array form and `null`. The outer expected carries a read error, the inner optional an
// absent timeline.
std::expected<std::optional<doc::Timeline>, format::ReadError> read_timeline_text(const char *t) {
  return format::codec::read_value<std::optional<doc::Timeline>>(json::parse(t));
}

TEST(FormatTimeline, ReadsWithWorkStartDefaultAndWritesAllFive) {
  // `work_start` is left out and must come back as 0, while the unknown key `extra` is passed over
  // without an error.
  auto read = read_timeline_text(R"({"fps": 24, "duration": 48, "current": 0, "work_end": 47,
                                     "extra": 1})");
  ASSERT_THAT(read, HasValue());
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, (doc::Timeline{24, 48, 0, 0, 47}));
  std::string text;
  format::codec::append_json_text(text, format::codec::encode(**read));
  // The frame rate is a float and keeps its decimal point even when whole, as 24.0; the counters
  // are written as plain integers.
  EXPECT_EQ(text, "{\n  \"fps\": 24.0,\n  \"duration\": 48,\n  \"current\": 0,\n  \"work_start\": "
                  "0,\n  \"work_end\": 47\n}");
  // The array form goes by position: fps, duration, current, work_start, work_end.
  EXPECT_THAT(read_timeline_text("[29.97, 100, 5, 10, 90]"),
              HasValue(std::optional(doc::Timeline{29.97f, 100, 5, 10, 90})));
  EXPECT_THAT(read_timeline_text("null"), HasValue(std::optional<doc::Timeline>()));
  EXPECT_EQ(format::codec::encode(std::optional<doc::Timeline>()).dump(), "null");
}

TEST(FormatTimeline, ReaderErrors) {
  // An array of three and one of four both report length 4, because `work_start` has a default and
  // the first slot that cannot be filled is `work_end`. With two elements `current` is missing,
  // hence length 2. In `[24, -1]` the bad value is reported before the short length.
  const std::pair<const char *, const char *> cases[] = {
      {"[24, 48, 0]", "invalid length 4, expected struct Timeline with 5 elements"},
      {"[24, 48, 0, 1]", "invalid length 4, expected struct Timeline with 5 elements"},
      {"[24, 48]", "invalid length 2, expected struct Timeline with 5 elements"},
      {"[24, -1]", "invalid value: integer `-1`, expected usize"},
      {"[24, 48, 0, 0, 1, 2]", "invalid length 6, expected fewer elements in array"},
      {R"({"fps": 24, "duration": -1, "current": 0, "work_end": 1})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"fps": 24, "duration": 2.5, "current": 0, "work_end": 1})",
       "invalid type: floating point `2.5`, expected usize"},
      {R"({"fps": "24", "duration": 1, "current": 0, "work_end": 1})",
       "invalid type: string \"24\", expected f32"},
      {R"({"duration": 1, "current": 0, "work_end": 1})", "missing field `fps`"},
      {R"({"fps": 1, "current": 0, "work_end": 1})", "missing field `duration`"},
      {R"({"fps": 1, "duration": 0, "current": 0})", "missing field `work_end`"},
      {"true", "invalid type: boolean `true`, expected struct Timeline"},
  };
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_timeline_text(text), HasErrorText(error)) << text;
}

TEST(FormatTimeline, CheckTestsOnlyTheFrameRate) {
  // The path is given with a leading dot, which the reported path drops.
  format::CheckPath path(".document.timeline");
  auto failed =
      format::codec::check(doc::Timeline{std::numeric_limits<float>::infinity(), 1, 2, 3, 4}, path);
  // `current`, `work_start` and `work_end` all lie past the duration of 1 here, yet the error
  // names the frame rate.
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().path, "document.timeline.fps");
  // 1e39 is beyond the largest float, about 3.4e38. Reading accepts it all the same, and the later
  // check is what refuses it.
  auto huge = read_timeline_text("[1e39, 1, 0, 0, 1]");
  ASSERT_THAT(huge, HasValue());
  format::CheckPath read_path(".document.timeline");
  EXPECT_FALSE(format::codec::check(**huge, read_path).has_value());
  // An absent timeline has no frame rate to test, so it passes.
  EXPECT_TRUE(format::codec::check(std::optional<doc::Timeline>(), read_path).has_value());
}

} // namespace
