/*
 * Holds the filter gallery's effects as a fixed table of key, display name and parameter spec
 * text, and answers questions about them by parsing that text on demand. An effect is identified
 * by its row number, and that number is what the lookups take from the effect's kind field. A
 * parameter read looks first at the values stored on the effect, then at the default written in
 * the spec. Nothing is cached, so a lookup that needs a spec splits and parses that effect's whole
 * text again. Unknown indexes and names give empty or zero results instead of errors.
 */
#include "algo/gallery_catalogue.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace algo {
namespace {

// Row order matters: the position of a row is the effect index, and gallery_effect_halo switches
// on the same numbers. Inserting or moving a row therefore means renumbering those cases. Too many
// rows fail to compile, but too few leave blank entries at the end whose key, name and spec are
// empty.
struct CatalogueEntry {
  // Views of string literals, so what gallery_effect_name and gallery_effect_key return stays
  // valid for the whole run of the program.
  std::string_view key, name, spec;
};

// Spec texts character for character: they are also the effects' command signatures.
constexpr std::array<CatalogueEntry, kGalleryEffectCount> kCatalogue{{
    {"coloredPencil", "Colored Pencil",
     "{\"pencilWidth\":1..24=4,\"strokePressure\":0..15=8,\"paperBrightness\":0..50=25}"},
    {"cutout", "Cutout",
     "{\"numberOfLevels\":2..8=4,\"edgeSimplicity\":0..10=4,\"edgeFidelity\":1..3=2}"},
    {"dryBrush", "Dry Brush", "{\"brushSize\":0..10=2,\"brushDetail\":0..10=8,\"texture\":1..3=1}"},
    {"filmGrain", "Film Grain",
     "{\"grain\":0..20=4,\"highlightArea\":0..20=0,\"intensity\":0..10=10}"},
    {"fresco", "Fresco", "{\"brushSize\":0..10=2,\"brushDetail\":0..10=8,\"texture\":1..3=1}"},
    {"neonGlow", "Neon Glow",
     "{\"glowSize\":-24..24=5,\"glowBrightness\":0..50=15,\"glowColor\":json}"},
    {"paintDaubs", "Paint Daubs",
     "{\"brushSize\":1..50=8,\"sharpness\":0..40=7,\"brushType\":\"simple|lightRough|darkRough|"
     "wideSharp|wideBlurry|sparkle\"}"},
    {"paletteKnife", "Palette Knife",
     "{\"strokeSize\":1..50=25,\"strokeDetail\":1..3=3,\"softness\":0..10=0}"},
    {"plasticWrap", "Plastic Wrap",
     "{\"highlightStrength\":0..20=15,\"detail\":1..15=9,\"smoothness\":1..15=7}"},
    {"posterEdges", "Poster Edges",
     "{\"edgeThickness\":0..10=2,\"edgeIntensity\":0..10=1,\"posterization\":0..6=2}"},
    {"roughPastels", "Rough Pastels",
     "{\"strokeLength\":0..40=6,\"strokeDetail\":1..20=4,\"texture\":\"canvas|brick|burlap|"
     "sandstone\",\"scaling\":50..200=100,\"relief\":0..50=20,\"light\":\"bottom|bottomLeft|left|"
     "topLeft|top|topRight|right|bottomRight\",\"invert\":bool}"},
    {"smudgeStick", "Smudge Stick",
     "{\"strokeLength\":0..10=2,\"highlightArea\":0..20=0,\"intensity\":0..10=10}"},
    {"sponge", "Sponge", "{\"brushSize\":0..10=2,\"definition\":0..25=12,\"smoothness\":1..15=5}"},
    {"underpainting", "Underpainting",
     "{\"brushSize\":0..40=6,\"textureCoverage\":0..40=16,\"texture\":\"canvas|brick|burlap|"
     "sandstone\",\"scaling\":50..200=100,\"relief\":0..50=4,\"light\":\"top|topRight|right|"
     "bottomRight|bottom|bottomLeft|left|topLeft\",\"invert\":bool}"},
    {"watercolor", "Watercolor",
     "{\"brushDetail\":1..14=9,\"shadowIntensity\":0..10=1,\"texture\":1..3=1}"},
    {"accentedEdges", "Accented Edges",
     "{\"edgeWidth\":1..14=2,\"edgeBrightness\":0..50=38,\"smoothness\":1..15=5}"},
    {"angledStrokes", "Angled Strokes",
     "{\"directionBalance\":0..100=50,\"strokeLength\":3..50=15,\"sharpness\":0..10=3}"},
    {"crosshatch", "Crosshatch",
     "{\"strokeLength\":3..50=9,\"sharpness\":0..20=6,\"strength\":1..3=1}"},
    {"darkStrokes", "Dark Strokes",
     "{\"balance\":0..10=5,\"blackIntensity\":0..10=6,\"whiteIntensity\":0..10=2}"},
    {"inkOutlines", "Ink Outlines",
     "{\"strokeLength\":1..50=4,\"darkIntensity\":0..50=20,\"lightIntensity\":0..50=10}"},
    {"spatter", "Spatter", "{\"sprayRadius\":0..25=10,\"smoothness\":1..15=5}"},
    {"sprayedStrokes", "Sprayed Strokes",
     "{\"strokeLength\":0..20=12,\"sprayRadius\":0..25=7,\"strokeDirection\":\"rightDiagonal|"
     "horizontal|leftDiagonal|vertical\"}"},
    {"sumiE", "Sumi-e",
     "{\"strokeWidth\":3..15=10,\"strokePressure\":0..15=2,\"contrast\":0..40=16}"},
    {"diffuseGlow", "Diffuse Glow",
     "{\"graininess\":0..10=6,\"glowAmount\":0..20=10,\"clearAmount\":0..20=15,\"background\":"
     "json}"},
    {"glass", "Glass",
     "{\"distortion\":0..20=5,\"smoothness\":1..15=3,\"texture\":\"frosted|blocks|canvas|"
     "tinyLens\",\"scaling\":50..200=100,\"invert\":bool}"},
    {"oceanRipple", "Ocean Ripple", "{\"rippleSize\":1..15=9,\"rippleMagnitude\":0..20=9}"},
    {"basRelief", "Bas Relief",
     "{\"detail\":1..15=13,\"smoothness\":1..15=3,\"light\":\"bottom|bottomLeft|left|topLeft|top|"
     "topRight|right|bottomRight\",\"foreground\":json,\"background\":json}"},
    {"chalkCharcoal", "Chalk & Charcoal",
     "{\"charcoalArea\":0..20=6,\"chalkArea\":0..20=6,\"strokePressure\":0..5=1,\"foreground\":"
     "json,\"background\":json}"},
    {"charcoal", "Charcoal",
     "{\"charcoalThickness\":1..7=1,\"detail\":0..5=5,\"lightDarkBalance\":0..100=50,"
     "\"foreground\":json,\"background\":json}"},
    {"chrome", "Chrome", "{\"detail\":0..10=4,\"smoothness\":0..10=7}"},
    {"conteCrayon", "Conté Crayon",
     "{\"foregroundLevel\":1..15=11,\"backgroundLevel\":1..15=7,\"texture\":\"canvas|brick|burlap|"
     "sandstone\",\"scaling\":50..200=100,\"relief\":0..50=4,\"light\":\"top|topRight|right|"
     "bottomRight|bottom|bottomLeft|left|topLeft\",\"invert\":bool,\"foreground\":json,"
     "\"background\":json}"},
    {"graphicPen", "Graphic Pen",
     "{\"strokeLength\":1..15=15,\"lightDarkBalance\":0..100=50,\"strokeDirection\":"
     "\"rightDiagonal|horizontal|leftDiagonal|vertical\",\"foreground\":json,\"background\":json}"},
    {"halftonePattern", "Halftone Pattern",
     "{\"size\":1..12=1,\"contrast\":0..50=5,\"patternType\":\"dot|circle|line\",\"foreground\":"
     "json,\"background\":json}"},
    {"notePaper", "Note Paper",
     "{\"imageBalance\":0..50=25,\"graininess\":0..20=10,\"relief\":0..25=11,\"foreground\":json,"
     "\"background\":json}"},
    {"photocopy", "Photocopy",
     "{\"detail\":1..24=7,\"darkness\":1..50=8,\"foreground\":json,\"background\":json}"},
    {"plaster", "Plaster",
     "{\"imageBalance\":0..50=20,\"smoothness\":1..15=2,\"light\":\"top|topRight|right|bottomRight|"
     "bottom|bottomLeft|left|topLeft\",\"foreground\":json,\"background\":json}"},
    {"reticulation", "Reticulation",
     "{\"density\":0..50=12,\"foregroundLevel\":0..50=40,\"backgroundLevel\":0..50=5,"
     "\"foreground\":json,\"background\":json}"},
    {"stamp", "Stamp",
     "{\"lightDarkBalance\":0..50=25,\"smoothness\":1..50=5,\"foreground\":json,\"background\":"
     "json}"},
    {"tornEdges", "Torn Edges",
     "{\"imageBalance\":0..50=25,\"smoothness\":1..15=11,\"contrast\":1..25=17,\"foreground\":json,"
     "\"background\":json}"},
    {"waterPaper", "Water Paper",
     "{\"fiberLength\":3..50=15,\"brightness\":0..100=60,\"contrast\":0..100=80}"},
    {"glowingEdges", "Glowing Edges",
     "{\"edgeWidth\":1..14=2,\"edgeBrightness\":0..20=6,\"smoothness\":1..15=5}"},
    {"craquelure", "Craquelure",
     "{\"crackSpacing\":2..100=15,\"crackDepth\":0..10=6,\"crackBrightness\":0..10=9}"},
    {"grain", "Grain",
     "{\"intensity\":0..100=40,\"contrast\":0..100=50,\"grainType\":\"regular|soft|sprinkles|"
     "clumped|contrasty|enlarged|stippled|horizontal|vertical|speckle\",\"foreground\":json,"
     "\"background\":json}"},
    {"mosaicTiles", "Mosaic Tiles",
     "{\"tileSize\":2..100=12,\"groutWidth\":1..15=3,\"lightenGrout\":0..10=9}"},
    {"patchwork", "Patchwork", "{\"squareSize\":0..10=4,\"relief\":0..25=8}"},
    {"stainedGlass", "Stained Glass",
     "{\"cellSize\":2..50=10,\"borderThickness\":1..20=4,\"lightIntensity\":0..10=3,\"foreground\":"
     "json}"},
    {"texturizer", "Texturizer",
     "{\"texture\":\"canvas|brick|burlap|sandstone\",\"scaling\":50..200=100,\"relief\":0..50=4,"
     "\"light\":\"top|topRight|right|bottomRight|bottom|bottomLeft|left|topLeft\",\"invert\":"
     "bool}"},
}};

// Strips any of the given characters from both ends and returns a view into the same text. Input
// made up wholly of such characters gives an empty view.
std::string_view trim(std::string_view s, std::string_view chars = " \t\r\n") {
  const auto first = s.find_first_not_of(chars);
  if (first == std::string_view::npos)
    return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

// Accepts the text just when the whole of it is one number, so "24" gives 24 while "24px", empty
// text or an out-of-range value gives 0. A caller cannot tell a failed read from a real 0. Unlike
// stream input, from_chars ignores the locale, so the decimal point is '.' everywhere.
float read_float(std::string_view s) {
  s = trim(s);
  float v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc{} && ptr == s.data() + s.size() ? v : 0.0f;
}

// Keeps empty parts and returns at least one part even for empty input, so "a||b" on '|' gives
// "a", "" and "b". The parts are views into s and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  // The loop ends from inside, after the piece behind the last separator has been pushed.
  for (std::size_t at = 0;;) {
    const auto next = s.find(sep, at);
    parts.push_back(
        s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos)
      return parts;
    at = next + 1;
  }
}

// Turns one name:value pair into a spec, choosing the type from the shape of the value: a leading
// quote means a choice, the word bool a boolean, and an '=' a number. Anything else gives nullopt,
// which is how the json parameters such as glowColor stay out of the parsed list.
std::optional<GalleryParamSpec> parse_entry(std::string_view part) {
  part = trim(part);
  // The first colon separates name from value. Since the caller has already split on commas,
  // neither a name nor an option text may contain a comma.
  const auto colon = part.find(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  // Two passes: the outer trim removes the quotes that the inner one exposes by dropping blanks.
  const std::string name{trim(trim(part.substr(0, colon)), "\"")};
  const std::string_view value = trim(part.substr(colon + 1));
  if (!value.empty() && value.front() == '"') {
    // The quotes surround the whole list, not the single options, so they come off once before
    // splitting. Option order is meaningful, because a stored choice is an index into it.
    std::string_view body = value.substr(1);
    while (!body.empty() && body.back() == '"')
      body.remove_suffix(1);
    GalleryChoice choice;
    for (std::string_view option : split(body, '|'))
      choice.options.emplace_back(option);
    return GalleryParamSpec{name, std::move(choice)};
  }
  if (value == "bool")
    return GalleryParamSpec{name, GalleryBoolean{}};
  const auto eq = value.find('=');
  if (eq == std::string_view::npos)
    return std::nullopt;
  const std::string_view range = value.substr(0, eq);
  // For "-24..24=5" the default 5 is read from behind the '=', then the range before it is cut at
  // the two dots into -24 and 24. The cut has to come first, since read_float rejects text with
  // anything left over. A range without dots would keep 0 to 1.
  GalleryNumber number{0, 1, read_float(value.substr(eq + 1))};
  if (const auto dots = range.find(".."); dots != std::string_view::npos) {
    number.min = read_float(range.substr(0, dots));
    number.max = read_float(range.substr(dots + 2));
  }
  return GalleryParamSpec{name, number};
}

// Returns the first parameter of that name, or nullopt if the index or the name is unknown. Moving
// the match out is fine because the list is a temporary made for this call.
std::optional<GalleryParamSpec> find_spec(std::size_t index, std::string_view name) {
  for (GalleryParamSpec &spec : gallery_param_specs(index))
    if (spec.name == name)
      return std::move(spec);
  return std::nullopt;
}

} // namespace

// An index past the table gives an empty view, so callers can probe without a range check of their
// own.
std::string_view gallery_effect_name(std::size_t index) noexcept {
  return index < kCatalogue.size() ? kCatalogue[index].name : std::string_view{};
}

std::string_view gallery_effect_key(std::size_t index) noexcept {
  return index < kCatalogue.size() ? kCatalogue[index].key : std::string_view{};
}

// Parses the effect's spec in the order it is written and silently drops the entries parse_entry
// refuses. An effect's list can thus be shorter than its text: neonGlow has three entries there
// but yields two specs.
std::vector<GalleryParamSpec> gallery_param_specs(std::size_t index) {
  std::vector<GalleryParamSpec> specs;
  if (index >= kCatalogue.size())
    return specs;
  std::string_view body = trim(kCatalogue[index].spec);
  // Removes the outer braces, which would otherwise stick to the first name and the last value.
  while (!body.empty() && body.front() == '{')
    body.remove_prefix(1);
  while (!body.empty() && body.back() == '}')
    body.remove_suffix(1);
  for (std::string_view part : split(body, ','))
    if (auto spec = parse_entry(part))
      specs.push_back(std::move(*spec));
  return specs;
}

// A value stored on the effect wins and is returned as it is, without clamping to the spec's min
// and max and without checking that the name belongs to this effect. Otherwise the number's
// default is used. Choices and booleans have no default in the spec and read as 0, which means the
// first option or false.
float gallery_param_get(const kinds::GalleryEffect &effect, std::string_view name) {
  if (const auto it = effect.params.find(std::string(name)); it != effect.params.end())
    return it->second;
  const auto spec = find_spec(effect.kind, name);
  if (!spec)
    return 0.0f;
  const auto *number = std::get_if<GalleryNumber>(&spec->kind);
  return number ? number->fallback : 0.0f;
}

// Maps the stored number to an option's text. The result is empty if the name is unknown or is not
// a choice.
std::string gallery_param_choice(const kinds::GalleryEffect &effect, std::string_view name) {
  const auto spec = find_spec(effect.kind, name);
  const auto *choice = spec ? std::get_if<GalleryChoice>(&spec->kind) : nullptr;
  if (!choice || choice->options.empty())
    return {};
  // Negative values become 0, and so does NaN, because std::max keeps its first argument when the
  // comparison fails.
  const float v = std::max(0.0f, gallery_param_get(effect, name));
  const double k = std::trunc(double{v});
  // Compared as double before the cast, so a huge value is never converted to an integer. An index
  // past the end falls back to the first option, not the last: with six brush types, 2.7 picks
  // "darkRough" and 6 picks "simple".
  const auto i = k < static_cast<double>(choice->options.size()) ? static_cast<std::size_t>(k) : 0;
  return choice->options[i];
}

// Half the brush size, half as much again for the two wide brushes, cut to a whole number of at
// least 1. The default size 8 gives 4, or 6 with "wideSharp". gallery_effect_halo derives its
// Paint Daubs margin from this, so a change here changes that margin too.
std::uint64_t paint_daubs_brush_radius(const kinds::GalleryEffect &effect) {
  float r = gallery_param_get(effect, "brushSize") * 0.5f;
  const std::string type = gallery_param_choice(effect, "brushType");
  if (type == "wideSharp" || type == "wideBlurry")
    r *= 1.5f;
  r = std::max(r, 1.0f);
  // The limit rounds to 2^64 as a float, so values from there up saturate instead of overflowing
  // the cast. Written as a negation so that NaN also lands here; it passes through the std::max
  // above and becomes 1.
  if (!(r < 1.8446744e19f))
    return r == r ? std::numeric_limits<std::uint64_t>::max() : 1;
  return static_cast<std::uint64_t>(r);
}

} // namespace algo
