/*
 * Turns one adjustment layer into what its GPU pass needs: an operation code, a few rows of float
 * parameters and, for some adjustments, lookup rows of kLutWidth floats. adjustment_cpu_reason
 * answers whether the adjustment has to stay on the CPU, and adjust_params does the translation
 * with one visitor branch per adjustment type. Curve-like adjustments are sampled into tables
 * here, while the others pass their settings on, scaled or clamped. The functions keep no state
 * between calls.
 */
#include "gpu/adjust_params.hpp"

#include "gpu/plan_blocks.hpp"

#include "compose/adjust.hpp"
#include "compose/color_balance.hpp"
#include "compose/hue_sat.hpp"
#include "compose/photo_filter.hpp"
#include "compose/tone_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace gpu::plan {
namespace {

// Merges the lambdas into one visitor. A lambda taking the exact type wins over the generic `const
// auto &` one, which therefore only catches alternatives without a branch of their own.
template <class... F> struct Overload : F... { using F::operator()...; };

std::uint8_t sample_byte(color::SampleFormat sample) noexcept {
  switch (sample) {
  case color::SampleFormat::U8:
    return compose::kSampleU8;
  case color::SampleFormat::U16:
    return compose::kSampleU16;
  default:
    return compose::kSampleF32;
  }
}

// Brings any input to exactly kLutWidth floats: a shorter one is padded with zeros, a longer one
// is cut without notice.
std::vector<float> row_of(std::span<const float> values) {
  std::vector<float> row(kLutWidth, 0.0f);
  std::copy_n(values.begin(), std::min(values.size(), kLutWidth), row.begin());
  return row;
}

// Halves move away from zero, so 127.5 gives 128 and -2.5 gives -3.
float round_half_away(float v) { return std::round(v); }

bool lab_or_cmyk(color::ColorMode mode) {
  return mode == color::ColorMode::Lab || mode == color::ColorMode::Cmyk;
}

// One table per colour channel, sampled for the given sample format, plus a flag for each channel
// whose curve changes nothing.
AdjustParams tone_params(const doc::Adjustment &adjustment, color::SampleFormat sample) {
  AdjustParams out;
  out.op_kind = 7;
  const compose::ToneLutSet luts = compose::tone_lut_set(adjustment, sample_byte(sample));
  const std::uint8_t identity = compose::curves_identity_channels(adjustment, sample_byte(sample));
  out.lut = LutRows{row_of(luts[0]), row_of(luts[1]), row_of(luts[2])};
  // Bit c of the mask becomes the float p[0][c]: a mask of binary 101 gives 1, 0, 1.
  for (int c = 0; c < 3; ++c)
    out.p[0][c] = (identity >> c) & 1 ? 1.0f : 0.0f;
  return out;
}

// Samples one colour channel of the gradient at t = i / 4095. The search takes the first stop at
// or past t, so the stops have to be in ascending order of position.
std::vector<float> gradient_map_row(const doc::GradientMap &map, int channel) {
  std::vector<float> row(kLutWidth);
  const auto &stops = map.stops;
  for (std::size_t i = 0; i < kLutWidth; ++i) {
    const float t = static_cast<float>(i) / 4095;
    // Without stops the row is the straight ramp from input to output.
    if (stops.empty()) {
      row[i] = t;
      continue;
    }
    if (stops.size() == 1 || t <= stops.front().position) {
      row[i] = stops.front().color[channel];
      continue;
    }
    // Kept when no stop lies at or past t, so the last colour continues to the end of the row.
    float value = stops.back().color[channel];
    for (std::size_t k = 1; k < stops.size(); ++k) {
      if (t <= stops[k].position) {
        const float span = stops[k].position - stops[k - 1].position;
        // The share of the way between the two neighbouring stops: with stops at 0.2 and 0.6, t =
        // 0.3 gives 0.25. Of two stops at one position, the earlier ends the ramp below it and the
        // later starts the one above.
        const float f = span > 0 ? (t - stops[k - 1].position) / span : 0.0f;
        value = stops[k - 1].color[channel] +
                (stops[k].color[channel] - stops[k - 1].color[channel]) * f;
        break;
      }
    }
    row[i] = value;
  }
  return row;
}

} // namespace

// The variant's index picks the name, so this list has to follow the order of the alternatives in
// doc::Adjustment; one inserted there needs its name at the same place here.
std::string_view adjustment_name(const doc::Adjustment &adjustment) {
  constexpr std::array<std::string_view, 17> names{"Brightness/Contrast",
                                                   "Levels",
                                                   "Curves",
                                                   "Exposure",
                                                   "Vibrance",
                                                   "Hue/Saturation",
                                                   "Color Balance",
                                                   "Black & White",
                                                   "Photo Filter",
                                                   "Channel Mixer",
                                                   "Color Lookup",
                                                   "Invert",
                                                   "Posterize",
                                                   "Threshold",
                                                   "Gradient Map",
                                                   "Selective Color",
                                                   ""};
  return names[adjustment.index()];
}

// Answers the text to report when the adjustment cannot run as a GPU pass, or nothing when it can.
// The colour mode or the adjustment's own space decides first, and the gradient stops are only
// looked at after that.
std::optional<std::string> adjustment_cpu_reason(const doc::Adjustment &adjustment,
                                                 color::ColorMode mode,
                                                 color::SampleFormat sample) {
  const bool cpu =
      std::visit(Overload{
                     [&](const doc::BrightnessContrast &) { return lab_or_cmyk(mode); },
                     [&](const doc::Levels &a) { return a.space != doc::AdjustmentSpace::Rgb; },
                     [&](const doc::Curves &a) { return a.space != doc::AdjustmentSpace::Rgb; },
                     [&](const doc::HueSaturation &a) {
                       // Colorize is the exception that stays on the GPU in CMYK.
                       return mode == color::ColorMode::Cmyk && !a.colorize;
                     },
                     [&](const doc::ColorBalance &) { return mode == color::ColorMode::Cmyk; },
                     [&](const doc::Invert &) { return lab_or_cmyk(mode); },
                     [&](const doc::Posterize &) { return lab_or_cmyk(mode); },
                     [&](const doc::Threshold &) { return lab_or_cmyk(mode); },
                     [&](const doc::GradientMap &) { return mode == color::ColorMode::Lab; },
                     [&](const auto &) { return false; },
                 },
                 adjustment);
  if (cpu)
    return fmt::format("{}, on CMYK/Lab channels (evaluated on the CPU)",
                       adjustment_name(adjustment));
  // A gradient map that passes the mode test can still be refused for the positions of its stops;
  // the spacing check's own text is then passed on.
  if (const auto *map = std::get_if<doc::GradientMap>(&adjustment)) {
    std::vector<float> positions;
    for (const auto &stop : map->stops)
      positions.push_back(stop.position);
    if (auto why = check_stop_spacing(positions))
      return why;
  }
  (void)sample;
  return std::nullopt;
}

// Each branch starts from a default AdjustParams and sets the code, the parameters and the tables
// its kernel reads. The positions inside `p` and the order of the lookup rows are a contract with
// the kernels, so both sides have to change together.
AdjustParams adjust_params(const doc::Adjustment &adjustment, bool one_channel_or_float,
                           float transfer_gamma, color::SampleFormat sample) {
  // Vibrance and the photo filter receive this value; 0 stands for neither one-channel nor float
  // data.
  const float T = one_channel_or_float ? transfer_gamma : 0.0f;
  const bool f32 = sample == color::SampleFormat::F32;
  return std::visit(
      Overload{
          [&](const doc::BrightnessContrast &a) {
            AdjustParams out;
            // The newer form is a plain curve, so all three channels share one table and the same
            // code as tone_params.
            if (!a.legacy) {
              out.op_kind = 7;
              const auto curve = compose::brightness_contrast_curve_lut(a.brightness, a.contrast);
              out.lut = LutRows{row_of(curve), row_of(curve), row_of(curve)};
              return out;
            }
            out.op_kind = 4;
            // The ceiling of 99 keeps the slope 1 / (1 - c / 100) finite: 50 gives 2, 99 gives
            // about 100. At the other end, -100 gives a slope of 0.
            const float c = std::clamp(a.contrast, -100.0f, 99.0f);
            const float pivot = f32 ? 127.0f / 255 : 128.0f / 255;
            // The sign of the contrast decides which slot carries the brightness. Brightness 51
            // with contrast 50 gives {0.2, 2, pivot, 0}, and with contrast -50 it gives {0, 0.5,
            // pivot, 0.2}.
            if (c >= 0)
              out.p[0] = {a.brightness / 255, 1 / (1 - c / 100), pivot, 0};
            else
              out.p[0] = {0, 1 + c / 100, pivot, a.brightness / 255};
            return out;
          },
          [&](const doc::Levels &a) {
            // Integer samples go through tables; float samples get the raw settings instead, five
            // per channel in one row, with the master at offset 0 and channel k at 5 (k + 1).
            if (!f32)
              return tone_params(adjustment, sample);
            AdjustParams out;
            out.op_kind = 17;
            std::vector<float> values;
            auto push = [&](const doc::LevelsChannel &l) {
              values.insert(values.end(), {l.in_black, l.in_white, std::max(l.gamma, 0.01f),
                                           l.out_black, l.out_white});
            };
            push(a.master);
            for (const auto &l : a.per_channel)
              push(l);
            out.lut = LutRows{row_of(values)};
            return out;
          },
          [&](const doc::Curves &) { return tone_params(adjustment, sample); },
          [&](const doc::Exposure &a) {
            AdjustParams out;
            out.op_kind = 6;
            // Exposure counts in stops, so 1 gives a factor of 2 and -1 a factor of 0.5. Gamma is
            // held at 0.01 or more, which keeps it off zero and out of the negatives.
            out.p[0] = {std::exp2(a.exposure), a.offset, std::max(a.gamma, 0.01f),
                        one_channel_or_float ? transfer_gamma : 2.2f};
            return out;
          },
          [&](const doc::Vibrance &a) {
            AdjustParams out;
            out.op_kind = 9;
            out.p[0] = {a.vibrance / 100, a.saturation / 100, T,
                        f32 ? std::numeric_limits<float>::max() : 1.0f};
            out.p[1] = {0.5001f, 0.0887f, 0.4374f, 0.7573f};
            out.p[2] = {-0.8113f, 0.5154f, 2.8026f, 0};
            return out;
          },
          [&](const doc::HueSaturation &a) {
            AdjustParams out;
            out.op_kind = 8;
            out.p[0] = {a.hue, a.saturation / 100, a.lightness / 100, a.colorize ? 1.0f : 0.0f};
            const bool all_zero = std::ranges::all_of(a.ranges, [](const doc::HueRange &r) {
              return r.hue == 0 && r.saturation == 0 && r.lightness == 0;
            });
            // Colorize, or ranges that are all zero, need no tables, and the pass then depends on
            // p[0] alone.
            if (a.colorize || all_zero)
              return out;
            const compose::HueRangeLuts rows = compose::hue_range_luts(a);
            out.lut = LutRows{row_of(rows.hue), row_of(rows.saturation), row_of(rows.lightness)};
            // Set only together with the three rows above, so it marks that the tables exist.
            out.p[1] = {1, 0, 0, 0};
            return out;
          },
          [&](const doc::ColorBalance &a) {
            AdjustParams out;
            out.op_kind = 7;
            LutRows rows(3, std::vector<float>(kLutWidth));
            // Row c is the balance function of channel c, evaluated at every table position; the
            // shader then needs a lookup only.
            for (int c = 0; c < 3; ++c)
              for (std::size_t i = 0; i < kLutWidth; ++i)
                rows[c][i] = compose::color_balance_channel(a.shadows, a.midtones, a.highlights,
                                                            a.preserve_luminosity, c,
                                                            static_cast<float>(i) / 4095);
            out.lut = std::move(rows);
            return out;
          },
          [&](const doc::BlackWhite &a) {
            AdjustParams out;
            out.op_kind = 12;
            out.p[0] = {a.weights[0], a.weights[1], a.weights[2], a.weights[3]};
            // The six weights run on from p[0] into the first two places here; the third tells
            // whether p[2] holds a tint.
            out.p[1] = {a.weights[4], a.weights[5], a.tint ? 1.0f : 0.0f, 0};
            if (a.tint)
              out.p[2] = {(*a.tint)[0], (*a.tint)[1], (*a.tint)[2], 0};
            return out;
          },
          [&](const doc::PhotoFilter &a) {
            AdjustParams out;
            out.op_kind = 11;
            // For float samples, keeping the luminosity is built into the matrix; for the others
            // the matrix leaves it out and p[3][0] asks for it, so it is applied in one place
            // only.
            const auto m = compose::adjust::photo_filter_matrix(a.color, a.density,
                                                                f32 && a.preserve_luminosity);
            for (int r = 0; r < 3; ++r)
              out.p[r] = {m[3 * r], m[3 * r + 1], m[3 * r + 2], 0};
            out.p[3] = {a.preserve_luminosity && !f32 ? 1.0f : 0.0f, T, 0, 0};
            return out;
          },
          [&](const doc::ChannelMixer &a) {
            AdjustParams out;
            out.op_kind = 10;
            for (int r = 0; r < 3; ++r) {
              auto row = a.matrix[r];
              if (f32) {
                // Float coefficients are cut towards zero to steps of 1/1024: 0.3 becomes
                // 307/1024, about 0.2998.
                for (int k = 0; k < 3; ++k)
                  row[k] = std::trunc(row[k] * 1024) / 1024;
                row[3] *= 255.0f / 512;
              }
              out.p[r] = row;
            }
            out.p[3] = {a.monochrome ? 1.0f : 0.0f, 0, 0, 0};
            return out;
          },
          [&](const doc::ColorLookup &a) {
            AdjustParams out;
            const std::uint64_t n = a.size;
            // Dividing the table's length instead of multiplying n keeps the test free of
            // overflow. Once it passes, 3 n n n floats are known to be there: 107,811 for n = 33.
            if (!a.lut || n < 2 || n > 2'000'000 || a.lut->size() / 3 / n / n < n)
              return out; // no usable table: the identity
            out.op_kind = 16;
            // Only the floats the cube needs are taken; extra ones at the end of the table are
            // ignored.
            out.lut = lut_rows_from_floats(std::span(*a.lut).first(3 * n * n * n));
            out.p[0] = {static_cast<float>(n), a.tetrahedral ? 1.0f : 0.0f, a.dither ? 1.0f : 0.0f,
                        0};
            return out;
          },
          [&](const doc::Invert &) {
            AdjustParams out;
            out.op_kind = 1;
            return out;
          },
          [&](const doc::Posterize &a) {
            AdjustParams out;
            out.op_kind = 3;
            // Fewer than 2 levels would leave no step between black and white, so 0 and 1 are
            // raised to 2.
            out.p[0] = {static_cast<float>(std::clamp<std::uint32_t>(a.levels, 2, 255)),
                        sample == color::SampleFormat::U16 ? 1.0f : 0.0f, 0, 0};
            return out;
          },
          [&](const doc::Threshold &a) {
            AdjustParams out;
            out.op_kind = 2;
            const float g = round_half_away(a.level * 255);
            if (sample == color::SampleFormat::U8)
              out.p[0] = {g, 1, 0, 0};
            else if (sample == color::SampleFormat::U16)
              out.p[0] = {g, 2, round_half_away(g * 32768 / 255), 0};
            else
              out.p[0] = {g, 0, 0, 0};
            return out;
          },
          [&](const doc::GradientMap &a) {
            AdjustParams out;
            out.op_kind = 13;
            // The reverse flag travels to the kernel; the rows below are built in forward order
            // either way.
            out.p[0] = {a.reverse ? 1.0f : 0.0f, a.dither ? 1.0f : 0.0f, 0, 0};
            out.lut =
                LutRows{gradient_map_row(a, 0), gradient_map_row(a, 1), gradient_map_row(a, 2)};
            return out;
          },
          [&](const doc::SelectiveColor &a) {
            AdjustParams out;
            out.op_kind = 15;
            std::vector<float> values;
            for (const auto &range : a.adjustments)
              values.insert(values.end(), range.begin(), range.end());
            // All ranges are laid end to end in one row, so together they have to fit in kLutWidth
            // floats.
            out.lut = LutRows{row_of(values)};
            out.p[0] = {a.relative ? 1.0f : 0.0f, 0, 0, 0};
            return out;
          },
          [&](const auto &) { return AdjustParams{}; },
      },
      adjustment);
}

// Cuts the values into consecutive rows and pads the last with zeros: two and a half widths give
// three rows, and no values give none.
LutRows lut_rows_from_floats(std::span<const float> values) {
  LutRows rows;
  for (std::size_t at = 0; at < values.size(); at += kLutWidth)
    rows.push_back(row_of(values.subspan(at)));
  return rows;
}

} // namespace gpu::plan
