#pragma once
// The blending of Apply Image and Calculations: one base value b (what is changed) and one source
// value s (what is laid over it), both plane values (0 black, 1 white), give one result clamped
// to 0..1. The record is read once per command from "blending", "scale" and "offset"; the sample
// function allocates nothing and works in 32-bit floats in the order its formulas are written.

#include "color/blend_mode.hpp"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <string>

namespace engine {

enum class ChannelBlendKind : std::uint8_t { Mode, Add, Subtract };

struct ChannelBlend {
  ChannelBlendKind kind = ChannelBlendKind::Mode;
  color::BlendMode mode = color::BlendMode::Multiply;
  float scale = 1;  // divisor of Add and Subtract, 1..2
  float offset = 0; // addend of Add and Subtract in plane units, -1..1
};

// The record, or "unsupported blending `{}`" for a name that is no per-channel mode; the caller
// turns the text into its own command's invalid-parameters error.
[[nodiscard]] std::expected<ChannelBlend, std::string>
parse_channel_blending(const nlohmann::json &params);

namespace channel_blend_detail {

inline float burn_or_dodge_half(float b, float s) {
  // Hard Mix's first value, the tests in the order they are written.
  if (s <= 0.5f) {
    if (b >= 0.9999f)
      return 1;
    if (s <= 0)
      return 0;
    return 1 - std::min((1 - b) / (2 * s), 1.0f);
  }
  if (b <= 0.0001f)
    return 0;
  if (s >= 1)
    return 1;
  return std::min(b / (2 * (1 - s)), 1.0f);
}

inline float xor_of(float b, float s) {
  const auto byte = [](float v) {
    const long q = std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f);
    return static_cast<unsigned>(std::clamp(q, 0L, 255L));
  };
  return static_cast<float>(byte(b) ^ byte(s)) / 255.0f;
}

inline float mode_value(color::BlendMode mode, float b, float s) {
  using color::BlendMode;
  switch (mode) {
  case BlendMode::Darken:
    return std::min(b, s);
  case BlendMode::Multiply:
    return b * s;
  case BlendMode::ColorBurn:
    return b >= 1 ? 1 : s <= 0 ? 0 : 1 - std::min((1 - b) / s, 1.0f);
  case BlendMode::LinearBurn:
    return std::max(b + s - 1, 0.0f);
  case BlendMode::Lighten:
    return std::max(b, s);
  case BlendMode::Screen:
    return b + s - b * s;
  case BlendMode::ColorDodge:
    return b <= 0 ? 0 : s >= 1 ? 1 : std::min(b / (1 - s), 1.0f);
  case BlendMode::LinearDodge:
    return std::min(b + s, 1.0f);
  case BlendMode::Overlay:
    return b <= 0.5f ? 2 * b * s : s + (2 * b - 1) - (2 * b - 1) * s;
  case BlendMode::SoftLight:
    return s <= 0.5f ? 2 * b * s + b * b * (1 - 2 * s)
                     : 2 * b * (1 - s) + std::sqrt(std::max(b, 0.0f)) * (2 * s - 1);
  case BlendMode::HardLight:
    return s <= 0.5f ? 2 * b * s : b + (2 * s - 1) - (2 * s - 1) * b;
  case BlendMode::VividLight:
    if (s <= 0)
      return 0;
    if (s >= 1)
      return 1;
    if (s <= 0.5f)
      return b >= 1 ? 1 : 1 - std::min((1 - b) / (2 * s), 1.0f);
    return b <= 0 ? 0 : std::min(b / (1 - 2 * (s - 0.5f)), 1.0f);
  case BlendMode::LinearLight:
    return std::clamp(b + 2 * s - 1, 0.0f, 1.0f);
  case BlendMode::PinLight:
    return s <= 0.5f ? std::min(b, 2 * s) : std::max(b, 2 * s - 1);
  case BlendMode::HardMix:
    return burn_or_dodge_half(b, s) >= 0.499999f ? 1 : 0;
  case BlendMode::Difference:
    return std::abs(b - s);
  case BlendMode::Exclusion:
    return b + s - 2 * b * s;
  case BlendMode::Subtract:
    return std::max(b - s, 0.0f);
  case BlendMode::Divide:
    if (s <= 0)
      return b > 0 ? 1 : 0;
    return std::min(b / s, 1.0f);
  case BlendMode::Reflect:
    return s >= 1 ? 1 : std::min(b * b / (1 - s), 1.0f);
  case BlendMode::Glow:
    return b >= 1 ? 1 : std::min(s * s / (1 - b), 1.0f);
  case BlendMode::Negation:
    return 1 - std::abs(1 - b - s);
  case BlendMode::Xor:
    return xor_of(b, s);
  case BlendMode::PaintNetColorBurn:
    return s <= 0 ? 0 : std::max(1 - (1 - b) / s, 0.0f);
  case BlendMode::PaintNetColorDodge:
    return s >= 1 ? 1 : std::min(b / (1 - s), 1.0f);
  default: // Normal, and the modes the parser refuses
    return s;
  }
}

} // namespace channel_blend_detail

// The blended value of base b and source s, clamped to 0..1.
inline float blend_channel_sample(const ChannelBlend &blend, float b, float s) {
  float x = 0;
  switch (blend.kind) {
  case ChannelBlendKind::Add:
    x = (b + s) / blend.scale + blend.offset;
    break;
  case ChannelBlendKind::Subtract:
    x = (b - s) / blend.scale + blend.offset;
    break;
  default:
    x = channel_blend_detail::mode_value(blend.mode, b, s);
  }
  return std::min(std::max(x, 0.0f), 1.0f);
}

// Calls fn once with a callable op(b, s) equal to blend_channel_sample for this record, its mode
// fixed at compile time, so per-sample loops carry no switch over the blending.
template <class Fn> decltype(auto) with_channel_blend(const ChannelBlend &blend, Fn &&fn) {
  const auto clamp01 = [](float x) { return std::min(std::max(x, 0.0f), 1.0f); };
  if (blend.kind == ChannelBlendKind::Add)
    return fn([=, scale = blend.scale, offset = blend.offset](float b, float s) {
      return clamp01((b + s) / scale + offset);
    });
  if (blend.kind == ChannelBlendKind::Subtract)
    return fn([=, scale = blend.scale, offset = blend.offset](float b, float s) {
      return clamp01((b - s) / scale + offset);
    });
  using color::BlendMode;
  const auto mode = [&]<BlendMode M>() {
    return fn([=](float b, float s) { return clamp01(channel_blend_detail::mode_value(M, b, s)); });
  };
  switch (blend.mode) {
  case BlendMode::Darken:
    return mode.template operator()<BlendMode::Darken>();
  case BlendMode::Multiply:
    return mode.template operator()<BlendMode::Multiply>();
  case BlendMode::ColorBurn:
    return mode.template operator()<BlendMode::ColorBurn>();
  case BlendMode::LinearBurn:
    return mode.template operator()<BlendMode::LinearBurn>();
  case BlendMode::Lighten:
    return mode.template operator()<BlendMode::Lighten>();
  case BlendMode::Screen:
    return mode.template operator()<BlendMode::Screen>();
  case BlendMode::ColorDodge:
    return mode.template operator()<BlendMode::ColorDodge>();
  case BlendMode::LinearDodge:
    return mode.template operator()<BlendMode::LinearDodge>();
  case BlendMode::Overlay:
    return mode.template operator()<BlendMode::Overlay>();
  case BlendMode::SoftLight:
    return mode.template operator()<BlendMode::SoftLight>();
  case BlendMode::HardLight:
    return mode.template operator()<BlendMode::HardLight>();
  case BlendMode::VividLight:
    return mode.template operator()<BlendMode::VividLight>();
  case BlendMode::LinearLight:
    return mode.template operator()<BlendMode::LinearLight>();
  case BlendMode::PinLight:
    return mode.template operator()<BlendMode::PinLight>();
  case BlendMode::HardMix:
    return mode.template operator()<BlendMode::HardMix>();
  case BlendMode::Difference:
    return mode.template operator()<BlendMode::Difference>();
  case BlendMode::Exclusion:
    return mode.template operator()<BlendMode::Exclusion>();
  case BlendMode::Subtract:
    return mode.template operator()<BlendMode::Subtract>();
  case BlendMode::Divide:
    return mode.template operator()<BlendMode::Divide>();
  case BlendMode::Reflect:
    return mode.template operator()<BlendMode::Reflect>();
  case BlendMode::Glow:
    return mode.template operator()<BlendMode::Glow>();
  case BlendMode::Negation:
    return mode.template operator()<BlendMode::Negation>();
  case BlendMode::Xor:
    return mode.template operator()<BlendMode::Xor>();
  case BlendMode::PaintNetColorBurn:
    return mode.template operator()<BlendMode::PaintNetColorBurn>();
  case BlendMode::PaintNetColorDodge:
    return mode.template operator()<BlendMode::PaintNetColorDodge>();
  default:
    return mode.template operator()<BlendMode::Normal>();
  }
}

} // namespace engine
