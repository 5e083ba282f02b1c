// The sixteen adjustment kinds. Each gives two catalogue entries in a row: the adjustment layer
// ("layer.newAdjustmentLayer.{kind}") and the direct adjustment ("image.adjustments.{kind}").

#include "image_cmds/adjustment_kinds.hpp"

#include "catalogue_pieces.hpp"
#include "image_cmds/image_rows.hpp"

#include "engine/availability.hpp"
#include "engine/engine.hpp"

#include "doc/adjustment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <variant>

namespace engine {
namespace {

// One line of the table below. The views point at string literals, which lets the table be
// constexpr and means that a view handed out from it never dangles.
struct AdjustmentKind {
  std::string_view kind;
  std::string_view title;
  // Serves as the whole signature of the direct adjustment, and as the first part of the signature
  // of the layer command.
  std::string_view params;
  std::string_view shortcut; // of the direct adjustment; empty: none
  // Worked out from the type at compile time, so reordering the alternatives of doc::Adjustment
  // needs no edit in this table.
  std::size_t stored;        // the kind's alternative of doc::Adjustment
};

// Declared but not defined, so using it with something other than a std::variant fails to compile.
template <class T, class Variant> struct alternative_index;
template <class T, class... Ts> struct alternative_index<T, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    // One bool per alternative, in order. If T is the second of three, this is {false, true,
    // false} and the index is 1.
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    // The first match wins. A type that is not an alternative yields the number of alternatives,
    // one past the last valid index, rather than a compile error.
    return static_cast<std::size_t>(std::find(std::begin(same), std::end(same), true) -
                                    std::begin(same));
  }();
};
template <class T> constexpr std::size_t stored_kind = alternative_index<T, doc::Adjustment>::value;

// The kind at table index i takes 52 + 2i for its layer command and 53 + 2i for its direct one.
// Levels, at index 1, gets 54 and 55, and the sixteen kinds together fill 52 to 83.
constexpr std::uint16_t first_position = 52;
// Both prefixes end in a dot, so cutting one off leaves the bare kind. They also build the ids in
// adjustment_entries, which keeps building and parsing in step.
constexpr std::string_view layer_prefix = "layer.newAdjustmentLayer.";
constexpr std::string_view direct_prefix = "image.adjustments.";

// The order of the rows fixes the catalogue positions, so inserting a kind in the middle shifts
// every later one by two. The size is written out: a seventeenth row does not compile until it is
// raised, while a missing row would leave an empty entry at the end that still reaches the
// catalogue.
constexpr std::
    array<AdjustmentKind, 16>
        kinds{
            {
                {"brightnessContrast",
                 R"~(Brightness/Contrast…)~",
                 R"~({"brightness":-150..150=0,"contrast":-50..100=0,"legacy":bool=false})~",
                 {},
                 stored_kind<doc::BrightnessContrast>},
                {"levels", R"~(Levels…)~",
                 R"~({"inBlack":0..253=0,"gamma":0.01..9.99=1,"inWhite":2..255=255,"outBlack":0..255=0,"outWhite":0..255=255,"red":json,"green":json,"blue":json,"eyedropper":json} (top level = composite; per channel {"inBlack","gamma","inWhite","outBlack","outWhite"} under red/green/blue, gray, cyan/magenta/yellow/black or lightness/a/b; eyedropper = the dialog's Set Black/Neutral Gray/White Point picker {"point":"black|gray|white","at":[x,y],"size":1..101=1} or {"point",…,"color":[r,g,b] 0..1}: black/white set each channel's input black/white to the sample, gray each channel's gamma so the sample turns neutral at its luma; RGB and Grayscale (no gray) only, applied over the given levels))~",
                 "Cmd+L", stored_kind<doc::Levels>},
                {"curves", R"~(Curves…)~",
                 R"~({"points":json,"red":json,"green":json,"blue":json,"pencil":bool=false,"smooth":0..10=0,"eyedropper":json} (curves as [[in,out],…] in 0..255, 2..19 points: points = composite; red/green/blue, gray, cyan/magenta/yellow/black or lightness/a/b per channel; pencil = drawn curves (Draw to modify the curve): each curve is 256 output levels in 0..255 (point curves given are drawn in, and turning pencil off fits points to the drawing); smooth = Smooth passes over the drawn curves; eyedropper = the dialog's Set Black/Neutral Gray/White Point picker {"point":"black|gray|white","at":[x,y],"size":1..101=1} or {"point",…,"color":[r,g,b] 0..1}, RGB and Grayscale (no gray) only, applied over the given curves))~",
                 "Cmd+M", stored_kind<doc::Curves>},
                {"exposure",
                 R"~(Exposure…)~",
                 R"~({"exposure":-20..20=0,"offset":-0.5..0.5=0,"gamma":0.01..9.99=1})~",
                 {},
                 stored_kind<doc::Exposure>},
                {"vibrance",
                 R"~(Vibrance…)~",
                 R"~({"vibrance":-100..100=0,"saturation":-100..100=0})~",
                 {},
                 stored_kind<doc::Vibrance>},
                {"hueSaturation", R"~(Hue/Saturation…)~",
                 R"~({"hue":-180..180=0,"saturation":-100..100=0,"lightness":-100..100=0,"colorize":bool=false,"reds":json,"yellows":json,"greens":json,"cyans":json,"blues":json,"magentas":json} (per range {"hue","saturation","lightness","range":[4 hue degrees]}; colorize: hue 0..360, saturation 0..100))~",
                 "Cmd+U", stored_kind<doc::HueSaturation>},
                {"colorBalance", R"~(Color Balance…)~",
                 R"~({"shadows":json,"midtones":json,"highlights":json,"preserveLuminosity":bool=true} (each tone [cyan-red, magenta-green, yellow-blue] in -100..100))~",
                 "Cmd+B", stored_kind<doc::ColorBalance>},
                {"blackWhite", R"~(Black & White…)~",
                 R"~({"reds":-200..300=40,"yellows":-200..300=60,"greens":-200..300=40,"cyans":-200..300=60,"blues":-200..300=20,"magentas":-200..300=80,"tint":bool=false,"tintColor":"#rrggbb"})~",
                 "Cmd+Alt+Shift+B", stored_kind<doc::BlackWhite>},
                {"photoFilter",
                 R"~(Photo Filter…)~",
                 R"~({"filter":"warming85|warmingLBA|warming81|cooling80|coolingLBB|cooling82|red|orange|yellow|green|cyan|blue|violet|magenta|sepia|deepRed|deepBlue|deepEmerald|deepYellow|underwater","color":"#rrggbb","density":0..100=25,"preserveLuminosity":bool=true})~",
                 {},
                 stored_kind<doc::PhotoFilter>},
                {"channelMixer",
                 R"~(Channel Mixer…)~",
                 R"~({"red":json,"green":json,"blue":json,"gray":json,"monochrome":bool=false} (per output channel [red %, green %, blue %, constant %] in -200..200; gray = the monochrome mix))~",
                 {},
                 stored_kind<doc::ChannelMixer>},
                {"invert", R"~(Invert)~", R"~({})~", "Cmd+I", stored_kind<doc::Invert>},
                {"posterize",
                 R"~(Posterize…)~",
                 R"~({"levels":2..255=4})~",
                 {},
                 stored_kind<doc::Posterize>},
                {"threshold",
                 R"~(Threshold…)~",
                 R"~({"level":1..255=128})~",
                 {},
                 stored_kind<doc::Threshold>},
                {"gradientMap",
                 R"~(Gradient Map…)~",
                 R"~({"stops":json,"reverse":bool=false,"dither":bool=false} (stops [[location 0..1, "#rrggbb"], …], 2..64))~",
                 {},
                 stored_kind<doc::GradientMap>},
                {"selectiveColor", R"~(Selective Color…)~", R"~({"method":"relative|absolute"="relative","colors":"reds|yellows|greens|cyans|blues|magentas|whites|neutrals|blacks"="reds","cyan":-100..100=0,"magenta":-100..100=0,"yellow":-100..100=0,"black":-100..100=0,"reds":json} (per-range [c,m,y,k] arrays: reds yellows greens cyans blues magentas whites neutrals blacks))~", {}, stored_kind<doc::SelectiveColor>},
                {"colorLookup",
                 R"~(Color Lookup…)~",
                 R"~({"lut":"none|warm|cool|tealOrange|bleachBypass|fadedFilm|dayForNight|monoContrast|crossProcess"="none","file":text,"interpolation":"trilinear|tetrahedral"="trilinear","dither":bool=false,"data":json} (file: .cube/.3dl/.look path; data: file text + "fileName"))~",
                 {},
                 stored_kind<doc::ColorLookup>},
            }};

// The direct adjustments share one check, named for what it asks of the target.
CheckResult check_pixel_layer_target(const Engine &engine) { return check_pixel_layer(engine); }

// Only the direct adjustments carry mask_target; the layer commands are given changes_document
// alone.
constexpr CommandFlags adjustment_flags = flag::changes_document | flag::mask_target;

} // namespace

// Compares the bare name exactly, case included: "levels" matches, while "Levels" and
// "image.adjustments.levels" do not. Use adjustment_kind_of first when starting from a full id.
bool is_adjustment_kind(std::string_view kind) noexcept {
  return std::any_of(kinds.begin(), kinds.end(),
                     [&](const AdjustmentKind &row) { return row.kind == kind; });
}

// Looks the index up in the stored column, the reverse of stored_kind. The position of a row in
// the table plays no part, since table order and variant order are independent.
std::string_view stored_adjustment_kind_name(std::size_t stored) noexcept {
  const auto it = std::find_if(kinds.begin(), kinds.end(),
                               [&](const AdjustmentKind &row) { return row.stored == stored; });
  // With no match the iterator is end() and must not be dereferenced, hence the test before
  // reading the kind.
  return it == kinds.end() ? std::string_view() : it->kind;
}

// Returns a view into the caller's id, not into the table, so it is valid only as long as the
// characters of that id. "image.adjustments.levels" gives "levels"; whether the rest names a known
// kind is a question for is_adjustment_kind.
std::string_view adjustment_kind_of(std::string_view id) noexcept {
  // Neither prefix begins with the other, so at most one can match and their order does not
  // matter. Testing starts_with first also guarantees that substr starts within the id and cannot
  // throw.
  for (const std::string_view prefix : {layer_prefix, direct_prefix})
    if (id.starts_with(prefix))
      return id.substr(prefix.size());
  // An id that is exactly a prefix also gives an empty view, so callers cannot tell that case from
  // an id with neither prefix.
  return {};
}

namespace image_cmds {

// Appends two entries per kind, layer command first, and leaves what is already in the vector
// untouched.
void adjustment_entries(std::vector<CatalogueEntry> &out) {
  std::uint16_t position = first_position;
  for (const AdjustmentKind &kind : kinds) {
    // The increment happens once per entry, so the layer command takes the even position and the
    // direct adjustment the odd one after it. The spec starts empty and is filled in below.
    CatalogueEntry layer{position++, {}, {flag::changes_document, nullptr, {}}};
    layer.spec.id = fmt::format("{}{}", layer_prefix, kind.kind);
    layer.spec.title = kind.title;
    layer.spec.menu_path = {"Layer", "New Adjustment Layer"};
    // The doubled braces print as literal ones, so the result reads "<params> + {<layer params>}".
    // Braces inside kind.params are argument text and are not parsed as format fields.
    layer.spec.signature = fmt::format("{} + {{{}}}", kind.params, pieces::adjustment_layer_path);
    layer.spec.check = check_document_open;
    out.push_back(std::move(layer));

    CatalogueEntry adjust{position++, {}, {adjustment_flags, nullptr, {}}};
    adjust.spec.id = fmt::format("{}{}", direct_prefix, kind.kind);
    adjust.spec.title = kind.title;
    adjust.spec.menu_path = {"Image", "Adjustments"};
    adjust.spec.signature = kind.params;
    adjust.spec.check = check_pixel_layer_target;
    // The shortcut goes to the direct adjustment only, so the two entries of a kind do not both
    // claim the same keys. Kinds without one leave the field as it was built.
    if (!kind.shortcut.empty())
      adjust.spec.shortcut = std::string(kind.shortcut);
    out.push_back(std::move(adjust));
  }
}

} // namespace image_cmds
} // namespace engine
