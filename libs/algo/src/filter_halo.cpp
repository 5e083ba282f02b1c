/*
 * Tells how far beyond a target each filter kind has to read, and derives source rectangles and
 * tile sizes from that; it also supplies the kinds' names. A visitor turns a kind's parameters
 * into either a pixel margin or a whole-area marker. The variant from filter_margin_in_bounds
 * tightens the result for Relight, where the size of the bounds matters. Margins saturate and
 * treat NaN as zero in the shared helpers, so odd parameters give a small or capped margin instead
 * of a bad conversion.
 */
#include "algo/filter_halo.hpp"

#include "algo/gallery_catalogue.hpp"
#include "gallery_halo.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace algo {
namespace {

constexpr std::int32_t kMaxI32 = std::numeric_limits<std::int32_t>::max();

struct KindNames {
  std::string_view display, serialized;
};

// Indexed by the variant's index, so the rows must stay in the order of the FilterKind
// alternatives. A kind inserted in the variant needs its row at the same position, or every later
// kind gets the wrong name.
constexpr std::array<KindNames, 60> kKindNames{{
    {"Gaussian Blur", "gaussianBlur"},
    {"Box Blur", "boxBlur"},
    {"Motion Blur", "motionBlur"},
    {"Radial Blur", "radialBlur"},
    {"Surface Blur", "surfaceBlur"},
    {"Unsharp Mask", "unsharpMask"},
    {"Smart Sharpen", "smartSharpen"},
    {"High Pass", "highPass"},
    {"Add Noise", "addNoise"},
    {"Median", "median"},
    {"Dust & Scratches", "dustAndScratches"},
    {"Minimum", "minimum"},
    {"Maximum", "maximum"},
    {"Offset", "offset"},
    {"Mosaic", "mosaic"},
    {"Emboss", "emboss"},
    {"Find Edges", "findEdges"},
    {"Solarize", "solarize"},
    {"Invert", "invert"},
    {"Desaturate", "desaturate"},
    {"Twirl", "twirl"},
    {"Pinch", "pinch"},
    {"Spherize", "spherize"},
    {"Wave", "wave"},
    {"Ripple", "ripple"},
    {"Polar Coordinates", "polarCoordinates"},
    {"Color Halftone", "colorHalftone"},
    {"Crystallize", "crystallize"},
    {"Facet", "facet"},
    {"Fragment", "fragment"},
    {"Mezzotint", "mezzotint"},
    {"Pointillize", "pointillize"},
    {"Diffuse", "diffuse"},
    {"Extrude", "extrude"},
    {"Oil Paint", "oilPaint"},
    {"Tiles", "tiles"},
    {"Trace Contour", "traceContour"},
    {"Wind", "wind"},
    {"Displace", "displace"},
    {"Shear", "shear"},
    {"ZigZag", "zigZag"},
    {"Fibers", "fibers"},
    {"Lens Flare", "lensFlare"},
    {"Lighting Effects", "lightingEffects"},
    {"Relight", "relight"},
    {"Reduce Noise", "reduceNoise"},
    {"Smart Blur", "smartBlur"},
    {"Lens Blur", "lensBlur"},
    {"Shape Blur", "shapeBlur"},
    {"Tilt-Shift", "tiltShift"},
    {"Iris Blur", "irisBlur"},
    {"Field Blur", "fieldBlur"},
    {"Spin Blur", "spinBlur"},
    {"Path Blur", "pathBlur"},
    {"Custom", "custom"},
    {"HSB/HSL", "hsbHsl"},
    {"Color to Alpha", "colorToAlpha"},
    {"De-Interlace", "deInterlace"},
    {"NTSC Colors", "ntscColors"},
    {"Filter Gallery", "filterGallery"},
}};

// The ceiling as an int32: negatives and NaN count as 0, large values saturate.
std::int32_t up(float x) noexcept {
  if (!(x > 0))
    return 0;
  const float c = std::ceil(x);
  // The limit rounds up to 2147483648 as a float, so the comparison catches every value that the
  // cast could not represent; the next smaller float still fits.
  return c >= static_cast<float>(kMaxI32) ? kMaxI32 : static_cast<std::int32_t>(c);
}

std::int32_t add_sat(std::int32_t a, std::int32_t b) noexcept {
  return raster::saturate_i32(std::int64_t{a} + b);
}

// Rounds up and adds one spare pixel: a Gaussian radius of 2.5 gives 7.5, then 8, then a margin of
// 9.
std::int32_t ring(float x) noexcept { return add_sat(up(x), 1); }

// max with lo first, then min with hi: a NaN stays NaN and counts as 0 in up().
float clamp_f(float x, float lo, float hi) noexcept { return std::min(std::max(x, lo), hi); }

template <class Pins> float largest_blur(const Pins &pins) noexcept {
  float m = 0;
  // Comparing a value with itself filters out NaN. Starting from 0 makes negative blurs and an
  // empty list give 0.
  for (const auto &pin : pins)
    if (pin.blur == pin.blur)
      m = std::max(m, pin.blur);
  return m;
}

std::int32_t gallery_pin_halo(float largest) noexcept {
  // Blur is capped at 500, so the largest margin is 500 * 0.6 * 3 + 2 = 902, plus the ring pixel:
  // 903.
  return ring(std::min(largest, 500.0f) * 0.6f * 3.0f + 2.0f);
}

// One overload per kind that reads neighbours. Margins must not be too small, as tiles read no
// further than this and would show seams. The catch-all at the end gives 0, so a new neighbourhood
// filter without its own overload would silently get no margin.
struct MarginOf {
  FilterMargin operator()(const kinds::GaussianBlur &k) const { return px(ring(3 * k.radius)); }
  FilterMargin operator()(const kinds::HighPass &k) const { return px(ring(3 * k.radius)); }
  FilterMargin operator()(const kinds::BoxBlur &k) const { return px(ring(k.radius)); }
  FilterMargin operator()(const kinds::SurfaceBlur &k) const { return px(ring(k.radius)); }
  FilterMargin operator()(const kinds::Median &k) const { return px(ring(k.radius)); }
  FilterMargin operator()(const kinds::DustAndScratches &k) const { return px(ring(k.radius)); }
  FilterMargin operator()(const kinds::Minimum &k) const { return px(ring(k.radius)); }
  FilterMargin operator()(const kinds::Maximum &k) const { return px(ring(k.radius)); }
  FilterMargin operator()(const kinds::SmartBlur &k) const { return px(ring(k.radius)); }
  FilterMargin operator()(const kinds::LensBlur &k) const { return px(ring(k.radius)); }
  FilterMargin operator()(const kinds::MotionBlur &k) const {
    // Half the distance on each side, whatever its sign: 25 gives 12.5, rounded up to 13, plus 2,
    // so 15.
    return px(add_sat(up(std::fabs(k.distance) * 0.5f), 2));
  }
  FilterMargin operator()(const kinds::UnsharpMask &k) const {
    // The same limits as the executor's refusal check. The largest usable radius, 15446, gives
    // 46339.
    const bool usable = std::isfinite(k.radius) && k.radius >= 0 && k.radius <= 15446;
    return px(usable ? ring(3 * k.radius) : 0);
  }
  FilterMargin operator()(const kinds::SmartSharpen &k) const { return px(ring(3 * k.radius)); }
  FilterMargin operator()(const kinds::FindEdges &) const { return px(1); }
  FilterMargin operator()(const kinds::Diffuse &) const { return px(2); }
  FilterMargin operator()(const kinds::TraceContour &) const { return px(2); }
  FilterMargin operator()(const kinds::LightingEffects &) const { return px(2); }
  FilterMargin operator()(const kinds::DeInterlace &) const { return px(2); }
  FilterMargin operator()(const kinds::Custom &) const { return px(3); }
  FilterMargin operator()(const kinds::Facet &) const { return px(4); }
  FilterMargin operator()(const kinds::Fragment &) const { return px(5); }
  FilterMargin operator()(const kinds::ReduceNoise &) const { return px(35); }
  FilterMargin operator()(const kinds::Mosaic &k) const {
    // Cells below one pixel count as one, so the margin is at least 2 for any ordinary cell size.
    return px(ring(std::max(k.cellSize, 1.0f)));
  }
  FilterMargin operator()(const kinds::Emboss &k) const {
    return px(add_sat(up(std::fabs(k.height)), 2));
  }
  FilterMargin operator()(const kinds::ColorHalftone &k) const { return px(ring(3 * k.maxRadius)); }
  FilterMargin operator()(const kinds::Crystallize &k) const {
    return px(ring(3 * std::max(k.cellSize, 1.0f)));
  }
  FilterMargin operator()(const kinds::Pointillize &k) const {
    return px(ring(2 * std::max(k.cellSize, 1.0f)));
  }
  FilterMargin operator()(const kinds::Extrude &k) const {
    // Size 30 and depth 30 give 90 + 7.5 + 1 = 98.5, so the margin is 99 + 1 = 100.
    return px(ring(3 * clamp_f(k.size, 2, 255) + 0.25f * clamp_f(k.depth, 0, 255) + 1));
  }
  FilterMargin operator()(const kinds::OilPaint &k) const {
    // With both settings at their cap of 10 the sum is 20.4 + 21.5 + 7.5 + 4 = 53.4, so the margin
    // never exceeds 55.
    return px(ring(3 * (0.6f * clamp_f(k.scale, 0.1f, 10) + 0.8f) +
                   (2 * clamp_f(k.stylization, 0.1f, 10) + 1.5f) + 7.5f + 4));
  }
  FilterMargin operator()(const kinds::Wind &k) const {
    return px(k.method == 0 ? 17 : k.method == 1 ? 41 : 13);
  }
  // Without bounds the worst case is assumed: 321 is the most that relight_bounds_halo can return,
  // 3 * 96 + 1 + 32.
  FilterMargin operator()(const kinds::Relight &k) const { return px(k.intensity != 0 ? 321 : 0); }
  FilterMargin operator()(const kinds::ShapeBlur &k) const {
    return px(std::isfinite(k.radius) ? ring(clamp_f(k.radius, 0, 1000)) : 1);
  }
  FilterMargin operator()(const kinds::TiltShift &k) const {
    return px(ring(clamp_f(k.blur, 0, 500) * 0.6f * 3.0f + 2.0f));
  }
  FilterMargin operator()(const kinds::IrisBlur &k) const {
    // The 3 for an empty list equals what gallery_pin_halo gives for zero blur.
    return px(k.pins.empty() ? 3 : gallery_pin_halo(largest_blur(k.pins)));
  }
  FilterMargin operator()(const kinds::FieldBlur &k) const {
    return px(k.pins.empty() ? 3 : gallery_pin_halo(largest_blur(k.pins)));
  }
  FilterMargin operator()(const kinds::PathBlur &k) const {
    if (k.paths.empty())
      return px(2);
    float speed = 0;
    // Takes the fastest path regardless of sign and skips NaN speeds. A speed of 40 gives 0.5 * 40
    // + 1 = 21, so a margin of 22.
    for (const kinds::BlurPath &p : k.paths)
      if (p.speed == p.speed)
        speed = std::max(speed, std::fabs(p.speed));
    return px(ring(0.5f * speed + 1));
  }
  FilterMargin operator()(const kinds::FilterGallery &k) const {
    // Halos are added up, not maximised: effects needing 4 and 6 pixels give 10. The unsigned sum
    // wraps on overflow instead of being undefined.
    std::uint32_t sum = 0;
    for (const kinds::GalleryEffect &e : k.effects)
      sum += gallery_effect_halo(e);
    return px(static_cast<std::int32_t>(sum));
  }
  // Whole-area kinds.
  FilterMargin operator()(const kinds::RadialBlur &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::Offset &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::Twirl &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::Pinch &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::Spherize &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::Wave &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::Ripple &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::PolarCoordinates &) const {
    return FilterMargin::whole_area();
  }
  FilterMargin operator()(const kinds::Tiles &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::Displace &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::Shear &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::ZigZag &) const { return FilterMargin::whole_area(); }
  FilterMargin operator()(const kinds::SpinBlur &) const { return FilterMargin::whole_area(); }
  // Point filters.
  template <class K> FilterMargin operator()(const K &) const { return px(0); }

  static FilterMargin px(std::int32_t n) { return FilterMargin::of(n); }
};

// The halo scales with the shorter side and the softness. For bounds of 1000 by 800 and softness
// 50, m is 800 * 0.04 = 32, and the result is 96 + 1 + 32 = 129.
std::int32_t relight_bounds_halo(const kinds::Relight &k, const geom::IntRect &bounds) noexcept {
  if (bounds.empty())
    return 321;
  const float s = std::max(1.0f, static_cast<float>(std::min(bounds.width(), bounds.height())));
  const float kf = clamp_f(k.softness, 1, 100) / 100.0f * 0.08f;
  const float m = clamp_f(s * kf, 2, 96);
  const float rounded = std::round(m); // halves away from zero
  return add_sat(add_sat(up(3 * m), 1), static_cast<std::int32_t>(clamp_f(rounded, 1, 32)));
}

} // namespace

// A gallery holding a single effect shows that effect's name, if it has one. The serialized name
// makes no such exception, so the stored identifier does not depend on the gallery's contents.
std::string_view filter_kind_name(const FilterKind &kind) noexcept {
  if (const auto *gallery = std::get_if<kinds::FilterGallery>(&kind);
      gallery && gallery->effects.size() == 1) {
    const std::string_view name = gallery_effect_name(gallery->effects.front().kind);
    if (!name.empty())
      return name;
  }
  return kKindNames[kind.index()].display;
}

std::string_view filter_serialized_name(const FilterKind &kind) noexcept {
  return kKindNames[kind.index()].serialized;
}

FilterMargin filter_margin(const FilterKind &kind) noexcept { return std::visit(MarginOf{}, kind); }

FilterMargin filter_margin_in_bounds(const FilterKind &kind, const geom::IntRect &bounds) noexcept {
  // Zero intensity falls through to filter_margin, which gives Relight no margin at all in that
  // case.
  if (const auto *relight = std::get_if<kinds::Relight>(&kind); relight && relight->intensity != 0)
    return FilterMargin::of(relight_bounds_halo(*relight, bounds));
  return filter_margin(kind);
}

geom::IntRect filter_source_rect(const FilterKind &kind, const geom::IntRect &target,
                                 const geom::IntRect &bounds,
                                 const std::optional<geom::IntRect> &clip) noexcept {
  const FilterMargin margin = filter_margin_in_bounds(kind, bounds);
  geom::IntRect source;
  // Fibers has a zero margin from the catch-all, yet its source is the full bounds, so it is named
  // here explicitly.
  if (margin.whole || std::holds_alternative<kinds::Fibers>(kind)) {
    source = bounds;
  } else if (!target.empty()) {
    const std::int64_t n = margin.pixels;
    source = {raster::saturate_i32(target.x0 - n), raster::saturate_i32(target.y0 - n),
              raster::saturate_i32(target.x1 + n), raster::saturate_i32(target.y1 + n)};
  }
  // The clip is applied after growing, so the margin cannot reach outside it. An empty result
  // becomes the default rectangle, as it does for an empty target.
  if (clip) {
    source = raster::intersect(source, *clip);
    if (source.empty())
      source = {};
  }
  return source;
}

// Aims for tiles at least twice as wide as the margin, rounded up to a multiple of 64 and held
// between 256 and 2048. A margin of 150 gives 363 / 64 * 64 = 320, while 100 gives 256 and 2000 is
// capped at 2048.
std::int32_t filter_tile_size(const FilterMargin &margin) noexcept {
  if (margin.whole)
    return 256;
  // Wrapping 32-bit arithmetic, as the tile rule is defined; a wrapped size falls back to 256.
  const auto doubled =
      static_cast<std::int32_t>(2u * static_cast<std::uint32_t>(margin.pixels) + 63u);
  const std::int32_t t = doubled / 64 * 64;
  if (t < 257)
    return 256;
  return std::min(t, 2048);
}

} // namespace algo
