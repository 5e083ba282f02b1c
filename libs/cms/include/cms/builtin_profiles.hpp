#pragma once
// The program's own profiles: twelve catalogue entries chosen by key, alias or description,
// plus the internal "Linear Gray (Sorvanta)". Each is an ordinary sealed IccProfile, built on
// first request (once, even when several threads ask at the same time) and shared for the life
// of the process. Nothing here fails: lookups answer with nothing and the caller decides the
// message.

#include "cms/profile.hpp"
#include "cms/tone_curve.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace cms {

// Catalogue order: the order of listing.
enum class BuiltinProfile : std::uint8_t {
  Srgb,
  DisplayP3,
  AdobeRgbCompat,
  ProphotoCompat,
  LinearSrgb,
  AcesCg,
  Rec2020,
  GrayGamma22,
  SGray,
  DotGain20Compat,
  LabD50,
  CoatedCmyk,
};

inline constexpr std::size_t kBuiltinProfileCount = 12;

// The entries in catalogue order.
std::span<const BuiltinProfile> builtin_profile_catalogue();

std::string_view builtin_profile_key(BuiltinProfile entry);
std::string_view builtin_profile_description(BuiltinProfile entry);

std::shared_ptr<const IccProfile> builtin_profile(BuiltinProfile entry);
std::shared_ptr<const IccProfile> linear_gray_profile();

// By key, alias (letters and digits only, any case) or exact description (ASCII case ignored).
[[nodiscard]] std::optional<BuiltinProfile> builtin_profile_from_name(std::string_view name);

// The default profile of a colour space (Rgb, Gray, Cmyk, Lab); null for every other space.
std::shared_ptr<const IccProfile> builtin_profile_for_space(IccColorSpace space);

// An RGB matrix/TRC profile whose neutrals map like the grey profile's values, or nothing when
// the profile has no grey curve or connects through Lab. The result is not sealed.
[[nodiscard]] std::optional<IccProfile> gray_profile_as_rgb(const IccProfile &profile);

// 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute colorimetric.
[[nodiscard]] std::optional<std::uint8_t> intent_from_name(std::string_view name);

using Chromaticity = std::array<double, 2>;

IccProfile matrix_trc_profile(std::string_view description,
                              const std::array<Chromaticity, 3> &primaries, const Xyz &white,
                              const ToneCurve &curve);
IccProfile gray_trc_profile(std::string_view description, const ToneCurve &curve);

// Rows X, Y, Z; columns red, green, blue. Nothing when the primaries are dependent.
[[nodiscard]] std::optional<Matrix3> rgb_to_xyz_matrix(const std::array<Chromaticity, 3> &primaries,
                                                       const Xyz &white);
Matrix3 bradford_adaptation(const Xyz &source_white, const Xyz &destination_white);

} // namespace cms
