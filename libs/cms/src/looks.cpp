#include "cms/looks.hpp"

#include <algorithm>
#include <array>

namespace cms {
namespace {

using Rgb = std::array<float, 3>;
using LookFn = Rgb (*)(float r, float g, float b);

float sat(float x) { return std::clamp(x, 0.0f, 1.0f); }
float smooth(float x) { return x * x * (3.0f - 2.0f * x); }
float luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

Rgb warm(float r, float g, float b) { return {0.92f * r + 0.08f, 0.97f * g + 0.02f, 0.85f * b}; }

Rgb cool(float r, float g, float b) { return {0.86f * r, 0.97f * g + 0.01f, 0.9f * b + 0.1f}; }

Rgb teal_orange(float r, float g, float b) {
  const float l = luma(r, g, b);
  const float t = smooth(sat(l));
  const Rgb tint{t, 0.5f * (1.0f - t) + 0.62f * t, 0.3f * t + 0.55f * (1.0f - t)};
  const Rgb in{r, g, b};
  Rgb out{};
  for (int c = 0; c < 3; ++c) {
    const float x = in[c];
    out[c] = 0.75f * x + 0.25f * std::min(1.0f, 1.1f * l * tint[c]) + 0.3f * (smooth(sat(x)) - x);
  }
  return out;
}

Rgb bleach_bypass(float r, float g, float b) {
  const float l = luma(r, g, b);
  const float h = 0.5f * smooth(sat(l));
  auto channel = [&](float x) { return 0.5f * (0.55f * l + 0.45f * x) + h; };
  return {channel(r), channel(g), channel(b)};
}

Rgb faded_film(float r, float g, float b) {
  const float l = luma(r, g, b);
  auto c = [&](float x) { return 0.84f * (0.8f * x + 0.2f * l) + 0.08f; };
  return {c(r) + 0.02f, 0.96f * c(g) + 0.02f, 0.88f * c(b) + 0.02f};
}

Rgb day_for_night(float r, float g, float b) {
  const float l = luma(r, g, b);
  return {0.35f * l, 0.05f * g + 0.45f * l, 0.15f * b + 0.65f * l};
}

Rgb mono_contrast(float r, float g, float b) {
  const float m = smooth(sat(smooth(sat(luma(r, g, b)))));
  return {m, m, m};
}

Rgb cross_process(float r, float g, float b) {
  return {1.05f * smooth(sat(r)), 1.1f * g - 0.03f, 0.7f * b + 0.15f};
}

struct Look {
  std::string_view id;
  std::string_view title;
  LookFn fn;
};

constexpr std::array<Look, 8> kLooks{{
    {"warm", "Warm Filter", warm},
    {"cool", "Cool Filter", cool},
    {"tealOrange", "Teal & Orange", teal_orange},
    {"bleachBypass", "Bleach Bypass", bleach_bypass},
    {"fadedFilm", "Faded Film", faded_film},
    {"dayForNight", "Day for Night", day_for_night},
    {"monoContrast", "Mono High Contrast", mono_contrast},
    {"crossProcess", "Cross Process", cross_process},
}};

} // namespace

std::optional<Lut3D> builtin_look(std::string_view id) {
  const auto look = std::ranges::find(kLooks, id, &Look::id);
  if (look == kLooks.end())
    return std::nullopt;
  constexpr int kGrid = 33;
  Lut3D table;
  table.title = std::string(look->title);
  table.size = kGrid;
  table.data.reserve(kGrid * kGrid * kGrid * 3);
  for (int b = 0; b < kGrid; ++b)
    for (int g = 0; g < kGrid; ++g)
      for (int r = 0; r < kGrid; ++r) {
        const Rgb out = look->fn(static_cast<float>(r) * 0.03125f, static_cast<float>(g) * 0.03125f,
                                 static_cast<float>(b) * 0.03125f);
        for (float v : out)
          table.data.push_back(sat(v));
      }
  return table;
}

} // namespace cms
