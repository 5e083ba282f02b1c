// Apply Image and Calculations driven by id and JSON parameters: the blending record and its
// formulas, the source, mask and selection weights, the plane and layer targets, the three
// Calculations results, their errors and availability texts, and undo and redo.

#include "engine_fixture.hpp"

#include "channel_cmds/channel_blend.hpp"
#include "engine/blend_mode_param.hpp"
#include "engine/catalogue.hpp"

#include "color/blend_mode_names.hpp"
#include "raster/region.hpp"
#include "vector/live_shape.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// One step of an 8-bit sample. Comparisons allow 0.6 of it, because storing a value in a byte can
// move it by up to half a step: 0.36 x 255 = 91.8 is stored as 92, which is 0.2 of a step away.
// Results that were rounded more than once are given a whole step.
constexpr float blend_byte_step = 1.0f / 255.0f;

// An 8x8 RGB document whose one pixel layer is filled with the colour.
doc::Document blend_document(std::vector<float> rgba, std::uint32_t size = 8) {
  doc::Document document = engine_test::small_document(size, size);
  raster::fill_rect(engine_test::surface_of(document.layers[0]),
                    {0, 0, std::int32_t(size), std::int32_t(size)}, rgba);
  return document;
}

// A grey channel holding `value` on the left half of the canvas and 0 on the right.
doc::Channel blend_half_channel(const doc::Document &document, float value) {
  // Only the left half is written, and the tests rely on unwritten samples reading 0. On the 8x8
  // canvas w / 2 is 4, so the usual probes fall well inside each half: (1, 1) holds the value and
  // (6, 6) holds 0.
  doc::Channel channel;
  channel.name = "Half";
  channel.surface = raster::new_surface(engine_test::rgba8_grey());
  const std::int32_t w = std::int32_t(document.size.width);
  const std::int32_t h = std::int32_t(document.size.height);
  raster::fill_rect(channel.surface, {0, 0, w / 2, h}, std::vector<float>{value});
  return channel;
}

// Runs commands by id on an engine that starts with one document. Both entry() and doc() look up
// the active document on each call, so after a command that opens a new document they refer to
// that one. They dereference without a check and need an active document.
struct BlendSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  explicit BlendSession(doc::Document document) {
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  const doc::Document &doc() { return *entry().state; }
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
  std::vector<float> pixel(int x, int y) { return engine_test::pixel_at(engine, x, y); }
  float channel_at(std::size_t index, int x, int y) {
    // One float is enough because the channels here use a grey format without alpha. The at()
    // below throws on a missing channel instead of reading out of range.
    std::vector<float> v(1);
    raster::read_pixel_f32(doc().channels.at(index).surface, x, y, v);
    return v[0];
  }
};

// The size check must come first, since the loop indexes both vectors by the length of the first.
// A failed ASSERT leaves only this helper, so the calling test goes on, and `what` is needed to
// tell which call failed.
void expect_blend_samples(const std::vector<float> &actual, const std::vector<float> &expected,
                          const std::string &what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 0.6f * blend_byte_step) << what << ", sample " << i;
}

TEST(ChannelBlending, ReadsBlendingScaleAndOffset) {
  using K = engine::ChannelBlendKind;
  using M = color::BlendMode;
  // The rows show the parser's fallbacks. Parameters that are no object, a blending that is no
  // string and a scale given as text all give the defaults. Scale is limited to 1..2, so 0.5
  // becomes 1 and 7 becomes 2. Offset is given in byte units, divided by 255 and limited to -1..1,
  // so 300 becomes 1 and -300 becomes -1.
  struct Case {
    json params;
    K kind;
    M mode;
    float scale;
    float offset;
  };
  const Case cases[] = {
      {json::object(), K::Mode, M::Multiply, 1, 0},
      {json(7), K::Mode, M::Multiply, 1, 0},
      {{{"blending", 3}}, K::Mode, M::Multiply, 1, 0},
      {{{"blending", "ADD"}, {"scale", 2}}, K::Add, M::Multiply, 2, 0},
      {{{"blending", "Subtract"}, {"offset", 128}}, K::Subtract, M::Multiply, 1, 128 / 255.0f},
      {{{"scale", 0.5}, {"offset", 300}}, K::Mode, M::Multiply, 1, 1},
      {{{"scale", 7}, {"offset", -300}}, K::Mode, M::Multiply, 2, -1},
      {{{"scale", "2"}}, K::Mode, M::Multiply, 1, 0},
      {{{"blending", "Linear Dodge (Add)"}}, K::Mode, M::LinearDodge, 1, 0},
      {{{"blending", "soft_light"}}, K::Mode, M::SoftLight, 1, 0},
      {{{"blending", "Color Burn (Paint.NET)"}}, K::Mode, M::PaintNetColorBurn, 1, 0},
  };
  for (const Case &c : cases) {
    const auto blend = engine::parse_channel_blending(c.params);
    ASSERT_TRUE(blend) << c.params;
    EXPECT_EQ(blend->kind, c.kind) << c.params;
    // The mode matters only when the kind is Mode. The Multiply in the Add and Subtract rows is a
    // filler that is not compared.
    if (c.kind == K::Mode) {
      EXPECT_EQ(blend->mode, c.mode) << c.params;
    }
    EXPECT_FLOAT_EQ(blend->scale, c.scale) << c.params;
    EXPECT_FLOAT_EQ(blend->offset, c.offset) << c.params;
  }
  // Names of real modes that cannot work on one channel get the same text as an unknown name. The
  // text quotes the name in lower case with its spaces kept, so "Darker Color" comes back as
  // `darker color`.
  for (const auto &[name, text] : std::vector<std::pair<std::string, std::string>>{
           {"hue", "unsupported blending `hue`"},
           {"Foo", "unsupported blending `foo`"},
           {"Dissolve", "unsupported blending `dissolve`"},
           {"pass through", "unsupported blending `pass through`"},
           {"Darker Color", "unsupported blending `darker color`"}}) {
    const auto blend = engine::parse_channel_blending(json{{"blending", name}});
    ASSERT_FALSE(blend) << name;
    EXPECT_EQ(blend.error(), text);
  }
}

// The name lookup on its own is wider than channel blending: it resolves pass_through, which
// parse_channel_blending refuses in the test above.
TEST(ChannelBlending, BlendModeNamesIgnoreCaseSpacesAndPunctuation) {
  using M = color::BlendMode;
  EXPECT_EQ(engine::parse_blend_mode("linear-dodge"), M::LinearDodge);
  EXPECT_EQ(engine::parse_blend_mode("LINEAR DODGE (ADD)"), M::LinearDodge);
  EXPECT_EQ(engine::parse_blend_mode("PaintNetColorDodge"), M::PaintNetColorDodge);
  EXPECT_EQ(engine::parse_blend_mode("xor"), M::Xor);
  EXPECT_EQ(engine::parse_blend_mode("pass_through"), M::PassThrough);
  // The leniency has a limit: "Color Burn (Paint.NET)" is accepted in the first test, but the same
  // words without the dot are not.
  EXPECT_EQ(engine::parse_blend_mode("color burn (paintnet)"), std::nullopt);
  EXPECT_EQ(engine::parse_blend_mode(""), std::nullopt);
}

TEST(ChannelBlending, SampleFormulasAndTheirTieBreaks) {
  // b is the base sample and s the source. Scale and offset come last with defaults so that most
  // rows can leave them out. The offset is in byte units, as in the JSON.
  struct Case {
    const char *blending;
    float b, s, expected;
    float scale = 1, offset = 0;
  };
  // Add gives (0.2 + 0.6) / 2 = 0.4, and subtract takes s from b, so 0.25 - 0.75 is cut off at 0.
  // Many rows pin limits where a formula would divide by zero or tie: colorBurn(1, 0) is 1 while
  // vividLight(1, 0) is 0, divide(0.3, 0) is 1 but divide(0, 0) is 0, and hardMix counts a sum of
  // exactly 1 as 1. PinLight(0.2, 0.8) is max(0.2, 2 x 0.8 - 1) = 0.6.
  const Case cases[] = {
      {"add", 0.2f, 0.6f, 0.4f, 2},
      {"subtract", 0.5f, 0.5f, 128 / 255.0f, 1, 128},
      {"subtract", 0.5f, 0.5f, 0},
      {"subtract", 0.25f, 0.75f, 0},
      {"linearDodge", 0.7f, 0.6f, 1},
      {"normal", 0.2f, 0.9f, 0.9f},
      {"multiply", 0.5f, 0.5f, 0.25f},
      {"screen", 0.5f, 0.5f, 0.75f},
      {"colorBurn", 1, 0, 1},
      {"colorDodge", 0, 1, 0},
      {"vividLight", 1, 0, 0},
      {"hardMix", 1, 0, 1},
      {"hardMix", 0.5f, 0.5f, 1},
      {"hardMix", 0.2f, 0.2f, 0},
      {"xor", 0.5f, 0.5f, 0},
      {"xor", 1, 0, 1},
      {"overlay", 0.75f, 0.5f, 0.75f},
      {"softLight", 0.25f, 0.75f, 0.5f * 0.25f + 0.5f * 0.5f},
      {"divide", 0.3f, 0, 1},
      {"divide", 0, 0, 0},
      {"difference", 0.2f, 0.7f, 0.5f},
      {"linearLight", 0.9f, 0.9f, 1},
      {"pinLight", 0.2f, 0.8f, 0.6f},
      {"reflect", 0.5f, 1, 1},
      {"glow", 1, 0.3f, 1},
      {"negation", 0.75f, 0.75f, 0.5f},
      {"exclusion", 0.5f, 0.5f, 0.5f},
      {"paintNetColorBurn", 0.5f, 0, 0},
      {"linearBurn", 0.2f, 0.3f, 0},
  };
  for (const Case &c : cases) {
    const auto blend = engine::parse_channel_blending(
        json{{"blending", c.blending}, {"scale", c.scale}, {"offset", c.offset}});
    ASSERT_TRUE(blend) << c.blending;
    // The tolerance is far below a byte step because the function is called directly and nothing
    // is stored in 8 bits.
    EXPECT_NEAR(engine::blend_channel_sample(*blend, c.b, c.s), c.expected, 1e-6f)
        << c.blending << "(" << c.b << ", " << c.s << ")";
  }
}

// The same formulas are reached in two ways: blend_channel_sample works on one pair, while
// with_channel_blend hands a callable to a generic lambda for use inside a loop. The results are
// compared exactly, so changing the arithmetic in one form alone can fail here even when the
// difference is tiny.
TEST(ChannelBlending, TheLoopFormAgreesWithTheSampleFunction) {
  std::vector<json> records{json{{"blending", "add"}, {"scale", 1.5}, {"offset", 20}},
                            json{{"blending", "subtract"}, {"offset", -40}}};
  // Walking the enumeration by number brings in a newly added mode without an edit here, provided
  // that the values run from 0 to kBlendModeCount - 1 without gaps.
  for (int i = 0; i < color::kBlendModeCount; ++i)
    records.push_back(json{{"blending", color::blend_mode_name(static_cast<color::BlendMode>(i))}});
  // 0.0001 and 0.9999 sit just beside the limits, so a special case for exactly 0 or 1 is tried
  // along with its nearest ordinary neighbour.
  const float values[] = {0, 0.0001f, 0.25f, 0.5f, 0.75f, 0.9999f, 1};
  for (const json &record : records) {
    const auto blend = engine::parse_channel_blending(record);
    if (!blend)
      continue; // the whole-colour modes are refused
    engine::with_channel_blend(*blend, [&](auto op) {
      for (const float b : values)
        for (const float s : values)
          EXPECT_EQ(op(b, s), engine::blend_channel_sample(*blend, b, s))
              << record << " (" << b << ", " << s << ")";
      return 0;
    });
  }
}

TEST(ApplyImage, DefaultsMultiplyTheCompositeIntoTheLayer) {
  BlendSession s(blend_document({0.6f, 0.4f, 1, 1}));
  const engine::DocState before = s.entry().state;
  // With no parameters the source is the merged image, the blending multiply and the opacity full.
  // The document has a single opaque layer, so the source equals the target and each colour is
  // squared: 0.6 becomes 0.36 and 0.4 becomes 0.16. The command returns a JSON null.
  ASSERT_THAT(s.run("image.applyImage"), HasValue(json()));
  expect_blend_samples(s.pixel(3, 3), {0.36f, 0.16f, 1, 1}, "multiplied by itself");
  EXPECT_EQ(s.entry().history.current_name, "Apply Image");
  const engine::DocState after = s.entry().state;
  ASSERT_THAT(s.run("edit.undo"), HasValue());
  EXPECT_EQ(s.entry().state, before);
  ASSERT_THAT(s.run("edit.redo"), HasValue());
  EXPECT_EQ(s.entry().state, after);
}

TEST(ApplyImage, SourcesWeightsAndTargets) {
  struct Case {
    const char *what;
    json params;
    std::vector<float> inside;  // the layer pixel at (1, 1): left half
    std::vector<float> outside; // at (6, 6): right half
  };
  const float r = 0.6f, g = 0.4f, b = 0.2f;
  // In the half mask row the weight is 0.5 on the left, so green moves halfway from 0.4 to 0.6 and
  // ends at 0.5, while the mask is 0 on the right and nothing changes there. A mask object with
  // `invert` but no channel counts as no mask, not as an inverted one. Inverting the alpha channel
  // turns its empty right half into 1.
  const Case cases[] = {
      {"red for every channel",
       {{"source", {{"channel", "red"}}}, {"blending", "normal"}},
       {r, r, r, 1},
       {r, r, r, 1}},
      {"flat keys",
       {{"sourceChannel", "green"}, {"sourceLayer", "merged"}, {"blending", "normal"}},
       {g, g, g, 1},
       {g, g, g, 1}},
      {"opacity 0", {{"blending", "screen"}, {"opacity", 0}}, {r, g, b, 1}, {r, g, b, 1}},
      {"half mask from an alpha channel",
       {{"blending", "normal"}, {"source", {{"channel", "red"}}}, {"mask", {{"channel", 0}}}},
       {r, (g + r) / 2, (b + r) / 2, 1},
       {r, g, b, 1}},
      {"mask channel none",
       {{"blending", "normal"}, {"sourceChannel", "red"}, {"maskChannel", "none"}},
       {r, r, r, 1},
       {r, r, r, 1}},
      {"mask without channel",
       {{"blending", "normal"}, {"sourceChannel", "red"}, {"mask", {{"invert", true}}}},
       {r, r, r, 1},
       {r, r, r, 1}},
      {"inverted source",
       {{"blending", "normal"}, {"source", {{"channel", 0}, {"invert", true}}}},
       {0.5f, 0.5f, 0.5f, 1},
       {1, 1, 1, 1}},
  };
  for (const Case &c : cases) {
    // Each case gets a new document, because the command changes the layer that the next case
    // would start from.
    doc::Document document = blend_document({r, g, b, 1});
    document.channels.push_back(blend_half_channel(document, 0.5f));
    BlendSession s(std::move(document));
    ASSERT_THAT(s.run("image.applyImage", c.params), HasValue()) << c.what;
    expect_blend_samples(s.pixel(1, 1), c.inside, std::string(c.what) + " inside");
    expect_blend_samples(s.pixel(6, 6), c.outside, std::string(c.what) + " outside");
  }
}

TEST(ApplyImage, SelectionLimitsTheBlend) {
  doc::Document document = blend_document({0.6f, 0.4f, 0.2f, 1});
  // The selection uses a grey surface as coverage, so the channel helper can build it: 1 on the
  // left half lets the blend through in full, and 0 on the right keeps the old pixel.
  doc::Channel selected = blend_half_channel(document, 1);
  document.selection = doc::Selection{std::move(selected.surface), 1, true};
  BlendSession s(std::move(document));
  ASSERT_THAT(s.run("image.applyImage", {{"blending", "normal"}, {"sourceChannel", "blue"}}),
              HasValue());
  expect_blend_samples(s.pixel(1, 1), {0.2f, 0.2f, 0.2f, 1}, "selected");
  expect_blend_samples(s.pixel(6, 6), {0.6f, 0.4f, 0.2f, 1}, "not selected");
}

TEST(ApplyImage, TransparentPixelsAndPreserveTransparency) {
  // The source is an alpha channel, so the layer's transparency does not change it.
  const auto session = [] {
    doc::Document document = engine_test::small_document(8, 8);
    document.channels.push_back(blend_half_channel(document, 0.8f));
    return document;
  };
  {
    BlendSession s(session());
    // The blending is still multiply, yet the 0.8 is not darkened: where the layer has alpha 0
    // there is nothing to multiply with, so the source value is taken as it is. The 50 percent
    // opacity shows up in the resulting alpha instead.
    ASSERT_THAT(s.run("image.applyImage", {{"sourceChannel", 0}, {"opacity", 50}}), HasValue());
    expect_blend_samples(s.pixel(1, 1), {0.8f, 0.8f, 0.8f, 0.5f}, "source value at alpha w");
  }
  {
    BlendSession s(session());
    // With transparency preserved, an alpha of 0 stays 0 and the colour samples are left at 0 too,
    // even though the source is 0.8 at this pixel.
    ASSERT_THAT(
        s.run("image.applyImage",
              {{"sourceChannel", 0}, {"blending", "normal"}, {"preserveTransparency", true}}),
        HasValue());
    expect_blend_samples(s.pixel(1, 1), {0, 0, 0, 0}, "kept transparent");
  }
  {
    // A half-transparent pixel under a locked transparency keeps its alpha.
    doc::Document document = blend_document({0.2f, 0.2f, 0.2f, 0.5f});
    document.channels.push_back(blend_half_channel(document, 1));
    // The parameters do not ask for preserveTransparency, so the layer's lock has to keep the
    // alpha at 0.5 by itself.
    document.layers[0].locks.transparency = true;
    BlendSession s(std::move(document));
    ASSERT_THAT(s.run("image.applyImage", {{"sourceChannel", 0}, {"blending", "normal"}}),
                HasValue());
    // e = (1 - 1) x 0.5 + 1 = 1; weight 0.5: 0.2 + 0.8 x 0.5.
    expect_blend_samples(s.pixel(1, 1), {0.6f, 0.6f, 0.6f, 0.5f}, "lock keeps alpha");
  }
}

TEST(ApplyImage, PlaneTargetsTakeTheMeanOfTheSource) {
  doc::Document document = blend_document({0.6f, 0.3f, 0.0f, 1});
  document.channels.push_back(blend_half_channel(document, 1));
  BlendSession s(std::move(document));
  // A channel has one sample, so the RGB source is reduced to its mean: (0.6 + 0.3 + 0) / 3 = 0.3.
  // Multiplied by the channel this gives 0.3 on the left, where it held 1, and 0 on the right.
  ASSERT_THAT(s.run("image.applyImage", {{"target", {{"channel", 0}}}}), HasValue());
  EXPECT_NEAR(s.channel_at(0, 1, 1), 0.3f, blend_byte_step);
  EXPECT_NEAR(s.channel_at(0, 6, 6), 0, blend_byte_step);
  expect_blend_samples(s.pixel(1, 1), {0.6f, 0.3f, 0, 1}, "layer untouched");
  // The Channels panel's alpha target reaches the command as its "target".
  ASSERT_THAT(s.run("channel.target", {{"channel", 0}}), HasValue());
  // Screen is used because multiply would leave the 0 on the right unchanged. Here 0 screened with
  // the mean of 0.3 gives 0.3, which shows that the chosen channel was the target although the
  // command names none.
  ASSERT_THAT(s.run("image.applyImage", {{"blending", "screen"}}), HasValue());
  EXPECT_NEAR(s.channel_at(0, 6, 6), 0.3f, blend_byte_step);
}

TEST(ApplyImage, ErrorsAndAvailability) {
  struct Case {
    json params;
    const char *text;
  };
  // Errors found in the blending, the source or the mask carry the "invalid parameters" prefix. A
  // target that does not exist in the document is reported without it.
  const Case cases[] = {
      {{{"blending", "hue"}},
       "invalid parameters for `image.applyImage`: unsupported blending `hue`"},
      {{{"target", {{"channel", 2}}}}, "no alpha channel 2 (document has 0)"},
      {{{"target", "quickMask"}}, "not in Quick Mask mode"},
      {{{"source", {{"document", 1}}}},
       "invalid parameters for `image.applyImage`: source document \"Other\" is 4\u00d74; it "
       "must match the target size"},
      {{{"sourceLayer", "Nobody"}},
       "invalid parameters for `image.applyImage`: no source layer named \"Nobody\""},
      {{{"maskChannel", "nonsense"}},
       "invalid parameters for `image.applyImage`: unknown `channel`"},
  };
  for (const Case &c : cases) {
    BlendSession s(blend_document({0.5f, 0.5f, 0.5f, 1}));
    // The second document is 4x4, so naming it as the source fails on size. Document 0 is then
    // made active explicitly, so that the command works on the 8x8 one.
    doc::Document other = blend_document({1, 1, 1, 1}, 4);
    other.name = "Other";
    engine::add_document(s.engine, std::move(other));
    ASSERT_TRUE(engine::set_active_document(s.engine, 0));
    // Kept to show that a refused command leaves the document state as it was.
    const engine::DocState before = s.entry().state;
    EXPECT_THAT(s.run("image.applyImage", c.params), HasErrorText(c.text)) << c.params;
    EXPECT_EQ(s.entry().state, before) << c.params;
  }
  {
    doc::Document document = blend_document({0.5f, 0.5f, 0.5f, 1});
    document.layers[0].locks.pixels = true;
    BlendSession s(std::move(document));
    EXPECT_THAT(s.run("image.applyImage"),
                HasErrorText("Could not complete your request because the layer \"Layer 1\" is "
                             "locked"));
  }
  {
    // The document is made without its usual pixel layer, so the group added next becomes
    // layers[0].
    doc::Document document = engine_test::small_document(8, 8, 0);
    document.layers.push_back(doc::new_layer("Group 1", doc::GroupContent{}));
    BlendSession s(std::move(document));
    // Availability depends on the active layer, so the group must be made active. The command is
    // then refused as not available, before its parameters matter.
    s.entry().active_layer = s.doc().layers[0].id;
    EXPECT_THAT(s.run("image.applyImage"),
                HasErrorText("command `image.applyImage` is not available right now: Apply Image "
                             "needs a pixel layer (active layer is a Group layer)"));
  }
}

// Calculations on a document whose layer is one grey value and whose alpha channel is `half`.
struct CalcCase {
  const char *what;
  json params;
  float left, right; // the new channel at (1, 1) and (6, 6)
};

TEST(Calculations, BlendsTwoChannelsIntoANewChannel) {
  const float grey = 0.6f;
  // Source 1 is blended onto source 2, which is the base. Subtract gives 0.6 - 0.8 + 51 / 255 = 0
  // on the left and 0.6 - 0 + 0.2 = 0.8 on the right. In the mask row the inverted weight on the
  // left is 0.2 and screen gives 0.92, so the result is 0.6 + 0.2 x 0.32 = 0.664. On the right,
  // screen with 0 gives the base back whatever the weight.
  const CalcCase cases[] = {
      {"defaults", {{"result", "newChannel"}}, grey * grey, grey * grey},
      {"normal copies source 1", {{"blending", "normal"}, {"source1", {{"channel", 0}}}}, 0.8f, 0},
      {"opacity 0 gives source 2",
       {{"blending", "normal"}, {"opacity", 0}, {"source1Channel", 0}},
       grey,
       grey},
      {"subtract source 1 from source 2",
       {{"blending", "subtract"}, {"source1Channel", 0}, {"offset", 51}},
       0,
       grey + 0.2f},
      {"mask 0 keeps source 2",
       {{"blending", "screen"}, {"source1Channel", 0}, {"maskChannel", 0}, {"maskInvert", true}},
       grey + 0.2f * (0.8f + grey - 0.8f * grey - grey),
       grey},
      {"a numeric result is a new channel", {{"result", 5}, {"opacity", 0}}, grey, grey},
  };
  for (const CalcCase &c : cases) {
    doc::Document document = blend_document({grey, grey, grey, 1});
    document.channels.push_back(blend_half_channel(document, 0.8f));
    BlendSession s(std::move(document));
    // The input channel has index 0, so the result is appended at 1. Its name is still "Alpha 1",
    // since the input is called "Half".
    ASSERT_THAT(s.run("image.calculations", c.params), HasValue(json{{"channel", 1}})) << c.what;
    EXPECT_EQ(s.doc().channels.at(1).name, "Alpha 1") << c.what;
    EXPECT_NEAR(s.channel_at(1, 1, 1), c.left, blend_byte_step) << c.what;
    EXPECT_NEAR(s.channel_at(1, 6, 6), c.right, blend_byte_step) << c.what;
    EXPECT_EQ(s.entry().history.current_name, "Calculations");
  }
}

TEST(Calculations, SelectionAndNewDocumentResults) {
  doc::Document document = blend_document({0.6f, 0.6f, 0.6f, 1});
  document.resolution_dpi = 150;
  document.channels.push_back(blend_half_channel(document, 1));
  BlendSession s(std::move(document));
  // Multiplying a channel by its own inverse gives 0 everywhere here: 1 x 0 on the left and 0 x 1
  // on the right. An empty result leaves no selection at all and is reported as `selected` false.
  EXPECT_THAT(s.run("image.calculations", {{"result", "selection"},
                                           {"source1Channel", 0},
                                           {"source2Channel", 0},
                                           {"source2Invert", true}}),
              HasValue(json{{"selected", false}}));
  EXPECT_FALSE(s.doc().selection);
  EXPECT_THAT(s.run("image.calculations",
                    {{"result", "selection"}, {"blending", "normal"}, {"source1Channel", 0}}),
              HasValue(json{{"selected", true}}));
  ASSERT_TRUE(s.doc().selection);
  // Result names are matched with their case, unlike blending names.
  EXPECT_THAT(s.run("image.calculations", {{"result", "NewDocument"}}),
              HasErrorText("invalid parameters for `image.calculations`: unknown result "
                           "`NewDocument` (newChannel|newDocument|selection)"));
  // Both parameters are wrong, and the source is the one reported: this pins the order in which
  // they are checked.
  EXPECT_THAT(s.run("image.calculations", {{"result", "nope"}, {"source1Channel", "nothing"}}),
              HasErrorText("invalid parameters for `image.calculations`: unknown `channel`"));
  ASSERT_THAT(s.run("image.calculations",
                    {{"result", "newDocument"}, {"blending", "normal"}, {"source1Channel", 0}}),
              HasValue(json{{"document", 1}}));
  // The new document has become the active one, so the s.doc() calls from here on read it and no
  // longer the source document. Size and resolution are expected to carry over from the source.
  EXPECT_EQ(*s.engine.active_document, 1u);
  EXPECT_EQ(s.doc().name, "Untitled");
  EXPECT_EQ(s.doc().mode, color::ColorMode::Grayscale);
  EXPECT_EQ(s.doc().size.width, 8u);
  EXPECT_EQ(s.doc().resolution_dpi, 150);
  const doc::Layer &background = s.doc().layers.at(0);
  EXPECT_EQ(background.name, "Background");
  // The new layer stores grey and alpha, so two samples are read for each pixel. The second must
  // be 1 on both halves: black on the right is opaque, not empty.
  std::vector<float> grey(2);
  raster::read_pixel_f32(engine_test::surface_of(background), 1, 1, grey);
  expect_blend_samples(grey, {1, 1}, "left half white");
  raster::read_pixel_f32(engine_test::surface_of(background), 6, 6, grey);
  expect_blend_samples(grey, {0, 1}, "right half black");
  EXPECT_THAT(s.run("image.calculations", {{"blending", "luminosity"}}),
              HasErrorText("invalid parameters for `image.calculations`: unsupported blending "
                           "`luminosity`"));
}

} // namespace

namespace {

// A vector mask used as a source is read from its path alone. Full coverage inside and 0 outside
// are expected although the mask is disabled, and density and feather must not soften either
// value.
TEST(ChannelSources, AVectorMaskReadsAsItsSharpPathCoverage) {
  doc::Document document = blend_document({0.5f, 0.5f, 0.5f, 1});
  doc::VectorMask mask;
  mask.path = vector::plain_rect_path(2, 2, 4, 4);
  mask.enabled = false; // switched off, thinned and feathered: the path alone still counts
  mask.density = 0.3f;
  mask.feather = 5;
  document.layers[0].vector_mask = mask;
  BlendSession s(std::move(document));
  ASSERT_THAT(s.run("image.calculations",
                    {{"blending", "normal"}, {"source1", {{"channel", "vectorMask"}}}}),
              HasValue(json{{"channel", 0}}));
  EXPECT_NEAR(s.channel_at(0, 3, 3), 1, blend_byte_step);
  EXPECT_NEAR(s.channel_at(0, 0, 0), 0, blend_byte_step);
  EXPECT_NEAR(s.channel_at(0, 7, 7), 0, blend_byte_step);
  // Without a vector mask the request fails with a plain message about the layer, not with a
  // channel of zeros.
  doc::Document plain = blend_document({0.5f, 0.5f, 0.5f, 1});
  BlendSession without(std::move(plain));
  EXPECT_THAT(without.run("image.calculations", {{"source1Channel", "vectorMask"}}),
              HasErrorText("layer \"Layer 1\" has no vector mask"));
}

} // namespace

namespace {

// Canvas sizes that end inside a tile, so every tile edge and the canvas edge are crossed.
constexpr std::int32_t kTiledWidth = 600, kTiledHeight = 520;
constexpr geom::IntRect kTiledCanvas{0, 0, kTiledWidth, kTiledHeight};

// Each value is a whole number of byte steps, so 8-bit storage keeps it exactly and only the blend
// result is rounded. The salt makes patterns differ: x = 10, y = 20, salt = 7 gives (30 + 100 +
// 497) % 256 = 115, so 115 / 255. Coordinates must not be negative, or the remainder could be.
float tiled_value(std::int32_t x, std::int32_t y, int salt) {
  return static_cast<float>((x * 3 + y * 5 + salt * 71) % 256) / 255.0f;
}

// Samples are laid out row by row, then by pixel, then by sample, and the tests index what they
// read back in the same order. Colour sample k uses salt + k, so an RGB surface with salt 0 holds
// patterns 0, 1 and 2. A last sample that is alpha is set to 1, while a single grey sample without
// alpha gets the pattern.
raster::Surface tiled_pattern(const color::PixelFormat &format, int salt) {
  const std::size_t n = format.samples_per_pixel();
  std::vector<float> values;
  for (std::int32_t y = 0; y < kTiledHeight; ++y)
    for (std::int32_t x = 0; x < kTiledWidth; ++x)
      for (std::size_t k = 0; k < n; ++k)
        values.push_back(k + 1 == n && format.alpha ? 1.0f : tiled_value(x, y, salt + int(k)));
  raster::Surface surface = raster::new_surface(format);
  raster::write_rect_f32(surface, kTiledCanvas, values);
  return surface;
}

} // namespace

TEST(ApplyImage, EveryTileOfALargeCanvasBlendsAndUndoKeepsTheOldTiles) {
  doc::Document document = engine_test::small_document(kTiledWidth, kTiledHeight);
  const color::PixelFormat layer_format = engine_test::surface_of(document.layers[0]).format;
  engine_test::surface_of(document.layers[0]) = tiled_pattern(layer_format, 0);
  // The helper is used only to get a channel of the right format; its surface is replaced at once.
  doc::Channel channel = blend_half_channel(document, 0);
  channel.surface = tiled_pattern(channel.surface.format, 7);
  document.channels.push_back(channel);
  raster::Surface selected = raster::new_surface(channel.surface.format);
  // The selection ends at column 301 and row 400, inside the canvas, so blended and untouched
  // pixels both occur. The `inside` test in the loop below must use the same limits.
  raster::fill_rect(selected, {0, 0, 301, 400}, std::vector<float>{1});
  document.selection = doc::Selection{std::move(selected), 1, true};
  BlendSession s(std::move(document));
  const engine::DocState before = s.entry().state;
  ASSERT_THAT(s.run("image.applyImage", {{"sourceChannel", 0}, {"blending", "multiply"}}),
              HasValue());
  const std::vector<float> got =
      raster::read_rect_f32(engine_test::surface_of(s.doc().layers[0]), kTiledCanvas);
  // Differences are counted and checked once at the end, since an EXPECT for each of the 600 x 520
  // x 3 = 936,000 samples would be slow and flood the output on failure.
  std::size_t wrong = 0;
  for (std::int32_t y = 0; y < kTiledHeight; ++y)
    for (std::int32_t x = 0; x < kTiledWidth; ++x) {
      const bool inside = x < 301 && y < 400;
      const float source = tiled_value(x, y, 7);
      for (int k = 0; k < 3; ++k) {
        const float c = tiled_value(x, y, k);
        const float expected = inside ? c * source : c;
        // The layer has four samples per pixel. The loop over k stops at 3, so alpha is not
        // compared.
        const float actual = got[(std::size_t(y) * kTiledWidth + std::size_t(x)) * 4 + k];
        wrong += std::abs(actual - expected) > 0.6f * blend_byte_step;
      }
    }
  EXPECT_EQ(wrong, 0u);
  ASSERT_THAT(s.run("edit.undo"), HasValue());
  EXPECT_EQ(s.entry().state, before);
  // Beyond the state itself, the restored layer must hold the same tiles as before the command.
  EXPECT_EQ(engine_test::surface_of(s.doc().layers[0]).tiles,
            engine_test::surface_of(before->layers[0]).tiles);
}

TEST(ApplyImage, TheCompositeRenderedTileByTileMatchesTheLayerEverywhere) {
  doc::Document document = engine_test::small_document(kTiledWidth, kTiledHeight);
  const color::PixelFormat layer_format = engine_test::surface_of(document.layers[0]).format;
  engine_test::surface_of(document.layers[0]) = tiled_pattern(layer_format, 0);
  BlendSession s(std::move(document));
  // The merged image is the source while the same layer is being written. Each sample must come
  // out as c x c, so the composite has to show the layer as it was before the command, with no
  // tile that has already been blended.
  ASSERT_THAT(s.run("image.applyImage"), HasValue());
  const std::vector<float> got =
      raster::read_rect_f32(engine_test::surface_of(s.doc().layers[0]), kTiledCanvas);
  std::size_t wrong = 0;
  for (std::int32_t y = 0; y < kTiledHeight; ++y)
    for (std::int32_t x = 0; x < kTiledWidth; ++x)
      for (int k = 0; k < 3; ++k) {
        const float c = tiled_value(x, y, k);
        const float actual = got[(std::size_t(y) * kTiledWidth + std::size_t(x)) * 4 + k];
        wrong += std::abs(actual - c * c) > 0.6f * blend_byte_step;
      }
  EXPECT_EQ(wrong, 0u) << "the opaque layer's composite multiplied into itself";
}

TEST(Calculations, EveryTileOfALargeCanvasReachesEachResult) {
  doc::Document document = engine_test::small_document(kTiledWidth, kTiledHeight);
  for (int salt : {3, 11}) {
    doc::Channel channel = blend_half_channel(document, 0);
    channel.surface = tiled_pattern(channel.surface.format, salt);
    document.channels.push_back(std::move(channel));
  }
  // Checks the product of patterns 3 and 11 at every pixel, for surfaces with or without alpha.
  // The sample count n sets the stride, so one check serves all three results.
  const auto expect_product = [](const raster::Surface &surface, const char *what) {
    const std::vector<float> got = raster::read_rect_f32(surface, kTiledCanvas);
    const std::size_t n = surface.format.samples_per_pixel();
    std::size_t wrong = 0;
    for (std::int32_t y = 0; y < kTiledHeight; ++y)
      for (std::int32_t x = 0; x < kTiledWidth; ++x) {
        const std::size_t i = (std::size_t(y) * kTiledWidth + std::size_t(x)) * n;
        wrong += std::abs(got[i] - tiled_value(x, y, 3) * tiled_value(x, y, 11)) >
                 0.6f * blend_byte_step;
        // The n == 2 test also guards the index: with one sample per pixel, i + 1 would run past
        // the end at the last pixel.
        wrong += n == 2 && got[i + 1] != 1.0f;
      }
    EXPECT_EQ(wrong, 0u) << what;
  };
  // No result is named, so the first run makes a new channel. It is appended at index 2, which
  // leaves the two sources at 0 and 1 for the later runs.
  const json two{{"source1Channel", 0}, {"source2Channel", 1}};
  BlendSession s(std::move(document));
  ASSERT_THAT(s.run("image.calculations", two), HasValue(json{{"channel", 2}}));
  expect_product(s.doc().channels[2].surface, "new channel");
  json selection = two;
  selection["result"] = "selection";
  ASSERT_THAT(s.run("image.calculations", selection), HasValue(json{{"selected", true}}));
  expect_product(s.doc().selection->surface, "selection");
  json made = two;
  made["result"] = "newDocument";
  // The selection made by the previous run is still active here, and it varies from pixel to
  // pixel. The full product is expected everywhere, so the selection must not weight the result.
  ASSERT_THAT(s.run("image.calculations", made), HasValue(json{{"document", 1}}));
  expect_product(engine_test::surface_of(s.doc().layers[0]), "new document");
}
