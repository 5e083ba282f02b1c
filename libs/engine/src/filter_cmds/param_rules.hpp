/*
 * Holds constant tables that say which parameter values a filter accepts. Small builder functions
 * make a ParamSpec for one value, the key arrays pair such specs with parameter names, and each
 * ParamRules ties one array to a strictness. The checks in filter_params.cpp read these tables and
 * hold the logic, so a changed limit or alternative here changes both what is accepted and the
 * text of the refusal. Nothing marks a key as required: the rules judge only keys that are
 * present.
 */
#pragma once
// The fixed parameter rules of the filters: a row of the catalogue points at its filter's rules.
// Strict rules refuse unknown keys and check each own key; common-keys-only rules accept just
// "layer", "target" and "coalesce"; choices-only rules check the choice keys they name and let
// every other key through.

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace engine::param_rules {

// The kind decides which fields count: Number reads min and max, UnsignedUpTo reads max_unsigned,
// Choice reads alternatives, and Bool reads none. The builders below fill the fields by position,
// so reordering them here means changing every builder.
struct ParamSpec {
  enum class Kind : std::uint8_t { Number, UnsignedUpTo, Choice, Bool };
  Kind kind = Kind::Number;
  double min = 0;
  double max = 0;
  // Kept apart from the double limits so that large integers compare exactly; a double holds every
  // whole number only up to 2^53.
  std::uint64_t max_unsigned = 0;
  // Names parted by single bars, matched exactly and with case, so a space beside a bar would
  // become part of a name. This is a view, so the text must outlive the spec; string literals do.
  std::string_view alternatives;
};

// Both ends belong to the range: number(0.1, 1000) takes 0.1 and 1000 and refuses 0.05. Whole
// numbers are not demanded, so 2.5 passes number(1, 100).
inline constexpr ParamSpec number(double min, double max) {
  return {ParamSpec::Kind::Number, min, max, 0, {}};
}
// Uses lowest(), not min(), because min() of a double is the smallest positive normal value and
// would shut out zero and negatives. The refusal text recognises exactly this pair of limits.
inline constexpr ParamSpec finite_number() {
  return number(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
}
// Takes integers from 0 to max inclusive. A value stored as floating point is refused even when it
// is whole, such as 5.0.
inline constexpr ParamSpec unsigned_up_to(std::uint64_t max) {
  return {ParamSpec::Kind::UnsignedUpTo, 0, 0, max, {}};
}
inline constexpr ParamSpec choice(std::string_view alternatives) {
  return {ParamSpec::Kind::Choice, 0, 0, 0, alternatives};
}
inline constexpr ParamSpec boolean() { return {ParamSpec::Kind::Bool, 0, 0, 0, {}}; }

// The key is compared byte for byte, so "centerx" does not match "centerX".
struct KeyRule {
  std::string_view key;
  ParamSpec spec;
};

// Strict and CommonKeysOnly go through the same check and differ only in that the latter has no
// keys of its own; ChoicesOnly takes a separate, looser path.
enum class RuleKind : std::uint8_t { Strict, CommonKeysOnly, ChoicesOnly };

// The rules of one filter: its own keys, and how strictly the other keys are refused.
struct ParamRules {
  RuleKind kind;
  // A view, not a copy: the arrays it points at must live as long as the rules, which the inline
  // constants below do.
  std::span<const KeyRule> keys;
};

// The largest 32-bit unsigned value, 2^32 - 1; a seed of 4294967296 is refused.
inline constexpr std::uint64_t seed_max = 4294967295u;

inline constexpr KeyRule gaussian_blur_keys[]{{"radius", number(0.1, 1000)}};
inline constexpr KeyRule box_blur_keys[]{{"radius", number(1, 2000)}};
inline constexpr KeyRule motion_blur_keys[]{{"angle", number(-360, 360)},
                                            {"distance", number(1, 2000)}};
inline constexpr KeyRule radial_blur_keys[]{{"amount", number(1, 100)},
                                            {"method", choice("spin|zoom")},
                                            {"quality", choice("draft|good|best")},
                                            {"centerX", number(0, 1)},
                                            {"centerY", number(0, 1)}};
inline constexpr KeyRule surface_blur_keys[]{{"radius", number(1, 100)},
                                             {"threshold", number(2, 255)}};
inline constexpr KeyRule smart_blur_keys[]{{"radius", number(0.1, 100)},
                                           {"threshold", number(0.1, 100)},
                                           {"quality", choice("high|medium|low")},
                                           {"mode", choice("normal|edgeOnly|overlayEdge")}};
// Adding a shape to the accepted set takes only a bar and its name here; the refusal message lists
// the same text.
inline constexpr KeyRule shape_blur_keys[]{
    {"radius", number(5, 1000)},
    {"shape", choice("circle|ring|square|diamond|triangle|hexagon|star|heart|cross")}};
inline constexpr KeyRule unsharp_mask_keys[]{
    {"amount", number(1, 500)}, {"radius", number(0.1, 1000)}, {"threshold", number(0, 255)}};
inline constexpr KeyRule smart_sharpen_keys[]{
    {"amount", number(1, 500)}, {"radius", number(0.1, 64)}, {"reduceNoise", number(0, 100)}};
// The seed must be a non-negative integer, while amount may have a fraction: 3.5 passes as an
// amount but not as a seed.
inline constexpr KeyRule add_noise_keys[]{{"amount", number(0.1, 400)},
                                          {"distribution", choice("uniform|gaussian")},
                                          {"monochromatic", boolean()},
                                          {"seed", unsigned_up_to(seed_max)}};
inline constexpr KeyRule median_keys[]{{"radius", number(1, 500)}};
inline constexpr KeyRule dust_and_scratches_keys[]{{"radius", number(1, 500)},
                                                   {"threshold", number(0, 255)}};
// The boolean takes just true or false; the numbers 0 and 1 are refused.
inline constexpr KeyRule reduce_noise_keys[]{{"strength", number(0, 10)},
                                             {"preserveDetails", number(0, 100)},
                                             {"reduceColorNoise", number(0, 100)},
                                             {"sharpenDetails", number(0, 100)},
                                             {"removeJpegArtifact", boolean()}};
inline constexpr KeyRule mosaic_keys[]{{"cellSize", number(2, 200)}};
inline constexpr KeyRule emboss_keys[]{
    {"angle", number(-180, 180)}, {"height", number(1, 100)}, {"amount", number(1, 500)}};
inline constexpr KeyRule twirl_keys[]{{"angle", number(-999, 999)}};
inline constexpr KeyRule pinch_keys[]{{"amount", number(-100, 100)}};
inline constexpr KeyRule spherize_keys[]{{"amount", number(-100, 100)},
                                         {"mode", choice("normal|horizontalOnly|verticalOnly")}};
// Each key is judged alone, so no rule here compares a minimum with its maximum. The wavelength
// ranges are shifted by one, 1..998 against 2..999, so that every allowed minimum has a larger
// allowed maximum.
inline constexpr KeyRule wave_keys[]{{"generators", number(1, 999)},
                                     {"wavelengthMin", number(1, 998)},
                                     {"wavelengthMax", number(2, 999)},
                                     {"amplitudeMin", number(1, 998)},
                                     {"amplitudeMax", number(1, 999)},
                                     {"type", choice("sine|triangle|square")},
                                     {"undefinedAreas", choice("wrap|repeat")},
                                     {"seed", unsigned_up_to(seed_max)}};
inline constexpr KeyRule ripple_keys[]{{"amount", number(-999, 999)},
                                       {"size", choice("small|medium|large")}};
inline constexpr KeyRule polar_coordinates_keys[]{
    {"mode", choice("rectangularToPolar|polarToRectangular")}};
inline constexpr KeyRule high_pass_keys[]{{"radius", number(0.1, 1000)}};
inline constexpr KeyRule minimum_maximum_keys[]{{"radius", number(0.2, 500)},
                                                {"preserve", choice("squareness|roundness")}};
// The distances may be negative and have no practical limit. Unlike wave, offset also accepts
// "transparent" for the undefined areas.
inline constexpr KeyRule offset_keys[]{{"horizontal", finite_number()},
                                       {"vertical", finite_number()},
                                       {"undefinedAreas", choice("wrap|repeat|transparent")}};

// From here on the lists serve choices-only rules, so every entry must be a choice: the refusal
// message for these rules prints the alternatives, which are empty for other kinds.
inline constexpr KeyRule lens_blur_keys[]{
    {"shape", choice("hexagon|triangle|square|pentagon|heptagon|octagon")},
    {"depthMap", choice("none|transparency|layerMask|channel")},
    {"distribution", choice("uniform|gaussian")}};
// The order of the alternatives affects only the refusal text, not which values match.
inline constexpr KeyRule displace_keys[]{{"fit", choice("stretch|tile")},
                                         {"undefinedAreas", choice("repeat|wrap")}};
inline constexpr KeyRule shear_keys[]{{"undefinedAreas", choice("wrap|repeat")}};
inline constexpr KeyRule zig_zag_keys[]{
    {"style", choice("pondRipples|outFromCenter|aroundCenter")}};
inline constexpr KeyRule hsb_hsl_keys[]{{"inputMode", choice("rgb|hsb|hsl")},
                                        {"rowOrder", choice("hsb|hsl|rgb")}};
// The compiler joins the two literals into one, so the bar that ends the first is needed; without
// it "longLinesshortStrokes" would become a single name.
inline constexpr KeyRule mezzotint_keys[]{
    {"type", choice("fineDots|mediumDots|grainyDots|coarseDots|shortLines|mediumLines|longLines|"
                    "shortStrokes|mediumStrokes|longStrokes")}};
inline constexpr KeyRule lens_flare_keys[]{{"lens", choice("zoom|prime35|prime105|moviePrime")}};
inline constexpr KeyRule lighting_effects_keys[]{
    {"lightType", choice("spot|point|infinite")},
    {"texture", choice("none|red|green|blue|alpha|luminance")}};
inline constexpr KeyRule diffuse_keys[]{
    {"mode", choice("normal|darkenOnly|lightenOnly|anisotropic")}};
inline constexpr KeyRule extrude_keys[]{{"type", choice("blocks|pyramids")},
                                        {"depthMode", choice("random|levelBased")}};
inline constexpr KeyRule tiles_keys[]{{"fill", choice("background|foreground|inverse|unaltered")}};
inline constexpr KeyRule trace_contour_keys[]{{"edge", choice("lower|upper")}};
inline constexpr KeyRule wind_keys[]{{"method", choice("wind|blast|stagger")},
                                     {"direction", choice("fromRight|fromLeft")}};
inline constexpr KeyRule deinterlace_keys[]{{"eliminate", choice("oddFields|evenFields")},
                                            {"createBy", choice("interpolation|duplication")}};

// Strict filters: {"radius":5,"foo":1} is refused for its unknown key although the radius is in
// range.
inline constexpr ParamRules gaussian_blur{RuleKind::Strict, gaussian_blur_keys};
inline constexpr ParamRules box_blur{RuleKind::Strict, box_blur_keys};
inline constexpr ParamRules motion_blur{RuleKind::Strict, motion_blur_keys};
inline constexpr ParamRules radial_blur{RuleKind::Strict, radial_blur_keys};
inline constexpr ParamRules surface_blur{RuleKind::Strict, surface_blur_keys};
inline constexpr ParamRules smart_blur{RuleKind::Strict, smart_blur_keys};
inline constexpr ParamRules shape_blur{RuleKind::Strict, shape_blur_keys};
inline constexpr ParamRules unsharp_mask{RuleKind::Strict, unsharp_mask_keys};
inline constexpr ParamRules smart_sharpen{RuleKind::Strict, smart_sharpen_keys};
inline constexpr ParamRules add_noise{RuleKind::Strict, add_noise_keys};
inline constexpr ParamRules median{RuleKind::Strict, median_keys};
inline constexpr ParamRules dust_and_scratches{RuleKind::Strict, dust_and_scratches_keys};
inline constexpr ParamRules reduce_noise{RuleKind::Strict, reduce_noise_keys};
inline constexpr ParamRules mosaic{RuleKind::Strict, mosaic_keys};
inline constexpr ParamRules emboss{RuleKind::Strict, emboss_keys};
inline constexpr ParamRules twirl{RuleKind::Strict, twirl_keys};
inline constexpr ParamRules pinch{RuleKind::Strict, pinch_keys};
inline constexpr ParamRules spherize{RuleKind::Strict, spherize_keys};
inline constexpr ParamRules wave{RuleKind::Strict, wave_keys};
inline constexpr ParamRules ripple{RuleKind::Strict, ripple_keys};
inline constexpr ParamRules polar_coordinates{RuleKind::Strict, polar_coordinates_keys};
inline constexpr ParamRules high_pass{RuleKind::Strict, high_pass_keys};
inline constexpr ParamRules minimum_maximum{RuleKind::Strict, minimum_maximum_keys};
inline constexpr ParamRules offset{RuleKind::Strict, offset_keys};
// Choices-only filters: for lens blur "shape":"circle" is refused, while a numeric "radius" of
// whatever size passes, because no rule names it.
inline constexpr ParamRules lens_blur{RuleKind::ChoicesOnly, lens_blur_keys};
inline constexpr ParamRules displace{RuleKind::ChoicesOnly, displace_keys};
inline constexpr ParamRules shear{RuleKind::ChoicesOnly, shear_keys};
inline constexpr ParamRules zig_zag{RuleKind::ChoicesOnly, zig_zag_keys};
inline constexpr ParamRules hsb_hsl{RuleKind::ChoicesOnly, hsb_hsl_keys};
inline constexpr ParamRules mezzotint{RuleKind::ChoicesOnly, mezzotint_keys};
inline constexpr ParamRules lens_flare{RuleKind::ChoicesOnly, lens_flare_keys};
inline constexpr ParamRules lighting_effects{RuleKind::ChoicesOnly, lighting_effects_keys};
inline constexpr ParamRules diffuse{RuleKind::ChoicesOnly, diffuse_keys};
inline constexpr ParamRules extrude{RuleKind::ChoicesOnly, extrude_keys};
inline constexpr ParamRules tiles{RuleKind::ChoicesOnly, tiles_keys};
inline constexpr ParamRules trace_contour{RuleKind::ChoicesOnly, trace_contour_keys};
inline constexpr ParamRules wind{RuleKind::ChoicesOnly, wind_keys};
inline constexpr ParamRules deinterlace{RuleKind::ChoicesOnly, deinterlace_keys};
// With no keys of its own, every key falls through to the common ones: "layer":3 passes and
// "radius":5 is an unknown parameter.
inline constexpr ParamRules common_keys_only{RuleKind::CommonKeysOnly, {}};

} // namespace engine::param_rules
