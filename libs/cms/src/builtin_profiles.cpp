// The built-in catalogue: constants, once-only slots and the name lookups.

#include "cms/builtin_profiles.hpp"
#include "builtin_profiles_build.hpp"

#include "cms/profile_writer.hpp"
#include "cms/synthetic_cmyk.hpp"

#include "base/ascii.hpp"

#include <algorithm>
#include <mutex>
#include <string>

namespace cms {
namespace {

constexpr Xyz white_from(double x, double y) { return {x / y, 1.0, (1.0 - x - y) / y}; }

constexpr Xyz kD65 = white_from(0.3127, 0.3290);
constexpr Xyz kAcesWhite = white_from(0.32168, 0.33767);

const ToneCurve &srgb_curve() {
  static const ToneCurve c =
      curve::Parametric{3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0}};
  return c;
}

const ToneCurve &rec2020_curve() {
  static const ToneCurve c =
      curve::Parametric{3, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081, 0, 0}};
  return c;
}

struct Entry {
  BuiltinProfile id;
  std::string_view key;
  std::string_view description;
  std::array<std::string_view, 5> aliases; // normalised; unused places are empty
};

const std::array<Entry, kBuiltinProfileCount> &entries() {
  using B = BuiltinProfile;
  static const std::array<Entry, kBuiltinProfileCount> table{{
      {B::Srgb, "srgb", "sRGB IEC61966-2.1", {"srgb", "srgbiec61966", "srgbiec6196621"}},
      {B::DisplayP3, "display-p3", "Display P3", {"p3", "displayp3"}},
      {B::AdobeRgbCompat,
       "adobe-rgb-compat",
       "Adobe RGB (1998)-compatible (Sorvanta)",
       {"adobergb", "clayrgb", "adobergb1998", "adobergbcompat"}},
      {B::ProphotoCompat,
       "prophoto-compat",
       "ProPhoto RGB-compatible (ROMM primaries, Sorvanta)",
       {"romm", "rommrgb", "prophoto", "prophotorgb", "prophotocompat"}},
      {B::LinearSrgb,
       "linear-srgb",
       "Linear sRGB (Sorvanta)",
       {"linear", "linearsrgb", "srgblinear"}},
      {B::AcesCg, "aces-cg", "ACEScg (AP1, linear, Sorvanta)", {"acescg"}},
      {B::Rec2020, "rec2020", "Rec. ITU-R BT.2020 (Sorvanta)", {"bt2020", "rec2020"}},
      {B::GrayGamma22,
       "gray-gamma-2.2",
       "Gray Gamma 2.2 (Sorvanta)",
       {"gray", "gamma22", "graygamma22"}},
      {B::SGray, "sgray", "sGray (sRGB tone curve, Sorvanta)", {"sgray", "graysrgb"}},
      {B::DotGain20Compat,
       "dot-gain-20-compat",
       "Dot Gain 20%-compatible (gamma 1.732, Sorvanta)",
       {"dotgain", "dotgain20", "dotgain20compat"}},
      {B::LabD50, "lab-d50", "Lab D50 identity (Sorvanta)", {"lab", "labd50", "cielab"}},
      {B::CoatedCmyk,
       "coated-cmyk",
       kCoatedCmykDescription,
       {"cmyk", "coatedcmyk", "defaultcmyk", "lumivandrecoatedcmyk"}},
  }};
  return table;
}

constexpr std::string_view kLinearGrayDescription = "Linear Gray (Sorvanta)";

const Entry &entry_of(BuiltinProfile id) { return entries()[static_cast<std::size_t>(id)]; }

IccProfile rgb_entry(BuiltinProfile id) {
  using B = BuiltinProfile;
  using P = std::array<Chromaticity, 3>;
  constexpr P kSrgb{{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}};
  const std::string_view d = entry_of(id).description;
  switch (id) {
  case B::Srgb:
    return matrix_trc_profile(d, kSrgb, kD65, srgb_curve());
  case B::DisplayP3:
    return matrix_trc_profile(d, {{{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}}}, kD65, srgb_curve());
  case B::AdobeRgbCompat:
    return matrix_trc_profile(d, {{{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}}}, kD65,
                              curve::Gamma{563.0 / 256.0});
  case B::ProphotoCompat:
    return matrix_trc_profile(d, {{{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}}}, kD50,
                              curve::Gamma{1.8});
  case B::LinearSrgb:
    return matrix_trc_profile(d, kSrgb, kD65, curve::Gamma{1.0});
  case B::AcesCg:
    return matrix_trc_profile(d, {{{0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}}}, kAcesWhite,
                              curve::Gamma{1.0});
  default:
    return matrix_trc_profile(d, {{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}}, kD65,
                              rec2020_curve());
  }
}

IccProfile build_entry(BuiltinProfile id) {
  using B = BuiltinProfile;
  const std::string_view d = entry_of(id).description;
  switch (id) {
  case B::GrayGamma22:
    return gray_trc_profile(d, curve::Gamma{2.2});
  case B::SGray:
    return gray_trc_profile(d, srgb_curve());
  case B::DotGain20Compat:
    return gray_trc_profile(d, curve::Gamma{1.732});
  case B::LabD50:
    return lab_identity_profile(d);
  case B::CoatedCmyk: {
    // The stored image is the synthesis result; synthesising is only the fallback.
    auto parsed = parse_profile(synthetic_coated_cmyk_image());
    return parsed ? std::move(*parsed) : synthetic_coated_cmyk();
  }
  default:
    return rgb_entry(id);
  }
}

// One once-only slot per catalogue entry plus the linear grey profile.
struct Slots {
  std::array<std::once_flag, kBuiltinProfileCount + 1> once;
  std::array<std::shared_ptr<const IccProfile>, kBuiltinProfileCount + 1> profiles;
};

Slots &slots() {
  static Slots s;
  return s;
}

std::string normalised(std::string_view name) {
  std::string out;
  for (char c : name) {
    c = base::ascii_lower(c);
    if (base::is_ascii_alnum(c))
      out.push_back(c);
  }
  return out;
}

} // namespace

std::span<const BuiltinProfile> builtin_profile_catalogue() {
  static const std::array<BuiltinProfile, kBuiltinProfileCount> ids = [] {
    std::array<BuiltinProfile, kBuiltinProfileCount> out{};
    for (std::size_t i = 0; i < kBuiltinProfileCount; ++i)
      out[i] = entries()[i].id;
    return out;
  }();
  return ids;
}

std::string_view builtin_profile_key(BuiltinProfile entry) { return entry_of(entry).key; }

std::string_view builtin_profile_description(BuiltinProfile entry) {
  return entry_of(entry).description;
}

std::shared_ptr<const IccProfile> builtin_profile(BuiltinProfile entry) {
  const auto index = static_cast<std::size_t>(entry);
  Slots &s = slots();
  std::call_once(s.once[index], [&] {
    s.profiles[index] = std::make_shared<const IccProfile>(build_entry(entry));
  });
  return s.profiles[index];
}

std::shared_ptr<const IccProfile> linear_gray_profile() {
  Slots &s = slots();
  std::call_once(s.once[kBuiltinProfileCount], [&] {
    s.profiles[kBuiltinProfileCount] = std::make_shared<const IccProfile>(
        gray_trc_profile(kLinearGrayDescription, curve::Gamma{1.0}));
  });
  return s.profiles[kBuiltinProfileCount];
}

std::optional<BuiltinProfile> builtin_profile_from_name(std::string_view name) {
  const std::string key = normalised(name);
  if (!key.empty())
    for (const Entry &e : entries())
      if (std::ranges::find(e.aliases, std::string_view(key)) != e.aliases.end())
        return e.id;
  for (const Entry &e : entries())
    if (base::ascii_iequals(name, e.description))
      return e.id;
  return std::nullopt;
}

std::shared_ptr<const IccProfile> builtin_profile_for_space(IccColorSpace space) {
  switch (space.kind) {
  case IccColorSpace::Kind::Rgb:
    return builtin_profile(BuiltinProfile::Srgb);
  case IccColorSpace::Kind::Gray:
    return builtin_profile(BuiltinProfile::DotGain20Compat);
  case IccColorSpace::Kind::Cmyk:
    return builtin_profile(BuiltinProfile::CoatedCmyk);
  case IccColorSpace::Kind::Lab:
    return builtin_profile(BuiltinProfile::LabD50);
  default:
    return nullptr;
  }
}

std::optional<std::uint8_t> intent_from_name(std::string_view name) {
  const std::string n = normalised(name);
  if (n.size() == 1)
    return n[0] >= '0' && n[0] <= '3' ? std::optional<std::uint8_t>(n[0] - '0') : std::nullopt;
  if (n == "perceptual")
    return 0;
  if (n == "relative" || n == "colorimetric" || n == "relativecolorimetric")
    return 1;
  if (n == "saturation")
    return 2;
  if (n == "absolute" || n == "absolutecolorimetric")
    return 3;
  return std::nullopt;
}

std::optional<IccProfile> gray_profile_as_rgb(const IccProfile &p) {
  if (!p.gray_trc || p.pcs_is_lab)
    return std::nullopt;
  IccProfile rgb;
  rgb.profile_class = p.profile_class;
  rgb.color_space = {IccColorSpace::Kind::Rgb, 0};
  rgb.pcs_is_lab = false;
  rgb.version_major = p.version_major;
  rgb.version_minor = p.version_minor;
  rgb.rendering_intent = p.rendering_intent;
  rgb.media_white_point = p.media_white_point;
  rgb.media_black_point = p.media_black_point;
  rgb.chromatic_adaptation = p.chromatic_adaptation;
  const double x = 0.9642 / 3, y = 1.0 / 3, z = 0.8249 / 3;
  rgb.colorant_matrix = Matrix3{x, x, x, y, y, y, z, z, z};
  rgb.rgb_trc = std::array<ToneCurve, 3>{*p.gray_trc, *p.gray_trc, *p.gray_trc};
  rgb.a2b = p.a2b;
  rgb.b2a = p.b2a;
  rgb.description = p.description + " (as RGB)";
  rgb.copyright = p.copyright;
  return rgb;
}

} // namespace cms
