// "filter.cameraRaw": the encoding gamma a document lends its parameters, the point-curve rules
// that refuse a record, and that a valid record is never reported as developed.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "filter_cmds/camera_raw_cmd.hpp"

#include "cms/builtin_profiles.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// Runs the camera raw command's parameter handling against an engine that holds the command
// catalogue and one small document, whose ICC profile is set only when the helper is given one.
// The first two tests call the parameter functions directly and read the gamma from the returned
// record. The last goes through execute_and_wait, where a bad record and a good one both end in an
// error but with different texts. The engine takes the document by move, so the profile has to be
// set before it is added.
engine::Engine raw_engine_with(std::optional<cms::BuiltinProfile> profile) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document = engine_test::small_document();
  if (profile)
    document.icc_profile = cms::builtin_profile(*profile);
  engine::add_document(engine, std::move(document));
  return engine;
}

TEST(CameraRawCommand, DocumentLendsItsPowerLawGamma) {
  using B = cms::BuiltinProfile;
  struct Case {
    std::optional<B> profile;
    std::optional<double> gamma;
  };
  const Case cases[] = {
      {B::AdobeRgbCompat, 2.1992}, {B::ProphotoCompat, 1.8},   {B::LinearSrgb, 1.0},
      {B::Srgb, std::nullopt},     {B::Rec2020, std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    const engine::Engine engine = raw_engine_with(c.profile);
    // The lookup must give exactly the double listed, or nullopt for sRGB, Rec2020 and a document
    // without a profile. The record has no way to say "none", so it holds 0 in those cases, which
    // is why value_or(0.0) is used below.
    EXPECT_EQ(engine::filter_cmds::document_encoding_gamma(engine), c.gamma);
    const auto record = engine::filter_cmds::camera_raw_command_params(engine, json::object());
    ASSERT_TRUE(record) << record.error().display();
    EXPECT_FLOAT_EQ((*record)["encodingGamma"].get<float>(), float(c.gamma.value_or(0.0)));
  }
}

TEST(CameraRawCommand, GivenGammaAndArraysAreLeftAlone) {
  const engine::Engine engine = raw_engine_with(cms::BuiltinProfile::ProphotoCompat);
  // ProPhoto would lend 1.8, so a result of 0 shows that a key that is present wins even when its
  // value is 0.
  const auto given =
      engine::filter_cmds::camera_raw_command_params(engine, json{{"encodingGamma", 0}});
  ASSERT_TRUE(given);
  EXPECT_EQ((*given)["encodingGamma"], 0.0);
  // An array is read by position and gets no gamma from the document, even when it is empty; the
  // field keeps 0.
  const auto positional = engine::filter_cmds::camera_raw_command_params(engine, json::array());
  ASSERT_TRUE(positional);
  EXPECT_EQ((*positional)["encodingGamma"], 0.0);
  const engine::Engine empty = engine::engine_new(engine::command_catalogue());
  EXPECT_EQ(engine::filter_cmds::document_encoding_gamma(empty), std::nullopt);
}

TEST(CameraRawCommand, RefusesBadCurvesAndNeverPretendsToDevelop) {
  engine::Engine engine = raw_engine_with(std::nullopt);
  const std::string refused = "invalid parameters for `filter.cameraRaw`: ";
  struct Case {
    json params;
    std::string error;
  };
  // The second record has two bad curves and the error names pointCurve, so that one is reported
  // ahead of pointCurveBlue. In the third, inputs 0 and 0.5 are less than one level apart.
  // Exposure 9 is not refused, and that record gets as far as the availability error.
  const Case cases[] = {
      {json::parse(R"({"pointCurveRed": [[0, 0], [300, 0]]})"),
       refused + "pointCurveRed: curve coordinates must be finite and in 0..=255"},
      {json::parse(R"({"pointCurve": [[10, 10]], "pointCurveBlue": [[5, 5]]})"),
       refused + "pointCurve: a nonempty curve needs at least two points"},
      {json::parse(R"({"pointCurveGreen": [[0, 0], [0.5, 9]]})"),
       refused + "pointCurveGreen: curve inputs must increase by at least one level"},
      {json::parse(R"({"exposure": "high"})"),
       refused + "bad params: invalid type: string \"high\", expected f32"},
      {json(), // no parameters: the default record
       "command `filter.cameraRaw` is not available right now: this command is not part of "
       "this build yet"},
      {json::parse(R"({"pointCurve": [[0, 0], [255, 255]], "exposure": 9})"),
       "command `filter.cameraRaw` is not available right now: this command is not part of "
       "this build yet"},
  };
  // The cases share one engine, so a single comparison after the loop catches an edit made by any
  // of them.
  const std::uint64_t revision = engine.documents[0].revision;
  for (const Case &c : cases) {
    EXPECT_THAT(engine::execute_and_wait(engine, "filter.cameraRaw", c.params),
                HasErrorText(c.error))
        << c.params.dump();
  }
  EXPECT_EQ(engine.documents[0].revision, revision);
}

} // namespace
