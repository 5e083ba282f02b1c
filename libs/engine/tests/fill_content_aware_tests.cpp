// "edit.fill" with contents "contentAware": the sampling window around the selection, a hole in
// a periodic texture filled close to the texture (also against the canvas edge), the pixels
// outside the selection untouched, the same result on every run, the refusals, and undo and
// redo giving back the same states.

#include "engine_fixture.hpp"

#include "edit_cmds/fill_content_aware.hpp"

#include "engine/catalogue.hpp"
#include "engine/undo.hpp"

#include "raster/region.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A multiple of both texture periods, 8 and 10, so the canvas holds whole tiles.
constexpr std::int32_t kAwareSide = 80;
constexpr geom::IntRect kAwareCanvas{0, 0, kAwareSide, kAwareSide};

TEST(ContentAwareSampling, TheWindowIsCentredGrownAndKeptInsideTheBounds) {
  using engine::edit_cmds::content_aware_sampling_rect;
  const geom::IntRect big{0, 0, 1000, 800};
  struct Case {
    geom::IntRect area, bounds, window;
  };
  // The side of the square is sqrt(width x height) x 4, rounded. For {0, 0, 20, 30} it is 200, and
  // the centre (10, 15) puts the window at {-90, -85, 110, 115}; it is then shifted, not cut, to
  // {0, 0, 200, 200}. For the 1000 x 20 area the height counts as 50, so the side is
  // round(sqrt(1000 x 50) x 4) = 894, less than the area's own width, and the width becomes 1000.
  // An area without width gives an empty window.
  const Case cases[] = {
      // Sides of 50 or less count as 50: a 200-pixel square around the centre.
      {{495, 395, 505, 405}, big, {400, 300, 600, 500}},
      // Moved inside at the top left.
      {{0, 0, 20, 30}, big, {0, 0, 200, 200}},
      // round(sqrt(100 x 400) x 4) = 800 fits across but spans the height.
      {{450, 200, 550, 600}, big, {100, 0, 900, 800}},
      // As wide as the area where that is wider than the square; the 885-pixel square is
      // taller than the bounds.
      {{10, 10, 990, 20}, big, {10, 0, 990, 800}},
      {{0, 100, 1000, 120}, big, {0, 0, 1000, 800}},
      {{5, 5, 5, 9}, big, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(content_aware_sampling_rect(c.area, c.bounds), c.window)
        << c.area.x0 << "," << c.area.y0;
}

// The texture of period 8 across and 10 down, as 8-bit RGBA.
std::vector<float> aware_texture() {
  std::vector<float> values(std::size_t{kAwareSide} * kAwareSide * 4);
  for (std::int32_t y = 0; y < kAwareSide; ++y)
    for (std::int32_t x = 0; x < kAwareSide; ++x) {
      float *p = values.data() + (std::size_t(y) * kAwareSide + std::size_t(x)) * 4;
      // 0.785398 is 2 pi / 8, so red repeats every 8 columns. It runs from 27 to 227 and is
      // rounded to whole 8-bit steps, so the 8-bit layer adds no rounding error of its own to the
      // later comparison.
      p[0] = static_cast<float>(std::lround(127 + 100 * std::sin(x * 0.785398f))) / 255.0f;
      // A checkerboard of cells 4 wide and 5 high: at x = 5, y = 0 the sum is 1 + 0, odd, giving
      // 200; at x = 5, y = 6 it is 1 + 1, even, giving 40.
      p[1] = static_cast<float>((x / 4 + y / 5) % 2 ? 200 : 40) / 255.0f;
      // 0.628318 is 2 pi / 10, so blue repeats every 10 rows, between 37 and 217.
      p[2] = static_cast<float>(std::lround(127 + 90 * std::cos(y * 0.628318f))) / 255.0f;
      p[3] = 1;
    }
  return values;
}

// An 80 x 80 document whose layer holds the texture with `hole` painted white and selected.
struct AwareSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::uint64_t layer = 0;
  explicit AwareSession(const geom::IntRect &hole) {
    doc::Document document = engine_test::small_document(kAwareSide, kAwareSide);
    layer = document.layers[0].id;
    raster::Surface &surface = engine_test::surface_of(document.layers[0]);
    // The texture has to go in before the white hole. White does not occur in the texture, so hole
    // pixels that a fill misses count as a large error.
    raster::write_rect_f32(surface, kAwareCanvas, aware_texture());
    raster::fill_rect(surface, hole, std::vector<float>{1, 1, 1, 1});
    doc::Selection selection{raster::new_surface(engine_test::rgba8_grey())};
    raster::fill_rect(selection.surface, hole, std::vector<float>{1});
    document.selection = std::move(selection);
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  // Looks the layer up in the current state and returns a copy, so values read before a fill stay
  // valid for comparison after it.
  std::vector<float> pixels() {
    const doc::Layer &top = *doc::find_layer_by_id(entry().state->layers, layer);
    return raster::read_rect_f32(engine_test::surface_of(top), kAwareCanvas);
  }
  engine::EngineResult<json> run(json params) {
    return engine::execute_and_wait(engine, "edit.fill", std::move(params));
  }
};

// The right and bottom edges are exclusive, so neighbouring rectangles share no pixel.
bool in_rect(const geom::IntRect &r, std::int32_t x, std::int32_t y) {
  return x >= r.x0 && y >= r.y0 && x < r.x1 && y < r.y1;
}

// The mean absolute difference from the texture inside the hole; whether every pixel outside
// it kept its value.
std::pair<double, bool> aware_score(const std::vector<float> &after,
                                    const std::vector<float> &before, const geom::IntRect &hole) {
  const std::vector<float> truth = aware_texture();
  double error = 0;
  std::size_t counted = 0;
  bool untouched = true;
  for (std::int32_t y = 0; y < kAwareSide; ++y)
    for (std::int32_t x = 0; x < kAwareSide; ++x)
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t i = (std::size_t(y) * kAwareSide + std::size_t(x)) * 4 + k;
        if (in_rect(hole, x, y)) {
          error += std::abs(after[i] - truth[i]);
          ++counted;
        } else {
          untouched = untouched && after[i] == before[i];
        }
      }
  // The mean runs over four samples per pixel, alpha included. The hole must overlap the canvas:
  // otherwise the count is 0 and the division gives NaN.
  return {error / static_cast<double>(counted), untouched};
}

TEST(FillContentAware, AHoleInATextureIsFilledFromItsSurroundings) {
  // One hole lies in the interior, one touches the left and bottom edges, and one the top and
  // right edges. Each is larger than an 8 x 10 tile, so at least one full period has to be
  // rebuilt.
  const geom::IntRect holes[] = {{30, 32, 46, 46}, {0, 50, 14, 80}, {66, 0, 80, 12}};
  for (const geom::IntRect &hole : holes)
    for (const bool adaptation : {true, false}) {
      AwareSession s(hole);
      const std::vector<float> before = s.pixels();
      ASSERT_THAT(s.run({{"contents", "contentAware"}, {"colorAdaptation", adaptation}}),
                  HasValue(json{{"contents", "contentAware"}}));
      const auto [error, untouched] = aware_score(s.pixels(), before, hole);
      // 0.03 is a mean error below 8 of 255 steps. A hole left white would score about 0.38.
      EXPECT_LT(error, 0.03) << hole.x0 << "," << hole.y0 << " adaptation " << adaptation;
      EXPECT_TRUE(untouched) << hole.x0 << "," << hole.y0;
      EXPECT_EQ(s.entry().history.current_name, "Fill");
    }
}

TEST(FillContentAware, RunsRepeatAndUndoRedoGiveBackTheSameStates) {
  const geom::IntRect hole{20, 20, 34, 36};
  // Two separate engines with the same hole and seed, so equal pixels cannot come from a state
  // they share.
  AwareSession first(hole), second(hole);
  const auto before = first.entry().state;
  ASSERT_THAT(first.run({{"contents", "contentAware"}, {"seed", 5}}), HasValue());
  ASSERT_THAT(second.run({{"contents", "contentAware"}, {"seed", 5}}), HasValue());
  const std::vector<float> filled = first.pixels();
  EXPECT_EQ(filled, second.pixels());
  ASSERT_TRUE(engine::undo(first.engine));
  // This asks for the same state object back, while after the redo the pixel values are compared.
  EXPECT_EQ(first.entry().state, before);
  ASSERT_TRUE(engine::redo(first.engine));
  EXPECT_EQ(first.pixels(), filled);
}

TEST(FillContentAware, OtherModesAndDepthsAreFilledInTheirOwnSamples) {
  // These have two, five and three samples per pixel, with and without alpha, stored as 16-bit,
  // 8-bit and float.
  const color::PixelFormat formats[] = {
      {color::ColorMode::Grayscale, color::SampleFormat::U16, true},
      {color::ColorMode::Cmyk, color::SampleFormat::U8, true},
      {color::ColorMode::Lab, color::SampleFormat::F32, false}};
  const geom::IntRect hole{30, 30, 40, 42};
  for (const color::PixelFormat &format : formats) {
    engine::Engine engine = engine::engine_new(engine::command_catalogue());
    doc::Document document =
        doc::new_document("Modes", kAwareSide, kAwareSide, format.mode, format.sample);
    raster::Surface surface = raster::new_surface(format);
    std::vector<float> values(std::size_t{kAwareSide} * kAwareSide * format.samples_per_pixel());
    // The samples of a pixel share one value taken from its index modulo 8, from 0.05 to 0.925. As
    // 80 is a multiple of 8, this makes vertical stripes. The hole is set to 1.0, which the
    // stripes do not reach, so a pixel filled from them must differ.
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<float>((i / format.samples_per_pixel()) % 8) / 8.0f + 0.05f;
    raster::write_rect_f32(surface, kAwareCanvas, values);
    raster::fill_rect(surface, hole, std::vector<float>(format.samples_per_pixel(), 1.0f));
    document.layers.push_back(doc::new_layer("Layer 1", doc::RasterContent{std::move(surface)}));
    doc::Selection selection{raster::new_surface(engine_test::rgba8_grey())};
    raster::fill_rect(selection.surface, hole, std::vector<float>{1});
    document.selection = std::move(selection);
    engine::add_document(engine, std::move(document));
    // Called before and after the command. It fetches the entry on each call, because the fill
    // installs a new state.
    const auto read = [&] {
      const auto *entry = engine::active_entry(engine);
      return raster::read_rect_f32(engine_test::surface_of(entry->state->layers.back()),
                                   kAwareCanvas);
    };
    const std::vector<float> before = read();
    ASSERT_THAT(engine::execute_and_wait(engine, "edit.fill", {{"contents", "contentAware"}}),
                HasValue())
        << static_cast<int>(format.mode);
    const std::vector<float> after = read();
    const std::size_t n = format.samples_per_pixel();
    std::size_t changed_inside = 0;
    for (std::int32_t y = 0; y < kAwareSide; ++y)
      for (std::int32_t x = 0; x < kAwareSide; ++x) {
        const std::size_t at = (std::size_t(y) * kAwareSide + std::size_t(x)) * n;
        // A pixel is the same only if its whole group of n samples is equal, so one changed sample
        // is enough to count it inside the hole or to fail it outside.
        const bool same =
            std::equal(after.begin() + std::ptrdiff_t(at), after.begin() + std::ptrdiff_t(at + n),
                       before.begin() + std::ptrdiff_t(at));
        if (in_rect(hole, x, y))
          changed_inside += same ? 0 : 1;
        else
          EXPECT_TRUE(same) << static_cast<int>(format.mode) << " at " << x << "," << y;
      }
    // The hole has 10 x 12 = 120 pixels, and each must have changed.
    EXPECT_EQ(changed_inside, std::size_t(hole.width() * hole.height()))
        << static_cast<int>(format.mode);
  }
}

TEST(FillContentAware, RefusalsLeaveTheDocumentAsItWas) {
  struct Case {
    const char *what;
    geom::IntRect selected;
    json params;
    const char *error;
  };
  // A selection off the canvas is an error for these contents, whereas a plain colour fill answers
  // normally and does nothing.
  const Case cases[] = {
      {"a selection off the canvas",
       {100, 100, 120, 120},
       {{"contents", "contentAware"}},
       "the selection is outside the canvas"},
      {"everything selected",
       kAwareCanvas,
       {{"contents", "contentAware"}},
       "Content-Aware fill needs pixels outside the area to fill to sample from"},
      {"a switch that is no bool",
       {10, 10, 20, 20},
       {{"contents", "contentAware"}, {"colorAdaptation", "yes"}},
       "invalid parameters for `edit.fill`: `colorAdaptation` must be true or false, not "
       "\"yes\""},
  };
  for (const Case &c : cases) {
    AwareSession s(c.selected);
    // Kept to compare pointers: a refusal must not install even an equal copy of the document.
    const auto before = s.entry().state;
    EXPECT_THAT(s.run(c.params), HasErrorText(c.error)) << c.what;
    EXPECT_EQ(s.entry().state, before) << c.what;
    EXPECT_TRUE(s.entry().history.undo.empty()) << c.what;
  }
}

} // namespace
