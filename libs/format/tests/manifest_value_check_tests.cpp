// The number check of a whole manifest: one table of documents, each with one value made NaN or
// infinite somewhere in the tree (or at an edge that passes), and the path the check names.

#include "format/manifest_record.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using format::LayerM;
using format::Manifest;

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();

// Wraps a content in a layer whose other fields keep their defaults, so the value a case spoils is
// the only one the check can find.
LayerM check_layer(format::ContentM content) {
  LayerM layer;
  layer.id = 1;
  layer.name = "Layer";
  layer.content = std::move(content);
  return layer;
}

// Adds the adjustment wrapper; in the reported path it appears as `content.adjustment`, followed
// by the name of the adjustment type.
format::ContentM adjustment_content(doc::Adjustment adjustment) {
  return format::AdjustmentContentM{std::move(adjustment)};
}

// `edit` works on the structs directly, which is how NaN and infinity get in.
struct CheckCase {
  const char *what;
  std::function<void(Manifest &)> edit;
  const char *path; // null when the manifest passes
};

// Each path is also a record of how the manifest is laid out: list indexes, and type names such as
// `DropShadow` or `Solid` where a value can be one of several types.
TEST(FormatManifestValueCheck, NamesTheFirstNonFiniteValueInWriterOrder) {
  const CheckCase cases[] = {
      {"global light angle", [](Manifest &m) { m.document.global_light.angle = kNanF; },
       "document.global_light.angle"},
      {"negative zero altitude", [](Manifest &m) { m.document.global_light.altitude = -0.0f; },
       nullptr},
      {"largest float and a subnormal",
       [](Manifest &m) {
         // The largest finite float and the smallest positive one. Only NaN and infinities are
         // refused, not extreme sizes.
         m.document.resolution_dpi = 3.4028235e38f;
         m.document.global_light.angle = std::numeric_limits<float>::denorm_min();
       },
       nullptr},
      {"first of two",
       [](Manifest &m) {
         // The angle is spoiled first, but the resolution is named, since it is written earlier.
         // Negative infinity fails as well.
         m.document.global_light.angle = kNanF;
         m.document.resolution_dpi = -kInfF;
       },
       "document.resolution_dpi"},
      {"hue range bound",
       [](Manifest &m) {
         // The last bound of the last range, so a walk that stopped one short would miss it.
         doc::HueSaturation hue;
         hue.ranges[5].bounds[3] = kInfF;
         m.document.layers = {check_layer(adjustment_content(hue))};
       },
       "document.layers[0].content.adjustment.HueSaturation.ranges[5].bounds[3]"},
      {"levels black after the channels",
       [](Manifest &m) {
         doc::Levels levels;
         levels.black.gamma = kNanF;
         m.document.layers = {check_layer(adjustment_content(levels))};
       },
       "document.layers[0].content.adjustment.Levels.black.gamma"},
      {"shadow contour point",
       [](Manifest &m) {
         doc::Shadow shadow;
         doc::CustomContour custom;
         // Five default points are finite, and only the last is then spoiled.
         custom.points.resize(5);
         custom.points[4].output = kNanF;
         shadow.contour = custom;
         LayerM layer = check_layer(format::RasterContentM{});
         layer.effects.items = {doc::DropShadow{shadow}};
         // The same bad layer twice: the check stops at the first and reports index 0.
         m.document.layers = {layer, layer};
       },
       "document.layers[0].effects.items[0].DropShadow.contour.Custom.points[4].output"},
      {"glow paint colour",
       [](Manifest &m) {
         doc::Glow glow;
         glow.paint = doc::Color{color::ColorMode::Rgb, {0, 0, kInfF, 0}, 1};
         LayerM layer = check_layer(format::RasterContentM{});
         // A clean effect comes first, so the index in the path must be 1.
         layer.effects.items = {doc::ColorOverlay{}, doc::OuterGlow{glow}};
         m.document.layers = {layer};
       },
       "document.layers[0].effects.items[1].OuterGlow.paint.Color.c[2]"},
      {"run style inside a group",
       [](Manifest &m) {
         format::TextContentM text;
         text.runs = {doc::TextRun{}, doc::TextRun{}};
         text.runs[1].style.size_pt = kNanF;
         format::GroupContentM group;
         // A clean sibling and a clean first run precede the bad value. The path shows that group
         // children repeat the `content` step of a top-level layer.
         group.children = {check_layer(format::RasterContentM{}), check_layer(text)};
         m.document.layers = {check_layer(group)};
       },
       "document.layers[0].content.children[1].content.runs[1].style.size_pt"},
      {"fill cache fill",
       [](Manifest &m) {
         LayerM layer = check_layer(format::RasterContentM{});
         layer.fill_cache = format::FillCacheM{
             doc::SolidFill{doc::Color{color::ColorMode::Rgb, {0, 0, 0, 0}, kNanF}}, {}};
         m.document.layers = {layer};
       },
       "document.layers[0].fill_cache.fill.Solid.alpha"},
      {"video frame rate",
       [](Manifest &m) {
         LayerM layer = check_layer(format::RasterContentM{});
         // Filled by position; the infinity lands in the field that the path calls `fps`.
         layer.video = format::VideoDataM{{}, std::nullopt, format::VideoBlank{}, kInfF, false};
         m.document.layers = {layer};
       },
       "document.layers[0].video.fps"},
      {"a slice list that is not written is not checked",
       [](Manifest &m) { m.document.slices.groupName = "web"; }, nullptr},
      {"guide position",
       [](Manifest &m) {
         // Two finite positions come first, so the expected index is 2.
         m.document.guides.vertical = {1, 2, std::nan("")};
       },
       "document.guides.vertical[2]"},
      {"a 64-bit length of 1e300 passes",
       [](Manifest &m) {
         // Far beyond the float range, but the origin is held in doubles, where 1e300 is finite.
         m.document.ruler_origin = {1e300, 0};
       },
       nullptr},
  };
  for (const auto &c : cases) {
    // A default manifest must pass the check by itself, otherwise the cases with a null path would
    // fail.
    Manifest manifest;
    c.edit(manifest);
    const auto checked = format::validate_manifest(manifest);
    if (c.path == nullptr) {
      // Google Test evaluates the streamed message only when the expectation fails, so `error()`
      // is not called on a result that holds a value.
      EXPECT_TRUE(checked.has_value()) << c.what << ": " << checked.error().path;
    } else {
      // Must be an ASSERT, because the next line reads `error()`, which is valid only after a
      // failure.
      ASSERT_FALSE(checked.has_value()) << c.what;
      EXPECT_EQ(checked.error().path, c.path) << c.what;
      // The writer must refuse the same manifest and name the same path, so the check cannot pass
      // unnoticed out of the save.
      EXPECT_THAT(format::write_manifest_text(manifest),
                  testing_support::HasErrorText(
                      fmt::format("`{}` is NaN or infinite, which a .velmar manifest cannot hold; "
                                  "reset that value and save again",
                                  c.path)))
          << c.what;
    }
  }
}

} // namespace
