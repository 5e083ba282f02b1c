#include "engine/filter_params.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

namespace engine {
namespace {

struct ParamSpec {
  enum class Kind : std::uint8_t { Number, UnsignedUpTo, Choice, Bool };
  Kind kind = Kind::Number;
  double min = 0;
  double max = 0;
  std::uint64_t max_unsigned = 0;
  std::string_view alternatives;
};

constexpr ParamSpec number(double min, double max) {
  return {ParamSpec::Kind::Number, min, max, 0, {}};
}
constexpr ParamSpec finite_number() {
  return number(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
}
constexpr ParamSpec unsigned_up_to(std::uint64_t max) {
  return {ParamSpec::Kind::UnsignedUpTo, 0, 0, max, {}};
}
constexpr ParamSpec choice(std::string_view alternatives) {
  return {ParamSpec::Kind::Choice, 0, 0, 0, alternatives};
}
constexpr ParamSpec boolean() { return {ParamSpec::Kind::Bool, 0, 0, 0, {}}; }

struct KeyRule {
  std::string_view key;
  ParamSpec spec;
};

enum class RuleKind : std::uint8_t { Strict, CommonKeysOnly, ChoicesOnly };

struct FilterRule {
  std::string_view id;
  RuleKind kind;
  std::span<const KeyRule> keys;
};

constexpr std::uint64_t seed_max = 4294967295u;

constexpr KeyRule gaussian_blur[]{{"radius", number(0.1, 1000)}};
constexpr KeyRule box_blur[]{{"radius", number(1, 2000)}};
constexpr KeyRule motion_blur[]{{"angle", number(-360, 360)}, {"distance", number(1, 2000)}};
constexpr KeyRule radial_blur[]{{"amount", number(1, 100)},
                                {"method", choice("spin|zoom")},
                                {"quality", choice("draft|good|best")},
                                {"centerX", number(0, 1)},
                                {"centerY", number(0, 1)}};
constexpr KeyRule surface_blur[]{{"radius", number(1, 100)}, {"threshold", number(2, 255)}};
constexpr KeyRule smart_blur[]{{"radius", number(0.1, 100)},
                               {"threshold", number(0.1, 100)},
                               {"quality", choice("high|medium|low")},
                               {"mode", choice("normal|edgeOnly|overlayEdge")}};
constexpr KeyRule shape_blur[]{
    {"radius", number(5, 1000)},
    {"shape", choice("circle|ring|square|diamond|triangle|hexagon|star|heart|cross")}};
constexpr KeyRule unsharp_mask[]{
    {"amount", number(1, 500)}, {"radius", number(0.1, 1000)}, {"threshold", number(0, 255)}};
constexpr KeyRule smart_sharpen[]{
    {"amount", number(1, 500)}, {"radius", number(0.1, 64)}, {"reduceNoise", number(0, 100)}};
constexpr KeyRule add_noise[]{{"amount", number(0.1, 400)},
                              {"distribution", choice("uniform|gaussian")},
                              {"monochromatic", boolean()},
                              {"seed", unsigned_up_to(seed_max)}};
constexpr KeyRule median[]{{"radius", number(1, 500)}};
constexpr KeyRule dust_and_scratches[]{{"radius", number(1, 500)}, {"threshold", number(0, 255)}};
constexpr KeyRule reduce_noise[]{{"strength", number(0, 10)},
                                 {"preserveDetails", number(0, 100)},
                                 {"reduceColorNoise", number(0, 100)},
                                 {"sharpenDetails", number(0, 100)},
                                 {"removeJpegArtifact", boolean()}};
constexpr KeyRule mosaic[]{{"cellSize", number(2, 200)}};
constexpr KeyRule emboss[]{
    {"angle", number(-180, 180)}, {"height", number(1, 100)}, {"amount", number(1, 500)}};
constexpr KeyRule twirl[]{{"angle", number(-999, 999)}};
constexpr KeyRule pinch[]{{"amount", number(-100, 100)}};
constexpr KeyRule spherize[]{{"amount", number(-100, 100)},
                             {"mode", choice("normal|horizontalOnly|verticalOnly")}};
constexpr KeyRule wave[]{{"generators", number(1, 999)},
                         {"wavelengthMin", number(1, 998)},
                         {"wavelengthMax", number(2, 999)},
                         {"amplitudeMin", number(1, 998)},
                         {"amplitudeMax", number(1, 999)},
                         {"type", choice("sine|triangle|square")},
                         {"undefinedAreas", choice("wrap|repeat")},
                         {"seed", unsigned_up_to(seed_max)}};
constexpr KeyRule ripple[]{{"amount", number(-999, 999)}, {"size", choice("small|medium|large")}};
constexpr KeyRule polar_coordinates[]{{"mode", choice("rectangularToPolar|polarToRectangular")}};
constexpr KeyRule high_pass[]{{"radius", number(0.1, 1000)}};
constexpr KeyRule minimum_maximum[]{{"radius", number(0.2, 500)},
                                    {"preserve", choice("squareness|roundness")}};
constexpr KeyRule offset[]{{"horizontal", finite_number()},
                           {"vertical", finite_number()},
                           {"undefinedAreas", choice("wrap|repeat|transparent")}};

constexpr KeyRule lens_blur[]{
    {"shape", choice("hexagon|triangle|square|pentagon|heptagon|octagon")},
    {"depthMap", choice("none|transparency|layerMask|channel")},
    {"distribution", choice("uniform|gaussian")}};
constexpr KeyRule displace[]{{"fit", choice("stretch|tile")},
                             {"undefinedAreas", choice("repeat|wrap")}};
constexpr KeyRule shear[]{{"undefinedAreas", choice("wrap|repeat")}};
constexpr KeyRule zig_zag[]{{"style", choice("pondRipples|outFromCenter|aroundCenter")}};
constexpr KeyRule hsb_hsl[]{{"inputMode", choice("rgb|hsb|hsl")},
                            {"rowOrder", choice("hsb|hsl|rgb")}};
constexpr KeyRule mezzotint[]{
    {"type", choice("fineDots|mediumDots|grainyDots|coarseDots|shortLines|mediumLines|longLines|"
                    "shortStrokes|mediumStrokes|longStrokes")}};
constexpr KeyRule lens_flare[]{{"lens", choice("zoom|prime35|prime105|moviePrime")}};
constexpr KeyRule lighting_effects[]{{"lightType", choice("spot|point|infinite")},
                                     {"texture", choice("none|red|green|blue|alpha|luminance")}};
constexpr KeyRule diffuse[]{{"mode", choice("normal|darkenOnly|lightenOnly|anisotropic")}};
constexpr KeyRule extrude[]{{"type", choice("blocks|pyramids")},
                            {"depthMode", choice("random|levelBased")}};
constexpr KeyRule tiles[]{{"fill", choice("background|foreground|inverse|unaltered")}};
constexpr KeyRule trace_contour[]{{"edge", choice("lower|upper")}};
constexpr KeyRule wind[]{{"method", choice("wind|blast|stagger")},
                         {"direction", choice("fromRight|fromLeft")}};
constexpr KeyRule deinterlace[]{{"eliminate", choice("oddFields|evenFields")},
                                {"createBy", choice("interpolation|duplication")}};

constexpr FilterRule strict(std::string_view id, std::span<const KeyRule> keys) {
  return {id, RuleKind::Strict, keys};
}
constexpr FilterRule common_only(std::string_view id) { return {id, RuleKind::CommonKeysOnly, {}}; }
constexpr FilterRule choices_only(std::string_view id, std::span<const KeyRule> keys) {
  return {id, RuleKind::ChoicesOnly, keys};
}

constexpr std::array rules{
    strict("filter.blur.gaussianBlur", gaussian_blur),
    strict("filter.blur.boxBlur", box_blur),
    strict("filter.blur.motionBlur", motion_blur),
    strict("filter.blur.radialBlur", radial_blur),
    strict("filter.blur.surfaceBlur", surface_blur),
    strict("filter.blur.smartBlur", smart_blur),
    strict("filter.blur.shapeBlur", shape_blur),
    strict("filter.sharpen.unsharpMask", unsharp_mask),
    strict("filter.sharpen.smartSharpen", smart_sharpen),
    strict("filter.noise.addNoise", add_noise),
    strict("filter.noise.median", median),
    strict("filter.noise.dustAndScratches", dust_and_scratches),
    strict("filter.noise.reduceNoise", reduce_noise),
    strict("filter.pixelate.mosaic", mosaic),
    strict("filter.stylize.emboss", emboss),
    strict("filter.distort.twirl", twirl),
    strict("filter.distort.pinch", pinch),
    strict("filter.distort.spherize", spherize),
    strict("filter.distort.wave", wave),
    strict("filter.distort.ripple", ripple),
    strict("filter.distort.polarCoordinates", polar_coordinates),
    strict("filter.other.highPass", high_pass),
    strict("filter.other.minimum", minimum_maximum),
    strict("filter.other.maximum", minimum_maximum),
    strict("filter.other.offset", offset),
    common_only("filter.blur.blur"),
    common_only("filter.blur.blurMore"),
    common_only("filter.sharpen.sharpen"),
    common_only("filter.sharpen.sharpenMore"),
    common_only("filter.sharpen.sharpenEdges"),
    common_only("filter.noise.despeckle"),
    common_only("filter.stylize.findEdges"),
    common_only("filter.stylize.solarize"),
    choices_only("filter.blur.lensBlur", lens_blur),
    choices_only("filter.distort.displace", displace),
    choices_only("filter.distort.shear", shear),
    choices_only("filter.distort.zigZag", zig_zag),
    choices_only("filter.other.hsbHsl", hsb_hsl),
    choices_only("filter.pixelate.mezzotint", mezzotint),
    choices_only("filter.render.lensFlare", lens_flare),
    choices_only("filter.render.lightingEffects", lighting_effects),
    choices_only("filter.stylize.diffuse", diffuse),
    choices_only("filter.stylize.extrude", extrude),
    choices_only("filter.stylize.tiles", tiles),
    choices_only("filter.stylize.traceContour", trace_contour),
    choices_only("filter.stylize.wind", wind),
    choices_only("filter.video.deInterlace", deinterlace),
};

const FilterRule *rule_of(std::string_view id) {
  if (!id.starts_with("filter."))
    return nullptr;
  const auto it = std::find_if(rules.begin(), rules.end(),
                               [&](const FilterRule &rule) { return rule.id == id; });
  return it == rules.end() ? nullptr : &*it;
}

bool is_unsigned_integer(const nlohmann::json &value) {
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

bool is_alternative(std::string_view alternatives, std::string_view text) {
  while (true) {
    const std::size_t bar = alternatives.find('|');
    if (alternatives.substr(0, bar) == text)
      return true;
    if (bar == std::string_view::npos)
      return false;
    alternatives.remove_prefix(bar + 1);
  }
}

bool accepts(const ParamSpec &spec, const nlohmann::json &value) {
  switch (spec.kind) {
  case ParamSpec::Kind::Number:
    return value.is_number() && value.get<double>() >= spec.min && value.get<double>() <= spec.max;
  case ParamSpec::Kind::UnsignedUpTo:
    return is_unsigned_integer(value) && value.get<std::uint64_t>() <= spec.max_unsigned;
  case ParamSpec::Kind::Choice:
    return value.is_string() &&
           is_alternative(spec.alternatives, value.get_ref<const std::string &>());
  case ParamSpec::Kind::Bool:
    return value.is_boolean();
  }
  return false;
}

std::string description(const ParamSpec &spec) {
  switch (spec.kind) {
  case ParamSpec::Kind::Number:
    if (spec.min == std::numeric_limits<double>::lowest() &&
        spec.max == std::numeric_limits<double>::max())
      return "a finite number";
    return fmt::format("a number in {}..{}", spec.min, spec.max);
  case ParamSpec::Kind::UnsignedUpTo:
    return fmt::format("an integer in 0..{}", spec.max_unsigned);
  case ParamSpec::Kind::Choice:
    return fmt::format("one of {}", spec.alternatives);
  case ParamSpec::Kind::Bool:
    return "a boolean";
  }
  return {};
}

bool is_target(const nlohmann::json &value) {
  if (value.is_string()) {
    const auto &text = value.get_ref<const std::string &>();
    return text == "pixels" || text == "mask" || text == "quickMask";
  }
  if (!value.is_object() || value.size() != 1)
    return false;
  const auto channel = value.find("channel");
  return channel != value.end() && is_unsigned_integer(*channel);
}

// The description of a common key's accepted value when the value is refused; none when it is
// accepted or the key is no common key.
std::optional<std::string_view> common_key_refusal(std::string_view key,
                                                   const nlohmann::json &value, bool &is_common) {
  is_common = true;
  if (key == "layer")
    return is_unsigned_integer(value) ? std::nullopt
                                      : std::optional<std::string_view>("an unsigned layer id");
  if (key == "target")
    return is_target(value)
               ? std::nullopt
               : std::optional<std::string_view>("pixels, mask, quickMask or {\"channel\":index}");
  if (key == "coalesce")
    return value.is_string() ? std::nullopt : std::optional<std::string_view>("a string");
  is_common = false;
  return std::nullopt;
}

EngineResult<void> refuse(std::string_view id, std::string message) {
  return std::unexpected(EngineError::invalid_params(std::string(id), std::move(message)));
}

EngineResult<void> check_strict(std::string_view id, const FilterRule &rule,
                                const nlohmann::json &params) {
  if (params.is_null())
    return {};
  if (!params.is_object())
    return refuse(id, "params must be a JSON object");
  // The object keeps its keys in ascending byte order: the first failure in that order wins.
  for (const auto &[key, value] : params.items()) {
    const auto own = std::find_if(rule.keys.begin(), rule.keys.end(),
                                  [&](const KeyRule &k) { return k.key == key; });
    if (own != rule.keys.end()) {
      if (!accepts(own->spec, value))
        return refuse(id, fmt::format("`{}` must be {}", key, description(own->spec)));
      continue;
    }
    bool is_common = false;
    if (const auto refusal = common_key_refusal(key, value, is_common))
      return refuse(id, fmt::format("`{}` must be {}", key, *refusal));
    if (!is_common)
      return refuse(id, fmt::format("unknown parameter `{}`", key));
  }
  return {};
}

EngineResult<void> check_choices(std::string_view id, const FilterRule &rule,
                                 const nlohmann::json &params) {
  if (!params.is_object())
    return {};
  for (const KeyRule &k : rule.keys) {
    const auto it = params.find(k.key);
    if (it != params.end() && !accepts(k.spec, *it))
      return refuse(id, fmt::format("`{}` must be one of {}", k.key, k.spec.alternatives));
  }
  return {};
}

} // namespace

EngineResult<void> validate_filter_params(std::string_view id, const nlohmann::json &params) {
  const FilterRule *rule = rule_of(id);
  if (!rule)
    return {};
  if (rule->kind == RuleKind::ChoicesOnly)
    return check_choices(id, *rule, params);
  return check_strict(id, *rule, params);
}

} // namespace engine
