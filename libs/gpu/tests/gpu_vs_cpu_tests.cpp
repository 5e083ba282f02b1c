// The GPU compositor against the CPU compositor: the same documents rendered by both agree
// within 1/255 per channel at 8 bits, and documents the GPU path gives to the CPU name why.
#include "gpu/compositor.hpp"
#include "gpu/plan_blocks.hpp"
#include "gpu_device.hpp"

#include "compose/render_entry.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "doc/mask.hpp"
#include "raster/region.hpp"
#include "vector/live_shape.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>

namespace {

using color::BlendMode;
using color::ColorMode;
using color::SampleFormat;

// The canvas is wider than the 256-texel limit the parameterised test sets and lower than it, so a
// full render needs more than one tile across. Many rectangles below spell out 300 and 200, and
// the gradients divide by these constants, so a change of size has to be carried through the cases
// by hand.
constexpr std::uint32_t kW = 300, kH = 200;

// A layer of smoothly varying colour and coverage over `rect`, transparent elsewhere.
raster::Surface gradient_surface(SampleFormat sample, const geom::IntRect &rect, int seed,
                                 bool vary_alpha) {
  // The last field asks for an alpha channel, which is why four floats are pushed per pixel below.
  // A surface without it, such as the one in deep_ramp_mask, takes one float for grey.
  raster::Surface s = raster::new_surface({ColorMode::Rgb, sample, true});
  std::vector<float> px;
  px.reserve(static_cast<std::size_t>(rect.width() * rect.height()) * 4);
  // Pixels are pushed row by row, left to right, and write_rect_f32 is given them as one flat run
  // for `rect`, so the loop order and the rectangle must stay in step.
  for (std::int32_t y = rect.y0; y < rect.y1; ++y)
    for (std::int32_t x = rect.x0; x < rect.x1; ++x) {
      // The coordinates are those of the document, not of `rect`, so moving a layer's rectangle
      // uncovers another part of the same gradient. With seed 1 at (150, 100), u and v are both
      // 0.5 and the pixel becomes red 0.63, green 0.79, blue 0.91 and, with varying alpha, 0.25 +
      // 0.75 * 0.35 = 0.5125.
      const float u = static_cast<float>(x) / kW, v = static_cast<float>(y) / kH;
      // The wrap at 1 puts a hard jump inside the smooth ramp. For seed 1 red reaches 1 at u =
      // 0.87, so it falls back to about 0 at column 261, and a blend formula meets both ends of
      // its range side by side.
      px.push_back(std::fmod(u + 0.13f * seed, 1.0f));
      px.push_back(std::fmod(v + 0.29f * seed, 1.0f));
      px.push_back(std::fmod(0.5f * u + 0.5f * v + 0.41f * seed, 1.0f));
      // Coverage stays between 0.25 and 1 inside the rectangle, so the layer's border is a visible
      // step down to nothing and no pixel inside drops out of the comparison by being transparent.
      px.push_back(vary_alpha ? 0.25f + 0.75f * std::fmod(u * v + 0.1f * seed, 1.0f) : 1.0f);
    }
  raster::write_rect_f32(s, rect, px);
  return s;
}

// The seed both shifts the gradients and names the layer, so two layers with different seeds have
// different colours where they overlap. The sample format is passed on unchanged, and callers give
// the depth their document uses.
doc::Layer raster_layer(SampleFormat sample, const geom::IntRect &rect, int seed,
                        bool vary_alpha = true) {
  return doc::new_layer("layer " + std::to_string(seed),
                        doc::RasterContent{gradient_surface(sample, rect, seed, vary_alpha)});
}

// Builds a horizontal ramp out of strips 4 px wide: the strip starting at x holds x / 300, so the
// one at 150 holds 0.5. Only rows 20 to 179 are painted; above and below them the mask still
// reveals everything, which gives a horizontal mask edge as well.
doc::Mask ramp_mask() {
  doc::Mask mask = doc::new_mask_reveal_all();
  // 300 divides by 4, so the last strip starts at 296 and ends exactly on the canvas edge. A width
  // that is not a multiple of 4 would make it run past.
  for (std::int32_t x = 0; x < static_cast<std::int32_t>(kW); x += 4) {
    const float v = static_cast<float>(x) / kW;
    // A mask surface has one channel, so the colour is a span of one float pointing at the loop's
    // local.
    raster::fill_rect(mask.surface, {x, 20, x + 4, 180}, {&v, 1});
  }
  // A density other than 1 makes the compositors work the mask's own strength into the ramp,
  // rather than using the stored samples as they are.
  mask.density = 0.8f;
  return mask;
}

// The ramp in a mask surface of 16-bit or float samples (kept as r16f and r32f textures).
doc::Mask deep_ramp_mask(SampleFormat sample) {
  // Starting from the 8-bit mask keeps its density and other settings the same, so the cases
  // differ in the depth of the samples alone.
  doc::Mask mask = ramp_mask();
  const float one = 1;
  // The new surface replaces the painted one, so the ramp has to be drawn again below. It is
  // filled with 1 so that the rows outside the ramp go on revealing the layer; a surface filled
  // with 0 would hide them.
  mask.surface = raster::new_surface_filled({ColorMode::Grayscale, sample, false}, {&one, 1});
  for (std::int32_t x = 0; x < static_cast<std::int32_t>(kW); x += 4) {
    const float v = static_cast<float>(x) / kW;
    raster::fill_rect(mask.surface, {x, 20, x + 4, 180}, {&v, 1});
  }
  return mask;
}

// The base layer stops at column 280, so the rightmost 20 columns stay empty. A layer drawn across
// the full width is thus blended both onto pixels and onto a transparent backdrop within one
// document.
doc::Document base_document(SampleFormat sample = SampleFormat::U8) {
  doc::Document d = doc::new_document("gpu", kW, kH, ColorMode::Rgb, sample);
  d.layers.push_back(raster_layer(sample, {0, 0, 280, 200}, 0));
  return d;
}

// Takes the adjustment by value and moves it into the layer, so a caller that still needs its own
// copy simply passes an lvalue.
doc::Layer adjustment_layer(doc::Adjustment adjustment) {
  return doc::new_layer("adjustment", doc::AdjustmentContent{std::move(adjustment)});
}

// Holds a recipe rather than a document: the lists are made when the tests are registered, and
// `build` runs only inside the test that needs it. The closures outlive the functions that make
// them, so they must capture by value.
struct GpuCase {
  std::string name;
  std::function<doc::Document()> build;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GpuCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const GpuCase &c, std::ostream *os) { *os << c.name; }

// Largest difference of two renderings in 8-bit steps: alpha, and colour where either shows.
int max_difference(const compose::RgbaImage &a, const compose::RgbaImage &b, std::string &where) {
  int worst = 0;
  // The index runs over the first image and is used on both, so the two must cover the same
  // rectangle. The first argument is labelled gpu and the second cpu in the message, so the order
  // of the arguments matters too.
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const auto &p = a.pixels[i];
    const auto &q = b.pixels[i];
    // Values are clamped before rounding, so 1.2 and 1.0 both give 255 and float results beyond
    // the displayable range count as equal. A half rounds up: 0.5 * 255 = 127.5 gives 128.
    auto q8 = [](float v) {
      return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    // Alpha is compared on its own first, so a pixel covered in one image and empty in the other
    // is caught even when its colour is black.
    int d = std::abs(q8(p[3]) - q8(q[3]));
    // Colour is weighed by coverage, because the colour of a faint pixel hardly shows. At alpha
    // 0.5, reds of 0.50 and 0.51 give 64 and 65, one step apart, where the bare values would give
    // 128 and 130. Where both alphas round to 0 the colour is ignored, since it has no visible
    // meaning.
    if (q8(p[3]) > 0 || q8(q[3]) > 0)
      for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(q8(p[c] * p[3]) - q8(q[c] * q[3])));
    // The strict comparison keeps the first of several equally bad pixels and formats text only
    // when the worst value rises. When the images agree exactly, `where` is left as the caller
    // passed it.
    if (d > worst) {
      worst = d;
      where =
          fmt::format("pixel {} ({}, {}): gpu ({}, {}, {}, {}) cpu ({}, {}, {}, {})", i,
                      i % a.width(), i / a.width(), p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3]);
    }
  }
  return worst;
}

// GoogleTest accepts only letters, digits and underscores in parameter names and wants them unique
// within one instantiation, so two names must not become the same once their other characters are
// replaced. The cast is needed because std::isalnum is undefined for negative char values.
std::string case_name(const testing::TestParamInfo<GpuCase> &param) {
  std::string n = param.param.name;
  std::ranges::replace_if(
      n, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return n;
}

// The fixture has no state. The suites instantiated below differ only in their list of cases, so a
// new document is covered by adding it to one of the builder functions, with no new test body.
class GpuAgainstCpu : public testing::TestWithParam<GpuCase> {};

// Renders one document by both paths and compares them. The checks are ordered so that each later
// one can rely on those before: a device, a compositor, an image, equal rectangles, and only then
// the pixels.
TEST_P(GpuAgainstCpu, AgreesWithinOneStepAtEightBits) {
  // This macro declares `backend` as a reference and can return from the function on failure or
  // skip. It therefore belongs at the top of a test body that returns void, not in a nested block
  // or a helper with a result.
  GPU_TEST_DEVICE(backend);
  // The back end is shared by the whole binary but the compositor is made anew here, so what one
  // compositor keeps does not reach the next case. The result wraps a pointer, hence the double
  // dereference further down.
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor) << compositor.error().text;
  // Small tiles, so the documents cross tile and chunk edges.
  (*compositor)->set_max_texture_size(256);
  const doc::Document d = GetParam().build();
  const geom::IntRect region{0, 0, static_cast<std::int32_t>(kW), static_cast<std::int32_t>(kH)};
  auto gpu_image = gpu::render_document_gpu(**compositor, backend, d, region);
  ASSERT_TRUE(gpu_image) << gpu_image.error().text;
  // The CPU rendering is the reference. It is made from the same const document, so a difference
  // cannot come from building the document twice.
  const compose::RgbaImage cpu_image = compose::render_document(d, region);
  // max_difference indexes both images by one counter, so unequal rectangles have to stop the test
  // here.
  ASSERT_EQ(gpu_image->rect, cpu_image.rect);
  // Two empty images would agree perfectly. This makes sure the document draws something before
  // the agreement counts.
  ASSERT_TRUE(
      std::ranges::any_of(cpu_image.pixels, [](const compose::Pixel &p) { return p[3] > 0; }));
  std::string where;
  EXPECT_LE(max_difference(*gpu_image, cpu_image, where), 1) << where;
}

// Gives each listed mode two documents, one that lowers the layer's opacity and one that lowers
// its fill opacity. They are separate settings, so an error in handling one cannot be hidden by
// the other.
std::vector<GpuCase> blend_mode_cases() {
  std::vector<GpuCase> cases;
  // The loop starts at 1, so the mode with value 0 gets no case here, and it ends at the library's
  // own count, so a mode added to the enumeration is picked up without touching this list.
  for (int m = 1; m < color::kBlendModeCount; ++m) {
    const auto mode = static_cast<BlendMode>(m);
    cases.push_back({std::string("mode_") + std::string(color::blend_mode_name(mode)), [mode] {
                       doc::Document d = base_document();
                       // The layer is offset from the base on purpose: columns below 20 show the
                       // base alone, columns 20 to 279 show the blend, and columns 280 to 299 show
                       // this layer over nothing.
                       doc::Layer top = raster_layer(SampleFormat::U8, {20, 10, 300, 190}, 1);
                       top.blend = mode;
                       top.opacity = 0.85f;
                       d.layers.push_back(std::move(top));
                       return d;
                     }});
    cases.push_back({std::string("fill_") + std::string(color::blend_mode_name(mode)), [mode] {
                       doc::Document d = base_document();
                       doc::Layer top = raster_layer(SampleFormat::U8, {20, 10, 300, 190}, 2);
                       top.blend = mode;
                       top.fill_opacity = 0.5f;
                       d.layers.push_back(std::move(top));
                       return d;
                     }});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BlendModes, GpuAgainstCpu, testing::ValuesIn(blend_mode_cases()),
                         case_name);

// These cases are used twice, by the suite below and by the half-float test near the end of the
// file, so a case added here has to hold for both accumulator formats.
std::vector<GpuCase> structure_cases() {
  std::vector<GpuCase> cases;
  cases.push_back({"mask", [] {
                     doc::Document d = base_document();
                     doc::Layer top = raster_layer(SampleFormat::U8, {0, 0, 300, 200}, 3);
                     top.mask = ramp_mask();
                     d.layers.push_back(std::move(top));
                     return d;
                   }});
  for (SampleFormat sample : {SampleFormat::U16, SampleFormat::F32})
    cases.push_back({sample == SampleFormat::U16 ? "mask_16" : "mask_32", [sample] {
                       // Document, layer and mask all use the same depth, so the deep samples are
                       // not mixed with 8-bit ones on the way.
                       doc::Document d = base_document(sample);
                       doc::Layer top = raster_layer(sample, {0, 0, 300, 200}, 3);
                       top.mask = deep_ramp_mask(sample);
                       d.layers.push_back(std::move(top));
                       return d;
                     }});
  cases.push_back({"disabled_mask", [] {
                     doc::Document d = base_document();
                     doc::Layer top = raster_layer(SampleFormat::U8, {0, 0, 300, 200}, 3);
                     top.mask = ramp_mask();
                     // The mask stays attached with its ramp and density and is only switched off.
                     // If one compositor tested for the presence of a mask and not for this flag,
                     // the ramp would show up as a difference.
                     top.mask->enabled = false;
                     d.layers.push_back(std::move(top));
                     return d;
                   }});
  cases.push_back({"small_layer_over_its_bounds", [] {
                     doc::Document d = base_document();
                     // The layer covers just 50 by 40 pixels of the canvas. Everything outside it
                     // has to come through as the untouched backdrop, including in tiles the layer
                     // does not reach.
                     doc::Layer top = raster_layer(SampleFormat::U8, {40, 30, 90, 70}, 4);
                     top.blend = BlendMode::Screen;
                     d.layers.push_back(std::move(top));
                     return d;
                   }});
  cases.push_back({"clipping", [] {
                     doc::Document d = base_document();
                     // This layer is the clipping base. The two clipped layers after it both
                     // attach to it, since clipped layers belong to the nearest unclipped layer
                     // beneath them, so their order in the list is part of the case.
                     d.layers.push_back(raster_layer(SampleFormat::U8, {30, 30, 250, 170}, 5));
                     // It covers the whole canvas, so its visible outline comes entirely from the
                     // base. The second clipped layer covers a part only and has its own opacity,
                     // which exercises a run of clipped layers rather than a single one.
                     doc::Layer a = raster_layer(SampleFormat::U8, {0, 0, 300, 200}, 6);
                     a.clipped = true;
                     a.blend = BlendMode::Multiply;
                     doc::Layer b = raster_layer(SampleFormat::U8, {100, 0, 300, 120}, 7);
                     b.clipped = true;
                     b.opacity = 0.6f;
                     d.layers.push_back(std::move(a));
                     d.layers.push_back(std::move(b));
                     return d;
                   }});
  // Returns a builder, not a document. The inner lambda copies the four arguments because they are
  // gone by the time the test calls it.
  auto group = [](BlendMode mode, float opacity, bool masked, bool clip_above) {
    return [=] {
      doc::Document d = base_document();
      doc::GroupContent content;
      content.children.push_back(raster_layer(SampleFormat::U8, {10, 10, 200, 150}, 8));
      doc::Layer inner = raster_layer(SampleFormat::U8, {100, 50, 290, 190}, 9);
      // The Overlay child is what tells the two kinds of group apart: in a pass-through group it
      // blends with the layers beneath the group, in an isolated one only with its sibling. The
      // children overlap in columns 100 to 199 and rows 50 to 149.
      inner.blend = BlendMode::Overlay;
      content.children.push_back(std::move(inner));
      doc::Layer g = doc::new_layer("group", std::move(content));
      g.blend = mode;
      g.opacity = opacity;
      if (masked)
        g.mask = ramp_mask();
      d.layers.push_back(std::move(g));
      // The clipped layer makes the group itself a clipping base, so its combined coverage is
      // needed and not only its colour.
      if (clip_above) {
        doc::Layer c = raster_layer(SampleFormat::U8, {0, 60, 300, 140}, 10);
        c.clipped = true;
        c.blend = BlendMode::Difference;
        d.layers.push_back(std::move(c));
      }
      return d;
    };
  };
  // The arguments are mode, opacity, masked and clipped layer above. Opacity or a mask on a
  // pass-through group is the harder case, because the children have already been blended straight
  // into the backdrop.
  cases.push_back({"pass_through_group", group(BlendMode::PassThrough, 1, false, false)});
  cases.push_back({"pass_through_group_half", group(BlendMode::PassThrough, 0.5f, true, false)});
  cases.push_back({"pass_through_group_clipped", group(BlendMode::PassThrough, 1, false, true)});
  cases.push_back({"isolated_group", group(BlendMode::Normal, 0.7f, true, false)});
  cases.push_back({"multiply_group_clipped", group(BlendMode::Multiply, 1, false, true)});
  cases.push_back({"excluded_blue", [] {
                     doc::Document d = base_document();
                     doc::Layer top = raster_layer(SampleFormat::U8, {0, 0, 300, 200}, 11);
                     // The value is a set of bits, one per channel: 4 is bit 2, the third of red,
                     // green and blue.
                     top.excluded_channels = 4;
                     d.layers.push_back(std::move(top));
                     return d;
                   }});
  cases.push_back({"blend_if", [] {
                     doc::Document d = base_document();
                     doc::Layer top = raster_layer(SampleFormat::U8, {0, 0, 300, 200}, 12);
                     doc::BlendIfChannel grey;
                     // Only the black end of this layer's range and the white end of the
                     // underlying range are moved; the other ends keep their defaults. The result
                     // thus depends on the greys of both the layer and the backdrop.
                     grey.this_layer.black = {30, 90};
                     grey.underlying.white = {180, 240};
                     top.blend_if.ranges.push_back(grey);
                     d.layers.push_back(std::move(top));
                     return d;
                   }});
  cases.push_back({"solid_fill_layer", [] {
                     doc::Document d = base_document();
                     // A fill layer has no pixels of its own, so it also covers the columns the
                     // base leaves empty, and only the mask shapes it. The fourth colour component
                     // is not used in RGB and stays 0.
                     doc::Layer fill = doc::new_layer(
                         "fill", doc::FillContent{doc::SolidFill{
                                     {ColorMode::Rgb, {0.2f, 0.6f, 0.9f, 0}, 0.7f}}});
                     fill.blend = BlendMode::Color;
                     fill.mask = ramp_mask();
                     d.layers.push_back(std::move(fill));
                     return d;
                   }});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Structure, GpuAgainstCpu, testing::ValuesIn(structure_cases()), case_name);

// Collects the adjustments first and then crosses them with three sample depths: 22 kinds give 66
// documents. A new kind needs only one more entry in `kinds`, under a name that is not yet taken.
std::vector<GpuCase> adjustment_cases() {
  std::vector<std::pair<std::string, doc::Adjustment>> kinds;
  kinds.emplace_back("invert", doc::Invert{});
  kinds.emplace_back("threshold", doc::Threshold{0.45f});
  kinds.emplace_back("posterize", doc::Posterize{5});
  kinds.emplace_back("brightness_contrast", doc::BrightnessContrast{20, 30, false});
  kinds.emplace_back("brightness_contrast_legacy", doc::BrightnessContrast{20, 30, true});
  doc::Levels levels;
  // The master setting and one channel's setting are both changed, so the two have to be combined
  // in the same way by both compositors.
  levels.master = {0.1f, 0.9f, 1.3f, 0.05f, 0.95f};
  levels.per_channel[1] = {0.0f, 0.8f, 0.8f, 0.0f, 1.0f};
  kinds.emplace_back("levels", levels);
  doc::Curves curves;
  curves.master = {{0, 0}, {0.3f, 0.4f}, {1, 1}};
  kinds.emplace_back("curves", curves);
  kinds.emplace_back("exposure", doc::Exposure{0.7f, 0.02f, 1.2f});
  doc::HueSaturation hue;
  hue.hue = 30;
  hue.saturation = 25;
  hue.lightness = -10;
  kinds.emplace_back("hue_saturation", hue);
  // Copies the master shift set above and adds one colour range to it, so the two act together on
  // the hues in that range.
  doc::HueSaturation ranged = hue;
  ranged.ranges[2].hue = 40;
  ranged.ranges[2].saturation = -30;
  kinds.emplace_back("hue_saturation_ranges", ranged);
  // Starts from defaults instead of copying `hue`, so that lightness keeps its default and only
  // the colorize settings differ.
  doc::HueSaturation colorize;
  colorize.colorize = true;
  colorize.hue = 200;
  colorize.saturation = 50;
  kinds.emplace_back("hue_saturation_colorize", colorize);
  doc::ColorBalance balance;
  balance.midtones = {30, -20, 10};
  kinds.emplace_back("color_balance", balance);
  doc::BlackWhite bw;
  // The entry stores a copy of `bw` as it is now. Setting the tint on the next line therefore
  // affects only the second entry, and swapping the two lines would test the tint twice.
  kinds.emplace_back("black_white", bw);
  bw.tint = doc::kBlackWhiteDefaultTint;
  kinds.emplace_back("black_white_tint", bw);
  kinds.emplace_back("photo_filter", doc::PhotoFilter{});
  doc::ChannelMixer mixer;
  mixer.matrix[0] = {0.8f, 0.3f, -0.1f, 0.05f};
  kinds.emplace_back("channel_mixer", mixer);
  doc::GradientMap map;
  map.stops = {{0, {0.1f, 0.0f, 0.4f}}, {0.6f, {0.9f, 0.5f, 0.1f}}, {1, {1, 1, 0.8f}}};
  kinds.emplace_back("gradient_map", map);
  doc::SelectiveColor selective;
  selective.adjustments[0] = {20, -10, 5, 0};
  selective.adjustments[7] = {-5, 10, 0, 10};
  kinds.emplace_back("selective_color", selective);
  kinds.emplace_back("vibrance", doc::Vibrance{40, 10});
  kinds.emplace_back("vibrance_negative", doc::Vibrance{-60, 0});
  // The same table is looked up with both interpolation methods, and the flag is also what keeps
  // the two names apart.
  for (bool tetrahedral : {false, true}) {
    doc::ColorLookup lookup;
    lookup.size = 5;
    auto table = std::make_shared<std::vector<float>>();
    // Red runs fastest and blue slowest, so an entry's place is b * 25 + g * 5 + r, and the table
    // holds 125 entries or 375 floats. For r = 2, g = 1, b = 4 that is entry 107 with the colour
    // 0.707, 0.2, 0. Changing the nesting would swap the axes.
    for (int b = 0; b < 5; ++b)
      for (int g = 0; g < 5; ++g)
        for (int r = 0; r < 5; ++r)
          table->insert(table->end(), {std::sqrt(r / 4.0f), g / 4.0f * 0.8f, 1 - b / 4.0f});
    // The table is held by a shared pointer, so copying the adjustment into the three depth cases
    // does not copy the floats.
    lookup.lut = table;
    lookup.tetrahedral = tetrahedral;
    kinds.emplace_back(tetrahedral ? "color_lookup_tetrahedral" : "color_lookup", lookup);
  }
  std::vector<GpuCase> cases;
  for (auto &[name, adjustment] : kinds)
    for (SampleFormat sample : {SampleFormat::U8, SampleFormat::U16, SampleFormat::F32}) {
      // The depth is part of the name because the three cases of one adjustment would otherwise
      // share it.
      const char *depth = sample == SampleFormat::U8    ? "8"
                          : sample == SampleFormat::U16 ? "16"
                                                        : "32";
      // The adjustment is captured by value, as `kinds` is destroyed when this function returns.
      cases.push_back({name + "_" + depth, [adjustment, sample] {
                         doc::Document d = base_document(sample);
                         doc::Layer adj = adjustment_layer(adjustment);
                         // Partial opacity and the ramp mask mix the adjusted colour with the
                         // original in varying amounts, so the blend back is tested along with the
                         // adjustment.
                         adj.opacity = 0.9f;
                         adj.mask = ramp_mask();
                         d.layers.push_back(std::move(adj));
                         return d;
                       }});
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Adjustments, GpuAgainstCpu, testing::ValuesIn(adjustment_cases()),
                         case_name);

// Six blend modes at two depths give twelve documents. LinearDodge adds the two colours and Divide
// divides them, so both can leave the range 0 to 1 before the comparison clamps the result.
std::vector<GpuCase> depth_cases() {
  std::vector<GpuCase> cases;
  for (SampleFormat sample : {SampleFormat::U16, SampleFormat::F32})
    for (BlendMode mode : {BlendMode::Normal, BlendMode::Multiply, BlendMode::LinearDodge,
                           BlendMode::SoftLight, BlendMode::Hue, BlendMode::Divide}) {
      const char *depth = sample == SampleFormat::U16 ? "16" : "32";
      cases.push_back({std::string(color::blend_mode_name(mode)) + "_" + depth, [sample, mode] {
                         doc::Document d = base_document(sample);
                         doc::Layer top = raster_layer(sample, {20, 10, 300, 190}, 13);
                         top.blend = mode;
                         top.opacity = 0.8f;
                         top.mask = ramp_mask();
                         d.layers.push_back(std::move(top));
                         return d;
                       }});
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Depths, GpuAgainstCpu, testing::ValuesIn(depth_cases()), case_name);

// Only the document takes the given mode. The layer comes from raster_layer and is RGB, so the
// compositors also have to cope with a layer whose mode is not the document's.
doc::Document mode_document(ColorMode mode, SampleFormat sample = SampleFormat::U8) {
  doc::Document d = doc::new_document("gpu", kW, kH, mode, sample);
  d.layers.push_back(raster_layer(sample, {0, 0, 280, 200}, 0));
  return d;
}

// Gathers what does not fit the other lists: other colour modes, dissolve, type and shape layers,
// vector masks, artboards, and gradient and pattern fills.
std::vector<GpuCase> document_cases() {
  std::vector<GpuCase> cases;
  for (auto [name, mode] : {std::pair{"grayscale", ColorMode::Grayscale},
                            std::pair{"lab", ColorMode::Lab}, std::pair{"cmyk", ColorMode::Cmyk}})
    for (BlendMode blend : {BlendMode::Normal, BlendMode::Multiply, BlendMode::Screen})
      cases.push_back(
          {std::string(name) + "_" + std::string(color::blend_mode_name(blend)), [mode, blend] {
             doc::Document d = mode_document(mode);
             doc::Layer top = raster_layer(SampleFormat::U8, {20, 10, 300, 190}, 14);
             top.blend = blend;
             top.opacity = 0.75f;
             d.layers.push_back(std::move(top));
             return d;
           }});
  cases.push_back({"grayscale_adjustment", [] {
                     doc::Document d = mode_document(ColorMode::Grayscale);
                     // Three levels make hard steps out of the smooth ramp, so a small error in
                     // the grey near a threshold becomes a large difference in the result.
                     d.layers.push_back(adjustment_layer(doc::Posterize{3}));
                     return d;
                   }});
  cases.push_back({"dissolve", [] {
                     doc::Document d = base_document();
                     doc::Layer top = raster_layer(SampleFormat::U8, {0, 0, 300, 200}, 15);
                     // Dissolve shows or drops whole pixels according to their coverage, so both
                     // compositors must choose exactly the same ones. A single pixel chosen
                     // differently would be off by far more than one step.
                     top.blend = BlendMode::Dissolve;
                     top.opacity = 0.6f;
                     d.layers.push_back(std::move(top));
                     return d;
                   }});
  cases.push_back({"type_layer_text_gamma", [] {
                     doc::Document d = base_document();
                     doc::TextContent text;
                     // Only the stored rendering is filled in, with a gradient in place of glyphs,
                     // so the case does not depend on an installed font.
                     text.cache = gradient_surface(SampleFormat::U8, {30, 40, 260, 120}, 16, true);
                     doc::Layer type = doc::new_layer("type", std::move(text));
                     d.layers.push_back(std::move(type));
                     return d;
                   }});
  cases.push_back({"vector_mask", [] {
                     doc::Document d = base_document();
                     doc::Layer top = raster_layer(SampleFormat::U8, {0, 0, 300, 200}, 17);
                     // The path runs from (40.5, 30.25) to (190.5, 130.25), so its edges cut
                     // through pixels: half of column 40, three quarters of row 30 and a quarter
                     // of row 130 are covered. The raster mask set below has to be combined with
                     // these soft edges.
                     top.vector_mask =
                         doc::VectorMask{vector::plain_rect_path(40.5, 30.25, 150, 100)};
                     top.mask = ramp_mask();
                     d.layers.push_back(std::move(top));
                     return d;
                   }});
  cases.push_back({"artboard", [] {
                     doc::Document d = base_document();
                     doc::GroupContent board;
                     // The child covers the whole canvas and so reaches past the board's rectangle
                     // on all four sides.
                     board.children.push_back(raster_layer(SampleFormat::U8, {0, 0, 300, 200}, 18));
                     board.artboard = doc::Artboard{{50, 40, 250, 160}, doc::ArtboardWhite{}, {}};
                     d.layers.push_back(doc::new_layer("board", std::move(board)));
                     return d;
                   }});
  for (bool clipped_above : {false, true})
    cases.push_back(
        {clipped_above ? "stroked_shape_clipped" : "stroked_shape", [clipped_above] {
           doc::Document d = base_document();
           doc::ShapeContent shape;
           // The path spans 60 to 210 by 40 to 130. Half of the 6 px stroke lies outside it, which
           // is why the stored rendering below covers 57 to 213 by 37 to 133. That rendering is a
           // gradient and not the fill and stroke colours, so drawing from the path instead would
           // show at once.
           shape.path = vector::plain_rect_path(60, 40, 150, 90);
           shape.fill = doc::SolidFill{{ColorMode::Rgb, {0.9f, 0.7f, 0.1f, 0}, 1}};
           doc::ShapeStroke stroke;
           stroke.width = 6;
           stroke.paint = doc::SolidFill{{ColorMode::Rgb, {0.1f, 0.2f, 0.8f, 0}, 1}};
           shape.stroke = stroke;
           // Shapes carry their rendering, as the engine stores it.
           shape.cache = gradient_surface(SampleFormat::U8, {57, 37, 213, 133}, 21, false);
           d.layers.push_back(doc::new_layer("shape", std::move(shape)));
           if (clipped_above) {
             doc::Layer c = raster_layer(SampleFormat::U8, {0, 0, 300, 200}, 20);
             c.clipped = true;
             d.layers.push_back(std::move(c));
           }
           return d;
         }});
  // Five styles, each with and without dithering. Dithering adds a pattern of small offsets, so
  // both compositors need the same pattern and not just a similar one.
  for (auto [style_name, style] : {std::pair{"linear", doc::GradientStyle::Linear},
                                   std::pair{"radial", doc::GradientStyle::Radial},
                                   std::pair{"angle", doc::GradientStyle::Angle},
                                   std::pair{"reflected", doc::GradientStyle::Reflected},
                                   std::pair{"diamond", doc::GradientStyle::Diamond}})
    for (bool dither : {false, true})
      cases.push_back(
          {std::string("gradient_fill_") + style_name + (dither ? "_dither" : ""), [style, dither] {
             doc::Document d = base_document();
             doc::GradientFill g;
             g.stops = {{0, {ColorMode::Rgb, {0.9f, 0.1f, 0.2f, 0}, 1}},
                        {0.4f, {ColorMode::Rgb, {0.1f, 0.8f, 0.3f, 0}, 0.8f}},
                        {1, {ColorMode::Rgb, {0.2f, 0.3f, 1.0f, 0}, 1}}};
             // A midpoint belongs to the gap between two colour stops, so three stops take two of
             // them. The opacity stops form a separate list with positions of their own and need
             // not line up with the colours.
             g.midpoints = {0.3f, 0.5f};
             g.opacity_stops = {{0, 1}, {0.7f, 0.4f}, {1, 0.9f}};
             g.style = style;
             // Angle, scale and offset are all moved off their neutral values, so that a wrong
             // order of these steps in the mapping would move the gradient.
             g.angle = 30;
             g.scale = 0.8f;
             g.offset = {0.1f, -0.05f};
             g.dither = dither;
             doc::Layer fill = doc::new_layer("gradient", doc::FillContent{g});
             fill.opacity = 0.9f;
             fill.blend = BlendMode::Multiply;
             d.layers.push_back(std::move(fill));
             return d;
           }});
  // The first case is the plain mapping; the second links the pattern to the layer, rotates it by
  // 25 degrees and scales it to 1.7, so samples fall between the pattern's pixels.
  for (auto [name, link, angle, scale] : {std::tuple{"pattern_fill", false, 0.0f, 1.0f},
                                          std::tuple{"pattern_fill_rotated", true, 25.0f, 1.7f}})
    cases.push_back(
        {name, [link, angle, scale] {
           doc::Document d = base_document();
           doc::Pattern pattern;
           pattern.id = "p1";
           pattern.name = "checks";
           pattern.width = 12;
           pattern.height = 9;
           pattern.surface = raster::new_surface({ColorMode::Rgb, SampleFormat::U8, true});
           std::vector<float> px;
           // Red and green rise across the tile, blue alternates like a chessboard and coverage
           // drops to 0.5 where x * y is a multiple of 3. Pixel (1, 1) is 0.09, 0.125, 0.2 with
           // coverage 1. Since no two columns or rows are alike, a shift or a flip of the tile is
           // visible.
           for (int y = 0; y < 9; ++y)
             for (int x = 0; x < 12; ++x)
               px.insert(px.end(), {x / 11.0f, y / 8.0f, (x + y) % 2 ? 1.0f : 0.2f,
                                    (x * y) % 3 ? 1.0f : 0.5f});
           raster::write_rect_f32(pattern.surface, {0, 0, 12, 9}, px);
           d.patterns.push_back(std::move(pattern));
           doc::PatternFill fill;
           // Identifier and name repeat those of the pattern added to the document above and must
           // be changed together with them.
           fill.id = "p1";
           fill.name = "checks";
           fill.angle = angle;
           fill.scale = scale;
           fill.link = link;
           fill.phase = {3.5f, -2};
           doc::Layer layer = doc::new_layer("pattern", doc::FillContent{fill});
           layer.blend = BlendMode::Overlay;
           layer.mask = ramp_mask();
           d.layers.push_back(std::move(layer));
           return d;
         }});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Documents, GpuAgainstCpu, testing::ValuesIn(document_cases()), case_name);

// Returns the concrete overlay type, which converts to doc::Effect where it is put into a list of
// effects.
doc::ColorOverlay colour_overlay(float r, float g, float b, BlendMode mode, float opacity) {
  doc::ColorOverlay overlay;
  overlay.color = color::Color{ColorMode::Rgb, {r, g, b, 0}, 1.0f};
  overlay.common.blend = mode;
  overlay.common.opacity = opacity;
  return overlay;
}

doc::GradientOverlay gradient_overlay(doc::GradientStyle style, float angle, bool reverse,
                                      BlendMode mode, float opacity) {
  doc::GradientOverlay overlay;
  // The colour stops start at 0.1 and end at 0.95, so the stretches before the first and after the
  // last stop are sampled too. Opacity falls from 1 to 0.4 along the whole length.
  overlay.gradient.stops = {{0.1f, color::Color{ColorMode::Rgb, {0.9f, 0.1f, 0.2f, 0}, 1.0f}},
                            {0.6f, color::Color{ColorMode::Rgb, {0.1f, 0.8f, 0.3f, 0}, 1.0f}},
                            {0.95f, color::Color{ColorMode::Rgb, {0.2f, 0.3f, 1.0f, 0}, 1.0f}}};
  overlay.gradient.opacity_stops = {{0.0f, 1.0f}, {1.0f, 0.4f}};
  overlay.gradient.style = style;
  overlay.gradient.angle = angle;
  overlay.gradient.reverse = reverse;
  overlay.gradient.offset = {0.1f, -0.05f};
  overlay.common.blend = mode;
  overlay.common.opacity = opacity;
  return overlay;
}

// A 12 x 9 tile of varying colour and coverage, named "tiles".
doc::Pattern tiles_pattern() {
  doc::Pattern pattern{"t1", "tiles", 12, 9,
                       raster::new_surface({ColorMode::Rgb, SampleFormat::U8, true})};
  std::vector<float> px;
  // Coverage drops to 0.4 where x + 2y is a multiple of 3. Pixel (1, 1) is 0.09, 0.875, 0.1 with
  // coverage 0.4, so neighbouring pixels differ strongly and an offset of one pixel would show.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      px.insert(px.end(), {x / 11.0f, 1 - y / 8.0f, (x + y) % 2 ? 0.9f : 0.1f,
                           (x + 2 * y) % 3 ? 1.0f : 0.4f});
  raster::write_rect_f32(pattern.surface, {0, 0, 12, 9}, px);
  return pattern;
}

// The overlay carries the pattern's name and sets no identifier, so the default matches
// tiles_pattern and another name finds nothing in a document that holds only that pattern.
doc::PatternOverlay pattern_overlay(bool link, float angle, float scale, BlendMode mode,
                                    float opacity, std::string name = "tiles") {
  doc::PatternOverlay overlay;
  overlay.name = std::move(name);
  overlay.link = link;
  overlay.angle = angle;
  overlay.scale = scale;
  overlay.phase = {2.5f, -4};
  overlay.common.blend = mode;
  overlay.common.opacity = opacity;
  return overlay;
}

// Colour, gradient and pattern overlays through the effect chain: the layer's fill and opacity, its
// own blend mode (blended onto the backdrop before the overlay when it is not a normal one),
// overlay modes and opacities, overlays stacked, every gradient style, a mask, a clipped layer, 16
// bits.
std::vector<GpuCase> effect_cases() {
  // The rows are filled in by position, so the order of the members matters. The last three have
  // defaults, which lets most rows leave them out; a row that sets the depth must also spell out
  // the two flags before it.
  struct Row {
    const char *name;
    BlendMode layer_mode;
    float opacity, fill;
    std::vector<doc::Effect> overlays;
    bool masked = false, clipped = false;
    SampleFormat sample = SampleFormat::U8;
  };
  // The last row asks for a pattern that the document does not hold, followed by a colour overlay:
  // both compositors must agree on what the missing one leaves behind and still go on to the next.
  const std::vector<Row> rows = {
      {"overlay_normal",
       BlendMode::Normal,
       1,
       1,
       {colour_overlay(0.9f, 0.2f, 0.1f, BlendMode::Normal, 1)}},
      {"overlay_half_opacity_fill",
       BlendMode::Normal,
       0.7f,
       0.4f,
       {colour_overlay(0.1f, 0.6f, 0.9f, BlendMode::Normal, 0.6f)}},
      {"overlay_multiply_on_screen_layer",
       BlendMode::Screen,
       0.8f,
       0.9f,
       {colour_overlay(0.3f, 0.8f, 0.2f, BlendMode::Multiply, 0.75f)}},
      {"overlay_on_multiply_layer",
       BlendMode::Multiply,
       1,
       0.5f,
       {colour_overlay(0.95f, 0.9f, 0.1f, BlendMode::Overlay, 0.9f)}},
      {"two_overlays",
       BlendMode::Normal,
       0.9f,
       1,
       {colour_overlay(1, 0, 0, BlendMode::Normal, 0.5f),
        colour_overlay(0, 0, 1, BlendMode::Color, 0.8f)}},
      {"overlay_masked",
       BlendMode::Normal,
       1,
       1,
       {colour_overlay(0.2f, 0.2f, 0.7f, BlendMode::HardLight, 0.8f)},
       true},
      {"overlay_with_clipped_layer",
       BlendMode::Normal,
       0.9f,
       1,
       {colour_overlay(0.5f, 0.1f, 0.6f, BlendMode::SoftLight, 0.7f)},
       false,
       true},
      {"overlay_16_bit",
       BlendMode::Darken,
       0.85f,
       0.8f,
       {colour_overlay(0.4f, 0.7f, 0.3f, BlendMode::Normal, 0.65f)},
       false,
       false,
       SampleFormat::U16},
      {"gradient_overlay_linear",
       BlendMode::Normal,
       0.9f,
       0.8f,
       {gradient_overlay(doc::GradientStyle::Linear, 30, false, BlendMode::Normal, 0.9f)}},
      {"gradient_overlay_radial_under_colour",
       BlendMode::Normal,
       1,
       1,
       {colour_overlay(0.9f, 0.9f, 0.2f, BlendMode::Multiply, 0.5f),
        gradient_overlay(doc::GradientStyle::Radial, 0, true, BlendMode::Screen, 1)}},
      {"gradient_overlay_angle_on_overlay_layer",
       BlendMode::Overlay,
       0.8f,
       1,
       {gradient_overlay(doc::GradientStyle::Angle, 75, false, BlendMode::Normal, 0.7f)}},
      {"gradient_overlay_reflected_diamond",
       BlendMode::Normal,
       1,
       0.6f,
       {gradient_overlay(doc::GradientStyle::Reflected, -40, false, BlendMode::Normal, 1),
        gradient_overlay(doc::GradientStyle::Diamond, 10, false, BlendMode::Difference, 0.5f)}},
      {"pattern_overlay_linked",
       BlendMode::Normal,
       0.9f,
       0.8f,
       {pattern_overlay(true, 0, 1, BlendMode::Normal, 0.85f)}},
      {"pattern_overlay_rotated_scaled",
       BlendMode::Multiply,
       1,
       1,
       {pattern_overlay(false, 35, 1.6f, BlendMode::Screen, 1)}},
      {"pattern_overlay_under_gradient_and_colour",
       BlendMode::Normal,
       1,
       1,
       {colour_overlay(0.2f, 0.4f, 0.9f, BlendMode::Color, 0.4f),
        gradient_overlay(doc::GradientStyle::Linear, 90, false, BlendMode::Multiply, 0.6f),
        pattern_overlay(true, -20, 0.7f, BlendMode::Normal, 1)}},
      {"pattern_overlay_missing_pattern",
       BlendMode::Normal,
       1,
       1,
       {pattern_overlay(true, 0, 1, BlendMode::Normal, 1, "absent"),
        colour_overlay(0.6f, 0.3f, 0.1f, BlendMode::Normal, 0.5f)}},
  };
  // The three cases written out here need a layer the table cannot describe: a solid fill, a
  // clipped layer with overlays of its own, and a dissolve layer.
  std::vector<GpuCase> cases = {
      {"overlay_on_solid_fill_layer",
       [] {
         doc::Document d = base_document();
         doc::Layer fill =
             doc::new_layer("fill", doc::FillContent{doc::SolidFill{color::Color{
                                        ColorMode::Rgb, {0.3f, 0.5f, 0.7f, 0}, 0.8f}}});
         fill.mask = ramp_mask();
         fill.opacity = 0.9f;
         fill.effects.items.push_back(colour_overlay(0.8f, 0.2f, 0.4f, BlendMode::Overlay, 0.7f));
         d.layers.push_back(std::move(fill));
         return d;
       }},
      {"overlays_on_a_clipped_layer",
       [] {
         doc::Document d = base_document();
         // The clipped layer's overlays must stay within this base as well, since the clipped
         // rectangle runs past it on the left and on the right.
         d.layers.push_back(raster_layer(SampleFormat::U8, {30, 20, 260, 170}, 24));
         doc::Layer clip = raster_layer(SampleFormat::U8, {0, 50, 300, 150}, 25);
         clip.clipped = true;
         clip.blend = BlendMode::Multiply;
         clip.opacity = 0.7f;
         clip.fill_opacity = 0.8f;
         clip.effects.items.push_back(colour_overlay(0.9f, 0.5f, 0.1f, BlendMode::Normal, 0.5f));
         clip.effects.items.push_back(
             gradient_overlay(doc::GradientStyle::Linear, 45, false, BlendMode::Normal, 0.8f));
         d.layers.push_back(std::move(clip));
         return d;
       }},
      {"overlay_on_dissolve_layer",
       [] {
         doc::Document d = base_document();
         // Coverage is a full 1 inside the rectangle, so dissolve has no partly covered pixels to
         // scatter and the case is about how the overlay combines with that mode.
         doc::Layer top = raster_layer(SampleFormat::U8, {30, 20, 260, 170}, 23, false);
         top.blend = BlendMode::Dissolve;
         top.effects.items.push_back(colour_overlay(0.1f, 0.9f, 0.5f, BlendMode::Normal, 0.6f));
         d.layers.push_back(std::move(top));
         return d;
       }},
  };
  // The row is copied into the lambda. A reference would dangle, because the table is local and
  // the test calls the builder after this function has returned.
  for (const Row &row : rows)
    cases.push_back({row.name, [row] {
                       doc::Document d = base_document(row.sample);
                       // The pattern is added to each of these documents, whether or not the row
                       // uses it, so any row can name it without further setup.
                       d.patterns.push_back(tiles_pattern());
                       doc::Layer top = raster_layer(row.sample, {30, 20, 260, 170}, 21);
                       top.blend = row.layer_mode;
                       top.opacity = row.opacity;
                       top.fill_opacity = row.fill;
                       for (const doc::Effect &o : row.overlays)
                         top.effects.items.push_back(o);
                       if (row.masked)
                         top.mask = ramp_mask();
                       d.layers.push_back(std::move(top));
                       if (row.clipped) {
                         // The strip covers rows 60 to 119 over the full width, so part of the
                         // styled layer is seen with the clipped layer on it and part without.
                         doc::Layer clip = raster_layer(row.sample, {0, 60, 300, 120}, 22);
                         clip.clipped = true;
                         clip.blend = BlendMode::Multiply;
                         d.layers.push_back(std::move(clip));
                       }
                       return d;
                     }});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Effects, GpuAgainstCpu, testing::ValuesIn(effect_cases()), case_name);

color::Color rgb(float r, float g, float b) { return {ColorMode::Rgb, {r, g, b, 0}, 1.0f}; }

// The settings shared by drop and inner shadows; the caller wraps the result in the effect it
// wants. Colour and angle are fixed here, and a case that needs others changes them through the
// wrapper's `fx`.
doc::Shadow shadow_fx(float distance, float spread, float size, BlendMode mode, float opacity) {
  doc::Shadow s;
  s.color = rgb(0.1f, 0.05f, 0.3f);
  s.angle = 120;
  s.distance = distance;
  s.spread = spread;
  s.size = size;
  s.common.blend = mode;
  s.common.opacity = opacity;
  return s;
}

// The blend mode is fixed to Screen and the paint is a plain colour. Cases with a gradient or a
// pattern replace `fx.paint` afterwards.
doc::Glow glow_fx(doc::GlowTechnique technique, float spread, float size, float opacity) {
  doc::Glow g;
  g.paint = rgb(1.0f, 0.85f, 0.3f);
  g.technique = technique;
  g.spread = spread;
  g.size = size;
  g.common.blend = BlendMode::Screen;
  g.common.opacity = opacity;
  return g;
}

doc::Stroke stroke_fx(doc::StrokePosition position, float size, float opacity = 1) {
  doc::Stroke s;
  s.fx.position = position;
  s.fx.size = size;
  s.fx.paint = rgb(0.95f, 0.4f, 0.1f);
  s.fx.common.opacity = opacity;
  return s;
}

// Highlight and shadow get different modes and colours, Screen with a pale one and Multiply with a
// dark one, so mixing up the lit and the shaded side would be obvious.
doc::BevelEmboss bevel_fx(doc::BevelStyle style, doc::BevelTechnique technique, float size) {
  doc::BevelEmboss b;
  b.fx.style = style;
  b.fx.technique = technique;
  b.fx.size = size;
  b.fx.depth = 1.5f;
  b.fx.angle = 120;
  b.fx.altitude = 30;
  b.fx.highlight = {true, BlendMode::Screen, 0.75f};
  b.fx.highlight_color = rgb(1, 1, 0.9f);
  b.fx.shadow = {true, BlendMode::Multiply, 0.75f};
  b.fx.shadow_color = rgb(0.1f, 0.05f, 0.2f);
  return b;
}

// The curve climbs to 0.8 at 0.4 and falls back to 0.3 at the end, so it is far from the straight
// line. An effect that skipped its contour, or applied it at the wrong stage, would not match by
// chance. `corners` has one flag for each point.
doc::CustomContour cove_contour() {
  doc::CustomContour c;
  c.points = {{0, 0}, {0.4f, 0.8f}, {1, 0.3f}};
  c.corners = {false, false, false};
  return c;
}

// Colour and opacity both change along the gradient, so it tells which way round a distance is
// turned into a position.
doc::Gradient glow_gradient() {
  doc::Gradient g;
  g.stops = {{0.0f, rgb(0.9f, 0.2f, 0.1f)}, {1.0f, rgb(0.2f, 0.4f, 1.0f)}};
  g.opacity_stops = {{0.0f, 1.0f}, {1.0f, 0.5f}};
  return g;
}

// Effects painted through effect maps built on the GPU: shadows, glows and outside strokes
// outside the layer, satin, inner glows, inner shadows and inside strokes inside it, with
// contours, knockout, spreads, offsets, gradients.
std::vector<GpuCase> map_effect_cases() {
  // Like the table in effect_cases but with a fill opacity instead of flags, since the layers here
  // are neither masked nor clipped.
  struct Row {
    const char *name;
    BlendMode layer_mode;
    float fill;
    std::vector<doc::Effect> effects;
    SampleFormat sample = SampleFormat::U8;
  };
  doc::DropShadow plain{shadow_fx(9, 0, 6, BlendMode::Multiply, 0.75f)};
  doc::DropShadow spread{shadow_fx(5, 0.4f, 10, BlendMode::Normal, 0.9f)};
  // With no distance, spread or size the shadow coincides with the layer's own shape, which is the
  // edge case where there is nothing to move, grow or blur.
  doc::DropShadow centred{shadow_fx(0, 0, 0, BlendMode::Normal, 1)};
  // Knocking out matters where the layer above is not opaque. The row with fill 0 shows it most
  // clearly: the layer's own colour is gone, so what remains under it depends on this flag.
  doc::DropShadow knockout = plain;
  knockout.fx.knocks_out = true;
  doc::DropShadow contoured{shadow_fx(4, 0.1f, 8, BlendMode::Normal, 0.8f)};
  contoured.fx.contour = cove_contour();
  contoured.fx.use_global_light = true;
  doc::OuterGlow softer{glow_fx(doc::GlowTechnique::Softer, 0.2f, 12, 0.8f)};
  doc::OuterGlow precise{glow_fx(doc::GlowTechnique::Precise, 0.3f, 7, 0.9f)};
  doc::OuterGlow graded{glow_fx(doc::GlowTechnique::Softer, 0, 9, 1)};
  // The paint member accepts a colour, a gradient or a pattern, so assigning one drops the colour
  // that glow_fx put there.
  graded.fx.paint = glow_gradient();
  graded.fx.range = 0.7f;
  doc::InnerShadow inner{shadow_fx(6, 0.3f, 5, BlendMode::Multiply, 0.8f)};
  doc::InnerGlow edge{glow_fx(doc::GlowTechnique::Softer, 0.1f, 8, 0.9f)};
  doc::InnerGlow centre{glow_fx(doc::GlowTechnique::Precise, 0, 6, 0.7f)};
  // The glow starts from the middle of the layer instead of its edge, which turns the profile
  // around.
  centre.fx.source = doc::GlowSource::Center;
  doc::SatinFx satin;
  satin.fx.color = rgb(0.2f, 0.1f, 0.5f);
  satin.fx.angle = 30;
  satin.fx.distance = 7;
  satin.fx.size = 9;
  satin.fx.common.blend = BlendMode::Multiply;
  satin.fx.common.opacity = 0.7f;
  satin.fx.contour = cove_contour();
  // The bevels spread the options over several cases: the styles and techniques vary, and each
  // variant adds something further, such as a gloss contour, a reversed direction, a contour,
  // softening or a texture.
  doc::BevelEmboss smooth = bevel_fx(doc::BevelStyle::InnerBevel, doc::BevelTechnique::Smooth, 6);
  doc::BevelEmboss chisel =
      bevel_fx(doc::BevelStyle::InnerBevel, doc::BevelTechnique::ChiselHard, 5);
  chisel.fx.gloss_contour = cove_contour();
  doc::BevelEmboss outer =
      bevel_fx(doc::BevelStyle::OuterBevel, doc::BevelTechnique::ChiselSoft, 4);
  outer.fx.up = false;
  doc::BevelEmboss emboss = bevel_fx(doc::BevelStyle::Emboss, doc::BevelTechnique::Smooth, 7);
  emboss.fx.contour = doc::BevelContour{cove_contour(), 0.5f, false};
  doc::BevelEmboss pillow =
      bevel_fx(doc::BevelStyle::PillowEmboss, doc::BevelTechnique::ChiselSoft, 6);
  pillow.fx.soften = 2;
  doc::BevelEmboss textured = smooth;
  // The texture must be created before its members are set, because it is optional and arrow
  // access on an empty one is undefined.
  textured.fx.texture = doc::BevelTexture{};
  textured.fx.texture->name = "tiles";
  textured.fx.texture->depth = 0.6f;
  doc::OuterGlow pattern_glow = softer;
  pattern_glow.fx.paint = doc::FxPatternPaint{"tiles", "t1", 1.5f};
  doc::Stroke pattern_stroke = stroke_fx(doc::StrokePosition::Outside, 5);
  pattern_stroke.fx.paint = doc::FxPatternPaint{"tiles", "", 0.8f};
  doc::Stroke inner_pattern_stroke = stroke_fx(doc::StrokePosition::Inside, 4);
  inner_pattern_stroke.fx.paint = doc::FxPatternPaint{"tiles", "t1", 1};
  // No pattern called \"absent\" is in the document. The stroke still takes part in the row that
  // uses it, together with a wider coloured stroke, so its coverage matters although it has
  // nothing to paint with.
  doc::Stroke missing_pattern_stroke = stroke_fx(doc::StrokePosition::Outside, 3);
  missing_pattern_stroke.fx.paint = doc::FxPatternPaint{"absent", "", 1};
  doc::Stroke gradient_stroke{stroke_fx(doc::StrokePosition::Center, 8)};
  gradient_stroke.fx.paint = glow_gradient();
  // Rows with one effect point to the cause of a failure; rows with several check how the effects
  // are ordered and laid over one another. The last row mixes map effects with a colour overlay
  // for that reason.
  const std::vector<Row> rows = {
      {"drop_shadow", BlendMode::Normal, 1, {plain}},
      {"drop_shadow_spread", BlendMode::Normal, 0.7f, {spread}},
      {"drop_shadow_unmoved_unblurred", BlendMode::Screen, 1, {centred}},
      {"drop_shadow_knockout_fill_0", BlendMode::Normal, 0, {knockout}},
      {"drop_shadow_knockout_multiply_layer", BlendMode::Multiply, 0.5f, {knockout}},
      {"drop_shadow_contour", BlendMode::Normal, 1, {contoured}},
      {"two_drop_shadows", BlendMode::Normal, 1, {plain, spread}},
      {"outer_glow_softer", BlendMode::Normal, 0.6f, {softer}},
      {"outer_glow_precise", BlendMode::Normal, 1, {precise}},
      {"outer_glow_gradient", BlendMode::Normal, 1, {graded}},
      {"shadow_and_glow_16_bit", BlendMode::Normal, 0.8f, {softer, plain}, SampleFormat::U16},
      {"every_kind_32_bit",
       BlendMode::Normal,
       0.8f,
       {softer, plain, inner, satin, stroke_fx(doc::StrokePosition::Center, 5), chisel},
       SampleFormat::F32},
      {"inner_shadow", BlendMode::Normal, 1, {inner}},
      {"inner_glow_edge", BlendMode::Normal, 0.8f, {edge}},
      {"inner_glow_centre_precise", BlendMode::Overlay, 1, {centre}},
      {"satin", BlendMode::Normal, 1, {satin}},
      {"stroke_outside", BlendMode::Normal, 1, {stroke_fx(doc::StrokePosition::Outside, 4)}},
      {"stroke_outside_wide_half_opacity",
       BlendMode::Normal,
       0.6f,
       {stroke_fx(doc::StrokePosition::Outside, 24, 0.5f)}},
      {"stroke_inside", BlendMode::Multiply, 1, {stroke_fx(doc::StrokePosition::Inside, 5)}},
      {"stroke_centre", BlendMode::Normal, 0.5f, {stroke_fx(doc::StrokePosition::Center, 7)}},
      {"stroke_gradient", BlendMode::Normal, 1, {gradient_stroke}},
      {"two_outside_strokes",
       BlendMode::Normal,
       1,
       {stroke_fx(doc::StrokePosition::Outside, 3, 0.5f),
        stroke_fx(doc::StrokePosition::Center, 10, 0.8f)}},
      {"bevel_inner_smooth", BlendMode::Normal, 1, {smooth}},
      {"bevel_inner_chisel_gloss", BlendMode::Normal, 0.8f, {chisel}},
      {"bevel_outer_chisel_soft_down", BlendMode::Normal, 1, {outer}},
      {"bevel_emboss_contour", BlendMode::Normal, 1, {emboss}},
      {"bevel_pillow_chisel_soft_softened", BlendMode::Multiply, 0.7f, {pillow}},
      {"bevel_textured", BlendMode::Normal, 1, {textured}},
      {"glow_and_strokes_painted_with_patterns",
       BlendMode::Normal,
       1,
       {pattern_glow, pattern_stroke, inner_pattern_stroke}},
      {"stroke_with_a_missing_pattern_still_covers",
       BlendMode::Normal,
       1,
       {missing_pattern_stroke, stroke_fx(doc::StrokePosition::Outside, 6)}},
      {"every_map_kind_with_an_overlay",
       BlendMode::Normal,
       0.9f,
       {inner, colour_overlay(0.3f, 0.7f, 0.2f, BlendMode::Normal, 0.3f), plain, satin, edge,
        softer, stroke_fx(doc::StrokePosition::Center, 6, 0.7f), outer, emboss, chisel}},
  };
  std::vector<GpuCase> cases;
  for (const Row &row : rows)
    cases.push_back({row.name, [row] {
                       doc::Document d = base_document(row.sample);
                       d.patterns.push_back(tiles_pattern());
                       // The layer keeps at least 40 px of canvas free on each side, which leaves
                       // room for the widest outside stroke here, 24 px, so its outer edge is
                       // compared too.
                       doc::Layer top = raster_layer(row.sample, {60, 40, 230, 150}, 26);
                       top.blend = row.layer_mode;
                       top.fill_opacity = row.fill;
                       top.effects.items = row.effects;
                       d.layers.push_back(std::move(top));
                       return d;
                     }});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(MapEffects, GpuAgainstCpu, testing::ValuesIn(map_effect_cases()),
                         case_name);

// A rectangle shape with its rendering stored as the engine stores it: filled, stroked (centred,
// `stroke` px) or both.
doc::Layer rect_shape_layer(bool filled, float stroke) {
  doc::ShapeContent shape;
  // The path spans 70 to 210 by 50 to 140. The cache rectangles below are worked out from these
  // numbers and have to follow any change to them.
  shape.path = vector::plain_rect_path(70, 50, 140, 90);
  if (filled)
    shape.fill = doc::SolidFill{rgb(0.9f, 0.7f, 0.1f)};
  // Half of the stroke lies on each side of the path, rounded up to whole pixels: a width of 6
  // gives 3, a width of 5 also gives 3, and 0 gives 0, which leaves the fill exactly on the path.
  const auto half = static_cast<std::int32_t>(std::ceil(stroke / 2));
  if (stroke > 0) {
    doc::ShapeStroke s;
    s.width = stroke;
    s.paint = doc::SolidFill{rgb(0.1f, 0.2f, 0.8f)};
    shape.stroke = s;
  }
  raster::Surface cache = raster::new_surface({ColorMode::Rgb, SampleFormat::U8, true});
  const float fill_px[4] = {0.9f, 0.7f, 0.1f, 1};
  const float stroke_px[4] = {0.1f, 0.2f, 0.8f, 1};
  // The stroke colour goes down first over the whole outer rectangle and the fill then overwrites
  // the middle. For a filled shape with a 6 px stroke that leaves a ring from 67 to 213 outside
  // and 73 to 207 inside across. In the other order the fill would be covered.
  if (stroke > 0)
    raster::fill_rect(cache, {70 - half, 50 - half, 210 + half, 140 + half}, stroke_px);
  if (filled)
    raster::fill_rect(cache, {70 + half, 50 + half, 210 - half, 140 - half}, fill_px);
  shape.cache = std::move(cache);
  return doc::new_layer("shape", std::move(shape));
}

// Shape layers with effects: a filled outline (its outside strokes share the path's edge), a
// stroked shape (fill and stroke apart, its outside strokes outside everything) and a stroke
// alone.
std::vector<GpuCase> shape_effect_cases() {
  // `stroke` is the width in pixels of the shape's own stroke, with 0 for none. It is separate
  // from the stroke effects listed in `effects`.
  struct Row {
    const char *name;
    bool filled;
    float stroke;
    std::vector<doc::Effect> effects;
  };
  // Held as doc::Effect, so the same objects can be copied into several rows next to effects of
  // other kinds.
  const doc::Effect shadow = doc::DropShadow{shadow_fx(7, 0.1f, 6, BlendMode::Multiply, 0.8f)};
  const doc::Effect glow = doc::OuterGlow{glow_fx(doc::GlowTechnique::Softer, 0.1f, 8, 0.8f)};
  const doc::Effect inner = doc::InnerShadow{shadow_fx(4, 0, 5, BlendMode::Multiply, 0.7f)};
  doc::Effect bevel = bevel_fx(doc::BevelStyle::InnerBevel, doc::BevelTechnique::Smooth, 5);
  const std::vector<Row> rows = {
      {"shape_filled_outline_shadow_and_stroke",
       true,
       0,
       {shadow, stroke_fx(doc::StrokePosition::Outside, 4)}},
      {"shape_filled_outline_centre_stroke_and_glow",
       true,
       0,
       {glow, stroke_fx(doc::StrokePosition::Center, 6, 0.8f), inner}},
      {"shape_stroked_shadow_and_outside_strokes",
       true,
       6,
       {shadow, stroke_fx(doc::StrokePosition::Outside, 3),
        stroke_fx(doc::StrokePosition::Outside, 6, 0.5f)}},
      {"shape_stroked_inner_effects", true, 4, {inner, bevel, glow}},
      {"shape_stroke_only_glow_and_stroke",
       false,
       5,
       {glow, stroke_fx(doc::StrokePosition::Outside, 3)}},
  };
  std::vector<GpuCase> cases;
  for (const Row &row : rows)
    cases.push_back({row.name, [row] {
                       doc::Document d = base_document();
                       doc::Layer top = rect_shape_layer(row.filled, row.stroke);
                       // A fill below 1 lets the effects behind the shape show through it, so the
                       // order of effects and content can be seen.
                       top.fill_opacity = 0.8f;
                       top.effects.items = row.effects;
                       d.layers.push_back(std::move(top));
                       return d;
                     }});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ShapeEffects, GpuAgainstCpu, testing::ValuesIn(shape_effect_cases()),
                         case_name);

// Layers whose effects are composited with something else: a group's effects grow from its
// composited children; a clipped layer's effects are painted over its base as if it were opaque.
std::vector<GpuCase> composed_effect_cases() {
  // These four effects are shared by the cases below. The builders capture them by copy, so none
  // depends on this function's locals.
  const doc::Effect shadow = doc::DropShadow{shadow_fx(6, 0.2f, 5, BlendMode::Multiply, 0.8f)};
  const doc::Effect glow = doc::OuterGlow{glow_fx(doc::GlowTechnique::Softer, 0, 7, 0.8f)};
  const doc::Effect inner = doc::InnerShadow{shadow_fx(4, 0, 4, BlendMode::Multiply, 0.7f)};
  const doc::Effect stroke = stroke_fx(doc::StrokePosition::Center, 5, 0.9f);
  std::vector<GpuCase> cases;
  for (bool pass_through : {false, true})
    cases.push_back(
        {pass_through ? "group_pass_through_effects" : "group_effects", [=] {
           doc::Document d = base_document();
           doc::GroupContent group;
           // The two children overlap only in columns 120 to 159 and rows 90 to 119, and their
           // union is not a rectangle. Effects that followed one child or the bounding box would
           // therefore differ from those of the combined shape.
           group.children.push_back(raster_layer(SampleFormat::U8, {60, 40, 160, 120}, 28));
           doc::Layer child = raster_layer(SampleFormat::U8, {120, 90, 230, 160}, 29);
           child.blend = BlendMode::Multiply;
           group.children.push_back(std::move(child));
           doc::Layer g = doc::new_layer("group", std::move(group));
           g.blend = pass_through ? BlendMode::PassThrough : BlendMode::Normal;
           g.opacity = 0.9f;
           g.effects.items = {shadow, stroke, inner};
           d.layers.push_back(std::move(g));
           return d;
         }});
  cases.push_back({"clipped_layer_effects", [=] {
                     doc::Document d = base_document();
                     d.layers.push_back(raster_layer(SampleFormat::U8, {40, 30, 260, 170}, 30));
                     // This rectangle lies inside its base with at least 30 px to spare on each
                     // side, so the shadow, glow and stroke around it fall on the base and are not
                     // cut off at its edge.
                     doc::Layer clip = raster_layer(SampleFormat::U8, {90, 60, 200, 140}, 31);
                     clip.clipped = true;
                     clip.effects.items = {shadow, glow, inner, stroke};
                     d.layers.push_back(std::move(clip));
                     return d;
                   }});
  cases.push_back({"layer_with_effects_and_a_clipped_layer", [=] {
                     doc::Document d = base_document();
                     doc::Layer base = raster_layer(SampleFormat::U8, {60, 40, 230, 150}, 32);
                     base.effects.items = {shadow, stroke};
                     d.layers.push_back(std::move(base));
                     // The strip is as wide as the canvas and so crosses the area beside the base
                     // where that layer's shadow and stroke are painted.
                     doc::Layer clip = raster_layer(SampleFormat::U8, {0, 80, 300, 120}, 33);
                     clip.clipped = true;
                     clip.blend = BlendMode::Screen;
                     d.layers.push_back(std::move(clip));
                     return d;
                   }});
  for (auto [name, mode] : {std::pair{"lab_document_effects", ColorMode::Lab},
                            std::pair{"cmyk_document_effects", ColorMode::Cmyk}})
    cases.push_back({name, [=] {
                       doc::Document d = mode_document(mode);
                       doc::Layer top = raster_layer(SampleFormat::U8, {60, 40, 230, 150}, 34);
                       top.effects.items = {shadow, glow, inner, stroke};
                       d.layers.push_back(std::move(top));
                       return d;
                     }});
  cases.push_back(
      {"grayscale_document_effects", [=] {
         // The document is built directly because mode_document would put an RGB layer into it,
         // and this case wants a grey surface. There is no layer underneath, so the effects fall
         // on an empty canvas.
         doc::Document d =
             doc::new_document("grey", kW, kH, ColorMode::Grayscale, SampleFormat::U8);
         raster::Surface s = raster::new_surface({ColorMode::Grayscale, SampleFormat::U8, true});
         std::vector<float> px;
         // A grey surface with alpha takes two floats per pixel: grey follows the column and
         // coverage rises from 0.4 at row 50 to about 0.99 at row 149.
         for (int y = 50; y < 150; ++y)
           for (int x = 70; x < 220; ++x)
             px.insert(px.end(), {static_cast<float>(x) / kW,
                                  0.4f + 0.6f * static_cast<float>(y - 50) / 100});
         raster::write_rect_f32(s, {70, 50, 220, 150}, px);
         doc::Layer grey = doc::new_layer("grey", doc::RasterContent{std::move(s)});
         grey.effects.items = {shadow, glow, inner, stroke};
         d.layers.push_back(std::move(grey));
         return d;
       }});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ComposedEffects, GpuAgainstCpu, testing::ValuesIn(composed_effect_cases()),
                         case_name);

// The effect maps outlive a compose: an unchanged document builds none again, and a deleted
// layer's maps go at the end of the next compose that no longer lists it.
TEST(GpuEffects, MapsAreKeptBetweenComposesUntilTheLayerGoes) {
  GPU_TEST_DEVICE(backend);
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  doc::Document d = base_document();
  doc::Layer top = raster_layer(SampleFormat::U8, {60, 40, 230, 150}, 27);
  top.effects.items.push_back(doc::DropShadow{shadow_fx(6, 0.2f, 5, BlendMode::Normal, 0.8f)});
  d.layers.push_back(std::move(top));
  const geom::IntRect region{0, 0, 300, 200};
  // compose hands its finished tiles to a sink. This one ignores them, since the test looks only
  // at the counters and at the kept maps.
  auto sink = [](gpu::Backend &, gpu::TextureId, const geom::IntRect &) {};
  auto first = (*compositor)->compose(d, region, sink);
  ASSERT_TRUE(first) << first.error().text;
  // One layer with one drop shadow accounts for the numbers: one shape brought up to date and one
  // map rendered. Adding an effect to the layer would change them.
  EXPECT_EQ(first->shape_updates, 1u);
  EXPECT_EQ(first->effect_map_renders, 1u);
  EXPECT_GT(first->effect_cache_bytes, 0u);
  auto second = (*compositor)->compose(d, region, sink);
  ASSERT_TRUE(second);
  // The document has not been touched, so nothing may be rebuilt, while the one entry is still
  // held.
  EXPECT_EQ(second->shape_updates, 0u);
  EXPECT_EQ(second->effect_map_renders, 0u);
  EXPECT_EQ((*compositor)->effect_maps().size(), 1u);
  // Removing the layer does not touch the compositor. The entry can go only when another compose
  // sees the shortened list, so the size is checked after that call.
  d.layers.pop_back();
  ASSERT_TRUE((*compositor)->compose(d, region, sink));
  EXPECT_EQ((*compositor)->effect_maps().size(), 0u);
}

// A layer `wide` pixels across whose content runs almost its whole width.
doc::Layer wide_raster_layer(std::int32_t wide) {
  raster::Surface s = raster::new_surface({ColorMode::Rgb, SampleFormat::U8, true});
  std::vector<float> px;
  // Coverage switches in bands of 97 px, with one band in three at half strength: columns 10 to 96
  // have 0.5, 97 to 290 have 1, 291 to 387 have 0.5. The pattern repeats after 291 px and so does
  // not line up with tiles of 256 px, which helps a misplaced page to show.
  for (std::int32_t y = 12; y < 36; ++y)
    for (std::int32_t x = 10; x < wide - 10; ++x)
      px.insert(px.end(),
                {0.8f, static_cast<float>(x % 512) / 512, 0.3f, (x / 97) % 3 ? 1.0f : 0.5f});
  raster::write_rect_f32(s, {10, 12, wide - 10, 36}, px);
  return doc::new_layer("wide", doc::RasterContent{std::move(s)});
}

// An unfilled rectangle outline as wide, stroked 4 px on its path, its rendering stored as the
// engine stores it: a vector layer, whose wide outside strokes take the normalised exact field.
doc::Layer wide_outline_layer(std::int32_t wide) {
  doc::ShapeContent shape;
  // The path runs from 20 to wide - 20 and from row 14 to row 34, so a 4 px stroke on it covers 18
  // to wide - 18 by 12 to 36.
  shape.path = vector::plain_rect_path(20, 14, wide - 40, 20);
  doc::ShapeStroke stroke;
  stroke.width = 4;
  stroke.paint = doc::SolidFill{rgb(0.1f, 0.2f, 0.8f)};
  shape.stroke = stroke;
  raster::Surface cache = raster::new_surface({ColorMode::Rgb, SampleFormat::U8, true});
  const float px[4] = {0.1f, 0.2f, 0.8f, 1};
  // The stroke is stored as four bands, top, bottom, left and right, that meet without
  // overlapping. The inside stays transparent, so effects grow from the inner edge as well as the
  // outer one.
  for (const geom::IntRect &band :
       {geom::IntRect{18, 12, wide - 18, 16}, geom::IntRect{18, 32, wide - 18, 36},
        geom::IntRect{18, 16, 22, 32}, geom::IntRect{wide - 22, 16, wide - 18, 32}})
    raster::fill_rect(cache, band, px);
  shape.cache = std::move(cache);
  return doc::new_layer("wide", std::move(shape));
}

// The layer leaves 12 px free above and below it on a canvas 48 px high, so a 24 px outside stroke
// is also cut by the canvas. Keeping the height small holds down the cost of so wide an image.
doc::Document wide_layer_document(std::int32_t wide, std::vector<doc::Effect> effects,
                                  bool outline) {
  doc::Document d = doc::new_document("wide", static_cast<std::uint32_t>(wide), 48, ColorMode::Rgb,
                                      SampleFormat::U8);
  doc::Layer layer = outline ? wide_outline_layer(wide) : wide_raster_layer(wide);
  layer.effects.items = std::move(effects);
  d.layers.push_back(std::move(layer));
  return d;
}

// A layer wider than the whole-layer limit builds its effect maps page by page, each page grown
// by the effects' reach: the pages join without seams, in large and in small tiles, and so do the
// exact and edge-refined distance fields of precise glows, wide strokes and chiselled bevels.
TEST(GpuEffects, LayersBeyondTheWholeLayerLimitAreBuiltPageByPage) {
  GPU_TEST_DEVICE(backend);
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  // The width is derived from the compositor's own limit, so the layer stays too wide for a single
  // map if that limit is changed.
  const auto wide =
      static_cast<std::int32_t>((*compositor)->effect_limits().whole_layer_limit) + 400;
  const geom::IntRect region{0, 0, wide, 48};
  // `tiles` lists the texture sizes at which a row is rendered. `outline` chooses the vector layer
  // instead of the raster one.
  struct PagedRow {
    std::string name;
    std::vector<doc::Effect> effects;
    std::vector<std::uint32_t> tiles;
    bool outline = false;
  };
  // The first row runs with large and small tiles, the others with small ones only. Each of those
  // singles out one kind of distance field, so a seam can be traced to its cause.
  const std::vector<PagedRow> rows{
      {"blurred fields",
       {doc::DropShadow{shadow_fx(4, 0.2f, 5, BlendMode::Multiply, 0.8f)},
        stroke_fx(doc::StrokePosition::Center, 3),
        bevel_fx(doc::BevelStyle::InnerBevel, doc::BevelTechnique::Smooth, 3),
        doc::OuterGlow{glow_fx(doc::GlowTechnique::Softer, 0.2f, 5, 0.7f)},
        doc::InnerShadow{shadow_fx(3, 0, 3, BlendMode::Multiply, 0.6f)}},
       {16384u, 256u}},
      {"precise outer glow",
       {doc::OuterGlow{glow_fx(doc::GlowTechnique::Precise, 0.2f, 5, 0.7f)}},
       {256u}},
      {"24 px stroke", {stroke_fx(doc::StrokePosition::Outside, 24)}, {256u}},
      {"precise inner glow, 24 px inside stroke",
       {doc::InnerGlow{glow_fx(doc::GlowTechnique::Precise, 0, 6, 0.7f)},
        stroke_fx(doc::StrokePosition::Inside, 24, 0.6f)},
       {256u}},
      {"24 px stroke of a vector outline",
       {stroke_fx(doc::StrokePosition::Outside, 24)},
       {256u},
       true},
      {"chisel-hard bevel",
       {bevel_fx(doc::BevelStyle::InnerBevel, doc::BevelTechnique::ChiselHard, 5)},
       {256u}},
  };
  for (const PagedRow &row : rows) {
    const doc::Document d = wide_layer_document(wide, row.effects, row.outline);
    // Checks that planning finds no reason to hand the document to the CPU, which would otherwise
    // surface only as a failed render below. The row name is printed since one test body covers
    // them all.
    EXPECT_EQ(gpu::plan::first_cpu_reason(**compositor, d), std::nullopt) << row.name;
    // Rendered once per row, outside the tile loop, because the tile size is a setting of the GPU
    // compositor and does not affect this image.
    const compose::RgbaImage cpu_image = compose::render_document(d, region);
    for (std::uint32_t tile : row.tiles) {
      (*compositor)->set_max_texture_size(tile);
      // The same compositor serves every row and tile size, so it carries what it kept from
      // earlier renders into this one.
      auto gpu_image = gpu::render_document_gpu(**compositor, backend, d, region);
      ASSERT_TRUE(gpu_image) << row.name << ": " << gpu_image.error().text;
      std::string where;
      EXPECT_LE(max_difference(*gpu_image, cpu_image, where), 1)
          << row.name << " at tile " << tile << ": " << where;
    }
    EXPECT_GT((*compositor)->effect_maps().size(), 1u) << row.name; // one entry per page
  }
}

// Where kernels cannot write 32-bit float textures the chunks are half floats: still within one
// 8-bit step of the CPU.
TEST(GpuHalfFloatAccumulator, AgreesWithinOneStepAtEightBits) {
  GPU_TEST_DEVICE(backend);
  // The format is given explicitly, so the half-float path is tested even on a device that can
  // write 32-bit floats. Just below 1 a half float has steps of 1/2048, about eight times finer
  // than the 1/255 being checked, which leaves limited room for rounding to add up.
  auto compositor = gpu::build_compositor(backend, gpu::TextureFormat::Rgba16F);
  ASSERT_TRUE(compositor) << compositor.error().text;
  const geom::IntRect region{0, 0, static_cast<std::int32_t>(kW), static_cast<std::int32_t>(kH)};
  // The cases run in one loop on one compositor. A failed ASSERT ends the whole loop, while a
  // mismatch reported by EXPECT lets the remaining documents run, so the name is part of both
  // messages.
  for (const GpuCase &c : structure_cases()) {
    const doc::Document d = c.build();
    auto gpu_image = gpu::render_document_gpu(**compositor, backend, d, region);
    ASSERT_TRUE(gpu_image) << c.name << ": " << gpu_image.error().text;
    std::string where;
    EXPECT_LE(max_difference(*gpu_image, compose::render_document(d, region), where), 1)
        << c.name << " " << where;
  }
}

// The effect limits are asked after planning: a sampled pattern wider than the device's largest
// texture sends the document to the CPU, naming the pattern.
TEST(GpuEffects, APatternBeyondTheTextureLimitIsGivenToTheCpu) {
  GPU_TEST_DEVICE(backend);
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  doc::Document d = base_document();
  // One pixel more than the device's limit is the smallest width that must be refused, whatever
  // the device. No pixels are written to the surface, because the declared size is what counts
  // here.
  doc::Pattern strip{"s1", "long strip", backend.limits().max_texture_2d + 1, 4,
                     raster::new_surface({ColorMode::Rgb, SampleFormat::U8, true})};
  d.patterns.push_back(std::move(strip));
  doc::Layer top = raster_layer(SampleFormat::U8, {40, 40, 200, 150}, 19);
  // The overlay has to use the pattern, since the point is a pattern that is sampled and not one
  // merely stored in the document.
  top.effects.items.push_back(pattern_overlay(true, 0, 1, BlendMode::Normal, 1, "long strip"));
  d.layers.push_back(std::move(top));
  auto image = gpu::render_document_gpu(**compositor, backend, d, {0, 0, 300, 200});
  // The GPU path returns an error and does not switch to the CPU by itself; that is left to its
  // caller. The text is compared word for word, so rewording the message means changing this test.
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().text, "pattern `long strip` larger than the GPU texture limit");
}

// The layer textures kept between composes follow every kind of edit: a layer grown by a tile
// column (its old texture kept by one copy), tiles painted over, a tile erased back to the
// default and a duplicated layer (copied on the device from the first's texture).
TEST(GpuUploads, KeptTexturesFollowEditsDuplicatesAndGrowth) {
  GPU_TEST_DEVICE(backend);
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor) << compositor.error().text;
  (*compositor)->set_max_texture_size(512); // GPU tiles of 2 x 2 surface tiles
  doc::Document d = base_document();
  // The layer ends at column 250, inside the first 256 px surface tile, so the first edit can add
  // a second tile column.
  d.layers.push_back(raster_layer(SampleFormat::U8, {20, 20, 250, 180}, 5));
  d.layers.back().blend = BlendMode::Multiply;
  const geom::IntRect region{0, 0, static_cast<std::int32_t>(kW), static_cast<std::int32_t>(kH)};
  // The surface is looked up afresh on each use. Appending to `d.layers` may move the layers in
  // memory, so a reference kept from before the duplication could dangle. Index 1 stays right
  // because the copy is added at the end.
  auto surface = [&]() -> raster::Surface & {
    return std::get<doc::RasterContent>(d.layers[1].content).surface;
  };
  const float dab[] = {0.9f, 0.1f, 0.3f, 0.8f};
  // The edits build on one another and on what the compositor kept from the step before, so their
  // order is part of the test. The first does nothing and only fills the cache.
  const std::vector<std::pair<const char *, std::function<void()>>> edits{
      {"first compose", [] {}},
      {"grown by a column",
       [&] {
         // The dab crosses column 256, so painting it creates a tile the surface did not have.
         raster::fill_rect(surface(), {240, 30, 270, 60}, dab);
       }},
      {"painted in one tile",
       [&] {
         // This rectangle lies wholly within the first tile and leaves the layer's extent as it
         // was, so only existing pixels change.
         raster::fill_rect(surface(), {30, 100, 60, 120}, dab);
       }},
      {"tile erased",
       [&] {
         // Removing the entry from the map returns that tile to the surface's default. Of the
         // layer only the part of the first dab beyond column 256 is left, so pixels surviving in
         // an old texture would stand out.
         surface().tiles.erase({0, 0});
       }},
      {"duplicated",
       [&] {
         d.layers.push_back(doc::duplicate_layer(d.layers[1]));
         // A different blend mode from the original's makes the copy's contribution distinct.
         d.layers.back().blend = BlendMode::Screen;
       }},
  };
  for (const auto &[what, edit] : edits) {
    edit();
    // The GPU image comes from the compositor with its kept textures, while the CPU renders the
    // edited document from the start, so a stale texture shows up as a difference at the step
    // named by `what`.
    auto gpu_image = gpu::render_document_gpu(**compositor, backend, d, region);
    ASSERT_TRUE(gpu_image) << what << ": " << gpu_image.error().text;
    std::string where;
    EXPECT_LE(max_difference(*gpu_image, compose::render_document(d, region), where), 1)
        << what << ": " << where;
  }
}

} // namespace
