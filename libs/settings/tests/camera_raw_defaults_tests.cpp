// The camera raw defaults section of the preferences: its defaults, the kinds and names each
// member takes, and refusals with their texts.

#include "settings/preferences.hpp"
#include "settings/record_reader.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// One row of the table. Either `error` is null and `member` and `value` say what to look up, or
// `error` holds the full refusal text and the other two are null.
struct RawDefaultsCase {
  const char *input;
  const char *member; // with `value`, what the member reads as
  const char *value;
  const char *error; // null: reads
};

TEST(CameraRawDefaults, DefaultsKindsAndNames) {
  const settings::Type *section = settings::section_type("rawDefaults");
  // Fatal, since the pointer is dereferenced on the next steps.
  ASSERT_NE(section, nullptr);
  const json defaults = json::parse(R"({"colorSpace": "adobeRgb", "bitDepth": "16",
      "resolution": 300.0, "sharpenFor": "none", "openAsSmartObject": false,
      "applyAutoTone": false, "openInCameraRaw": true})");
  // An empty object must give the full set of defaults, and the next line checks that the
  // preferences as a whole start from the same ones.
  EXPECT_EQ(*settings::read_value(*section, json::object()), defaults);
  EXPECT_EQ(settings::default_preferences()["rawDefaults"], defaults);
  // Resolution has no range check, so -1 reads. Names must match exactly: "sRGB" and "srgb " with
  // a trailing space are refused. A name may also be the single key of a map whose value is null.
  // The array of 8 is refused because the section has 7 members.
  const RawDefaultsCase cases[] = {
      {R"({"bitDepth": "8"})", "bitDepth", R"("8")", nullptr},
      {R"({"bitDepth": 8})", nullptr, nullptr, "invalid type: integer `8`, expected string or map"},
      {R"({"bitDepth": "32"})", nullptr, nullptr, "unknown variant `32`, expected `8` or `16`"},
      {R"({"resolution": 240})", "resolution", "240.0", nullptr},
      {R"({"resolution": 72.5})", "resolution", "72.5", nullptr},
      {R"({"resolution": -1})", "resolution", "-1.0", nullptr},
      {R"({"resolution": "300"})", nullptr, nullptr, "invalid type: string \"300\", expected f64"},
      {R"({"colorSpace": "displayP3"})", "colorSpace", R"("displayP3")", nullptr},
      {R"({"colorSpace": {"srgb": null}})", "colorSpace", R"("srgb")", nullptr},
      {R"({"colorSpace": "sRGB"})", nullptr, nullptr,
       "unknown variant `sRGB`, expected one of `srgb`, `adobeRgb`, `proPhoto`, `displayP3`"},
      {R"({"colorSpace": "srgb "})", nullptr, nullptr,
       "unknown variant `srgb `, expected one of `srgb`, `adobeRgb`, `proPhoto`, `displayP3`"},
      {R"({"colorSpace": {"srgb": 1}})", nullptr, nullptr,
       "invalid type: integer `1`, expected unit"},
      {R"({"openInCameraRaw": false})", "openInCameraRaw", "false", nullptr},
      {R"({"openInCameraRaw": 0})", nullptr, nullptr,
       "invalid type: integer `0`, expected a boolean"},
      {R"(["srgb"])", "bitDepth", R"("16")", nullptr},
      {R"([1, 2, 3, 4, 5, 6, 7, 8])", nullptr, nullptr,
       "invalid length 8, expected fewer elements in array"},
  };
  for (const RawDefaultsCase &c : cases) {
    const auto read = settings::read_value(*section, json::parse(c.input));
    if (c.error != nullptr) {
      // An input that wrongly reads becomes the text "reads", so the failure shows a plain
      // mismatch instead of asking a successful result for its error.
      EXPECT_EQ(read ? std::string("reads") : read.error().text, c.error) << c.input;
      continue;
    }
    ASSERT_TRUE(read) << c.input << ": " << read.error().text;
    // nlohmann compares numbers by value across integer and floating kinds, so this proves the
    // amount and not how it is stored.
    EXPECT_EQ((*read)[c.member], json::parse(c.value)) << c.input;
    // The rest of the record must still equal the defaults, so the member under test is taken out
    // of both copies before they are compared.
    json others = *read;
    json expected_others = defaults;
    others.erase(c.member);
    expected_others.erase(c.member);
    // Arrays fill members by position. In ["srgb"] the value lands in colorSpace, while the row's
    // own member, bitDepth, shows that positions left out keep their default. colorSpace therefore
    // has to be checked and removed as well.
    if (json::parse(c.input).is_array()) {
      EXPECT_EQ((*read)["colorSpace"], "srgb");
      others.erase("colorSpace");
      expected_others.erase("colorSpace");
    }
    EXPECT_EQ(others, expected_others) << c.input;
  }
}

} // namespace
