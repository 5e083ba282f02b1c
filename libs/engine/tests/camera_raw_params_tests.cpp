// The camera raw parameters as commands take them: read by key or by position, a few values
// clamped to their ranges, and a failure named after the command.

#include "engine/camera_raw_params.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// Reads camera raw parameters straight through the parser, without an engine or a document.
// Accepted input comes back as a complete record with out-of-range values pulled to the nearest
// limit, while input of the wrong type or length comes back as an error that starts with the
// command name the caller passed in.
TEST(CameraRawParams, ClampsExposureAndNoiseReduction) {
  struct Case {
    json params;
    const char *key;
    double expected;
  };
  // Exposure is held to -5..5 and the four noise fields to 0..100, while contrast 500 passes
  // unchanged. In the positional case the third element is exposure, so 7 becomes 5.
  const Case cases[] = {
      {json{{"exposure", 9}}, "exposure", 5},
      {json{{"exposure", -9.5}}, "exposure", -5},
      {json{{"exposure", 1.5}}, "exposure", 1.5},
      {json{{"noiseLuminance", 150}}, "noiseLuminance", 100},
      {json{{"noiseLuminanceDetail", -1}}, "noiseLuminanceDetail", 0},
      {json{{"noiseColor", 101}}, "noiseColor", 100},
      {json{{"noiseColorDetail", -3}}, "noiseColorDetail", 0},
      {json{{"contrast", 500}}, "contrast", 500}, // passed on as read
      {json::object(), "noiseColorDetail", 50},
      {json::array({0, 0, 7}), "exposure", 5},
  };
  for (const Case &c : cases) {
    const auto read = engine::parse_camera_raw_params("filter.cameraRaw", c.params);
    ASSERT_TRUE(read) << c.params.dump() << ": " << read.error().display();
    EXPECT_DOUBLE_EQ((*read)[c.key].get<double>(), c.expected) << c.params.dump();
    // An empty object or a three-element array still gives all 51 fields, the absent ones filled
    // in.
    EXPECT_EQ(read->size(), 51u);
  }
}

TEST(CameraRawParams, AFailedReadNamesTheCommand) {
  EXPECT_THAT(engine::parse_camera_raw_params("filter.cameraRaw", json("text")),
              HasErrorText("invalid parameters for `filter.cameraRaw`: bad params: invalid type: "
                           "string \"text\", expected struct CameraRaw"));
  EXPECT_THAT(
      engine::parse_camera_raw_params("filter.cameraRaw", json{{"exposure", "high"}}),
      HasErrorText("invalid parameters for `filter.cameraRaw`: bad params: invalid type: string "
                   "\"high\", expected f32"));
  // One element more than the 51 fields is refused rather than cut off.
  const auto long_array = engine::parse_camera_raw_params("dialog", json(std::vector<int>(52, 0)));
  ASSERT_FALSE(long_array);
  EXPECT_TRUE(long_array.error().display().starts_with(
      "invalid parameters for `dialog`: bad params: invalid length 52"))
      << long_array.error().display();
}

} // namespace
