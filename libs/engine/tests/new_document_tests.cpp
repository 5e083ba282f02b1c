// "file.new" on the real catalogue: the defaults, the validation table (the first failing key
// in name order decides), rounding, and what each background kind puts in the document.

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/new_document.hpp"
#include "engine/run_command.hpp"

#include "support/expected_matchers.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// Runs `file.new` on an engine that starts with no documents and looks at what lands in it.
// `created` issues the command, checks that the new document is the last one and active, and
// returns its state, from which `new_doc_pixel` reads single pixels of the first layer. Where one
// engine serves several calls, documents pile up in it; the refusal table instead takes a fresh
// engine for each row, so that an empty list proves nothing was added.
engine::Engine new_document_engine() { return engine::engine_new(engine::command_catalogue()); }

// The reference points at the state behind the entry's pointer, not into the vector, so it stays
// valid when later calls add documents. It lasts only as long as something still holds that state.
const doc::Document &created(engine::Engine &engine, const json &params) {
  auto result = engine::run_command(engine, "file.new", params);
  // The error may be read only when the result has failed, hence the test inside the message.
  EXPECT_TRUE(result) << (result ? "" : result.error().display());
  EXPECT_EQ(*engine.active_document, engine.documents.size() - 1);
  return *engine.documents.back().state;
}

// Looks at layer 0 only. A document without layers or a first layer that is not raster throws here
// and so fails the test.
std::vector<float> new_doc_pixel(const doc::Document &document, std::int32_t x, std::int32_t y) {
  const auto &surface = std::get<doc::RasterContent>(document.layers.at(0).content).surface;
  std::vector<float> out(surface.format.samples_per_pixel());
  raster::read_pixel_f32(surface, x, y, out);
  return out;
}

TEST(NewDocument, DefaultsGiveAWhiteLockedBackground) {
  // A null parameter value and an empty object both mean that every setting takes its default.
  for (const json &params : {json(nullptr), json::object()}) {
    engine::Engine engine = new_document_engine();
    auto result = engine::run_command(engine, "file.new", params);
    ASSERT_TRUE(result) << result.error().display();
    // The answer is the new document's index, which is 0 here because each pass has its own
    // engine.
    EXPECT_EQ(result->value.json(), (json{{"document", engine.documents.size() - 1}}));
    const engine::DocumentEntry &entry = engine.documents.back();
    EXPECT_EQ(entry.revision, entry.clean_revision);
    EXPECT_FALSE(entry.path);
    const doc::Document &document = *entry.state;
    EXPECT_EQ(document.name, "Untitled");
    EXPECT_EQ(document.size, (doc::DocumentSize{1920, 1080}));
    EXPECT_EQ(document.mode, color::ColorMode::Rgb);
    EXPECT_EQ(document.depth, color::SampleFormat::U8);
    EXPECT_EQ(document.resolution_dpi, 72.0f);
    ASSERT_EQ(document.layers.size(), 1u);
    EXPECT_EQ(document.layers[0].name, "Background");
    EXPECT_EQ(document.layers[0].locks, (doc::Locks{.transparency = true, .position = true}));
    // This is the last pixel of the 1920 x 1080 canvas, so the white fill must reach the far
    // corner.
    EXPECT_EQ(new_doc_pixel(document, 1919, 1079), (std::vector<float>{1, 1, 1, 1}));
  }
}

TEST(NewDocument, InvalidParametersNameTheFirstFailingKey) {
  // Ranges are checked before rounding: 0.9 would round to 1 and 300000.4 to 300000, yet both are
  // refused. The depth 8.0 is refused because it is not an integer in the JSON, and `Gray` because
  // mode names are case-sensitive. In the row with two bad values `depth` is reported, since it
  // sorts before `width`. The colour rows cover a component above 1, a missing component and one
  // that is a string.
  const std::pair<json, std::string_view> cases[] = {
      {json::array(), "params must be a JSON object"},
      {{{"width", 0.9}}, "`width` must be a number within 1..=300000"},
      {{{"width", 300000.4}}, "`width` must be a number within 1..=300000"},
      {{{"height", "10"}}, "`height` must be a number within 1..=300000"},
      {{{"depth", 8.0}}, "`depth` must be 8, 16 or 32"},
      {{{"depth", 24}}, "`depth` must be 8, 16 or 32"},
      {{{"mode", "Gray"}}, "`mode` must be rgb, gray, grayscale, cmyk or lab"},
      {{{"name", 3}}, "`name` must be a string"},
      {{{"unit", "px"}}, "unknown parameter `unit`"},
      {{{"width", 0}, {"depth", 7}}, "`depth` must be 8, 16 or 32"},
      {{{"resolution", 0.5}}, "`resolution` must be a number within 1..=30000"},
      {{{"background", "#"}},
       "`background` must be white, black, transparent, backgroundColor or "
       "a valid hex colour"},
      {{{"background", ""}},
       "`background` must be white, black, transparent, backgroundColor or "
       "a valid hex colour"},
      {{{"background", "##ff0000"}},
       "`background` must be white, black, transparent, "
       "backgroundColor or a valid hex colour"},
      {{{"background", "ff00zz"}},
       "`background` must be white, black, transparent, "
       "backgroundColor or a valid hex colour"},
      {{{"backgroundColor", {2, 0, 0}}}, "`backgroundColor` must be [r,g,b] in 0..1"},
      {{{"backgroundColor", {0.5, 0.5}}}, "`backgroundColor` must be [r,g,b] in 0..1"},
      {{{"backgroundColor", {0, "1", 0}}}, "`backgroundColor` must be [r,g,b] in 0..1"},
  };
  for (const auto &[params, text] : cases) {
    engine::Engine engine = new_document_engine();
    EXPECT_THAT(engine::run_command(engine, "file.new", params),
                HasErrorText("invalid parameters for `file.new`: " + std::string(text)))
        << params;
    EXPECT_TRUE(engine.documents.empty()) << params;
  }
}

TEST(NewDocument, SizesRoundHalfAwayAndLimitsPass) {
  engine::Engine engine = new_document_engine();
  // The height is the telling value: rounding half to even would turn 2.5 into 2, while 3 is
  // expected. The width 1.5 gives 2 under both rules.
  const doc::Document &rounded =
      created(engine, {{"width", 1.5}, {"height", 2.5}, {"background", "transparent"}});
  EXPECT_EQ(rounded.size, (doc::DocumentSize{2, 3}));
  // The upper limits themselves are accepted. The height of 1 keeps this document at 300000
  // pixels, and the read at column 299999 checks the last of them.
  const doc::Document &largest = created(
      engine,
      {{"width", 300000}, {"height", 1}, {"resolution", 30000}, {"depth", 16}, {"name", ""}});
  EXPECT_EQ(largest.size.width, 300000u);
  EXPECT_EQ(largest.resolution_dpi, 30000.0f);
  EXPECT_EQ(largest.depth, color::SampleFormat::U16);
  EXPECT_EQ(largest.name, "");
  EXPECT_EQ(new_doc_pixel(largest, 299999, 0), (std::vector<float>{1, 1, 1, 1}));
}

TEST(NewDocument, BackgroundKinds) {
  engine::Engine engine = new_document_engine();
  // This engine-wide colour is what the `backgroundColor` kind uses when the call brings no colour
  // of its own.
  engine.background = {0.25f, 0.5f, 0.75f, 1};
  // The extra keys are copied first, so the size and the background set afterwards win over them.
  // The result is the bottom right pixel of a 4 x 4 document.
  const auto fill = [&](const json &background, const json &extra = json::object()) {
    json params = extra;
    params["width"] = 4;
    params["height"] = 4;
    params["background"] = background;
    return new_doc_pixel(created(engine, params), 3, 3);
  };
  EXPECT_EQ(fill("black"), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(fill("ff0000"), (std::vector<float>{1, 0, 0, 1}));
  // Eight digits carry alpha in the last pair: hex 80 is 128, so alpha is 128/255. Six digits, as
  // above, give an opaque colour, and the leading `#` is optional.
  const auto half = fill("#ff000080");
  EXPECT_NEAR(half[3], 128.0f / 255.0f, 1e-6f);
  const auto toolbox = fill("backgroundColor");
  // 0.25 has no exact 8-bit value: 0.25 x 255 is 63.75, stored as a whole step, so one step of
  // tolerance is allowed.
  EXPECT_NEAR(toolbox[0], 0.25f, 1.0f / 255);
  EXPECT_NEAR(toolbox[2], 0.75f, 1.0f / 255);
  // A colour in the parameters takes precedence over the engine's background, which still holds
  // the value set above.
  const auto given = fill("backgroundColor", {{"backgroundColor", {0, 1, 0}}});
  EXPECT_EQ(given, (std::vector<float>{0, 1, 0, 1}));

  // A transparent document gets an ordinary unlocked layer, not the locked Background. The height
  // is left out and takes its default.
  const doc::Document &clear = created(engine, {{"background", "transparent"}, {"width", 8}});
  ASSERT_EQ(clear.layers.size(), 1u);
  EXPECT_EQ(clear.layers[0].name, "Layer 1");
  EXPECT_EQ(clear.layers[0].locks, doc::Locks{});
  EXPECT_EQ(new_doc_pixel(clear, 2, 2), (std::vector<float>{0, 0, 0, 0}));
}

TEST(NewDocument, OtherModesReceiveTheConvertedColour) {
  engine::Engine engine = new_document_engine();
  const doc::Document &grey =
      created(engine, {{"mode", "grayscale"}, {"width", 2}, {"height", 2}, {"depth", 32}});
  EXPECT_EQ(grey.mode, color::ColorMode::Grayscale);
  EXPECT_EQ(grey.depth, color::SampleFormat::F32);
  const auto grey_white = new_doc_pixel(grey, 1, 1);
  // One grey sample plus alpha.
  ASSERT_EQ(grey_white.size(), 2u);
  EXPECT_NEAR(grey_white[0], 1.0f, 1e-4f);
  const doc::Document &cmyk =
      created(engine, {{"mode", "cmyk"}, {"width", 2}, {"height", 2}, {"background", "white"}});
  const auto ink = new_doc_pixel(cmyk, 0, 0);
  // Four inks plus alpha, with 0 meaning no ink. The colour passes through a conversion, so the
  // inks are compared with a tolerance.
  ASSERT_EQ(ink.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(ink[i], 0.0f, 0.02f) << "white has no ink, channel " << i;
  EXPECT_EQ(engine.documents.size(), 2u);
  // Neither call gave a name, so both documents carry the same default: names are not made unique.
  EXPECT_EQ(engine.documents[0].state->name, engine.documents[1].state->name);
}

} // namespace
