/*
 * Computes how many pixels around a tile an effect needs, as a per-effect formula over its
 * parameters. gallery_effect_halo picks the formula by catalogue index and reads parameters
 * through gallery_param_get, so unset ones count with their defaults. The helpers turn a blur
 * strength or a length into whole pixels, and effects with several stages add up the reach of
 * each.
 */
#include "gallery_halo.hpp"

#include "algo/gallery_catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace algo {
namespace {

// Sum of the half widths of the three boxes approximating a Gaussian of sigma (at least 1).
std::uint32_t box_reach(float sigma) {
  // For sigma 2, v is 48 and the ideal width is floor(sqrt(17)) = 4, lowered to the odd 3. Then m
  // is 1.5 rounded to 2, so the boxes are 3, 3 and 5 wide and the reach is 1 + 1 + 2 = 4.
  const float v = sigma * 12.0f * sigma;
  const float root = std::floor(std::sqrt(v / 3.0f + 1.0f));
  // The cap is the largest float below 2^31, which keeps the cast in range for an infinite root.
  // NaN becomes 0 and ends up as width 1.
  std::int32_t w = root == root ? static_cast<std::int32_t>(std::min(root, 2147483520.0f)) : 0;
  std::int32_t wl = w % 2 == 1 ? w : w - 1;
  if (wl < 2)
    wl = 1;
  const float wf = static_cast<float>(wl);
  const float m_raw = std::round((v - 3 * wf * wf - 12 * wf - 9) / (-4 * wf - 4));
  const int m = m_raw == m_raw ? static_cast<int>(std::clamp(m_raw, 0.0f, 3.0f)) : 0;
  std::uint32_t sum = 0;
  for (int i = 0; i < 3; ++i)
    sum += static_cast<std::uint32_t>(((i < m ? wl : wl + 2) - 1) / 2);
  return sum == 0 ? 1 : sum;
}

// B(x) + extra, or small when x < 0.3.
std::uint32_t blur_or(float x, std::uint32_t small, std::uint32_t extra) {
  // NaN fails the comparison and goes to box_reach, which copes with it.
  return x < 0.3f ? small : box_reach(x) + extra;
}

// Truncates toward zero with limits that fit an int32. A negative result wraps, and the constant a
// caller adds wraps it back: -3 plus 8 is 5.
std::uint32_t trunc_i32(float x) {
  if (!(x == x))
    return 0;
  const float t = std::trunc(std::clamp(x, -2147483648.0f, 2147483520.0f));
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(t));
}

// Half of the whole part, plus one: 5.9 gives 3. Zero, negative and NaN input give 1.
std::uint32_t half_plus_one(float x) {
  const std::uint64_t u = !(x > 0)             ? 0
                          : x >= 1.8446744e19f ? std::numeric_limits<std::uint64_t>::max()
                                               : static_cast<std::uint64_t>(x);
  return static_cast<std::uint32_t>(u / 2 + 1);
}

} // namespace

// The case numbers are row positions in the catalogue. Parameter names must match the spec text
// exactly, since a misspelt one quietly reads as 0.
std::uint32_t gallery_effect_halo(const kinds::GalleryEffect &e) {
  const auto p = [&e](const char *name) { return gallery_param_get(e, name); };
  switch (e.kind) {
  case 0:  // Colored Pencil
  case 38: // Torn Edges
    return 2;
  case 1:
    // With the defaults, fidelity 2 and simplicity 4, the blur is 2.5, whose boxes reach 6, so the
    // halo is 7.
    return blur_or((1.1f - 0.3f * p("edgeFidelity")) * p("edgeSimplicity") + 0.5f, 0, 1);
  case 2: // Dry Brush
  case 4: // Fresco
    return 2 * half_plus_one(p("brushSize")) + 5;
  case 5:
    // Glow size may be negative, and the reach depends on its magnitude alone.
    return blur_or(0.6f * std::fabs(p("glowSize")) + 0.5f, 0, 1);
  case 6: {
    const std::uint64_t u = paint_daubs_brush_radius(e);
    // u - u / 2 is half the radius rounded up, so radius 7 counts as 4.
    return static_cast<std::uint32_t>(2 * std::max<std::uint64_t>(1, u - u / 2) + 6);
  }
  case 7: {
    const float third = std::max(p("strokeSize") / 3.0f, 1.0f);
    const auto a = static_cast<std::uint64_t>(std::min(third, 1.8e19f));
    const std::uint64_t r = std::max<std::uint64_t>(1, a - a / 2);
    return blur_or(0.5f * p("softness"), 0, 1) + static_cast<std::uint32_t>(2 * r + 1);
  }
  case 8:
    // Lower detail widens the blur, so the halo grows as detail falls.
    return blur_or(0.5f * p("smoothness") + 0.5f + 0.2f * (15 - p("detail")), 2, 3);
  case 9:
    return blur_or(0.6f * p("edgeThickness") + 0.6f, 2, 3);
  case 10:
    return trunc_i32((p("strokeLength") + 2) * 0.5f) + 8;
  case 11:
    return trunc_i32(1.5f * p("strokeLength")) + 2;
  case 12:
    return 2 * half_plus_one(p("brushSize")) + 1;
  case 13:
    return blur_or(0.4f * p("brushSize") + 0.5f, 0, 1);
  case 14:
    return 2 * half_plus_one((15 - p("brushDetail")) / 2.5f) + 3;
  case 15:
    // Two blurs add their reach: the defaults give 7 + 2 = 9.
    return blur_or(0.3f * p("smoothness") + 0.4f, 2, 3) + blur_or(0.5f * p("edgeWidth"), 0, 1);
  case 16:
    return trunc_i32(std::max(p("strokeLength"), 3.0f) * 0.5f) + 7;
  case 17:
    return trunc_i32(p("strokeLength") / 3.0f) + 4;
  case 18:
    return 9;
  case 19:
    return trunc_i32(0.5f * p("strokeLength")) + 3;
  case 20:
    return trunc_i32(std::ceil(1.5f * p("sprayRadius"))) + 2;
  case 21:
    return trunc_i32(std::ceil(p("sprayRadius"))) + trunc_i32(0.5f * p("strokeLength")) + 3;
  case 22:
    return blur_or(0.2f * p("strokeWidth"), 2, 3) + trunc_i32(0.5f * p("strokeWidth"));
  case 24:
    return trunc_i32(std::ceil(2 * p("distortion"))) + 2;
  case 25:
    return trunc_i32(std::ceil(0.9f * p("rippleMagnitude"))) + 2;
  case 26:
    return blur_or(0.5f * p("smoothness") + 0.3f + 0.12f * (15 - p("detail")), 2, 3);
  case 28:
    return 4;
  case 29:
    return blur_or(0.4f * p("smoothness") + 1, 2, 3);
  case 31:
    return trunc_i32(0.5f * p("strokeLength")) + 2;
  case 32:
    return blur_or(0.3f * p("size") + 0.5f, 0, 1);
  case 33:
    return 7;
  case 34:
    return blur_or(0.5f * p("detail") + 1, 0, 1);
  case 35:
    return blur_or(0.8f * p("smoothness") + 0.5f, 6, 7);
  case 37:
    return blur_or(0.3f * p("smoothness") + 0.3f, 0, 1);
  case 39:
    return 2 * trunc_i32(p("fiberLength") / 6.0f) + 2;
  case 40:
    return blur_or(0.25f * p("smoothness") + 0.3f, 2, 3) + blur_or(0.4f * p("edgeWidth"), 0, 1);
  case 44:
    return trunc_i32(std::ceil(1.5f * p("squareSize") + 3)) + 2;
  case 45:
    return trunc_i32(std::ceil((1.6f * p("cellSize") + 1) * 2.5f)) + 2;
  // Indexes beyond the catalogue also end here, as would a new effect without a case, even if it
  // reads neighbouring pixels.
  default: // Film Grain, Diffuse Glow, Chalk & Charcoal, Conté Crayon, Reticulation,
           // Craquelure, Grain, Mosaic Tiles, Texturizer
    return 0;
  }
}

} // namespace algo
