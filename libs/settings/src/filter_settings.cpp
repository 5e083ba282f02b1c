// The filter settings writer: one line per kind, its parameters in declaration order.

#include "settings/filter_settings.hpp"
#include "settings/filter_param_fields.hpp"

#include "algo/gallery_catalogue.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <span>

namespace settings {
namespace {

using json = nlohmann::json;
using Names = std::span<const std::string_view>;
namespace k = algo::kinds;

// The held alternative's position in algo::FilterKind is the index here, so the texts must follow
// the order of that variant. Swapping two entries still compiles but writes each of the two kinds
// under the other's name. The texts are written out as the "filter" value, so renaming one changes
// the output.
constexpr std::string_view kKindNames[] = {"gaussianBlur",
                                           "boxBlur",
                                           "motionBlur",
                                           "radialBlur",
                                           "surfaceBlur",
                                           "unsharpMask",
                                           "smartSharpen",
                                           "highPass",
                                           "addNoise",
                                           "median",
                                           "dustAndScratches",
                                           "minimum",
                                           "maximum",
                                           "offset",
                                           "mosaic",
                                           "emboss",
                                           "findEdges",
                                           "solarize",
                                           "invert",
                                           "desaturate",
                                           "twirl",
                                           "pinch",
                                           "spherize",
                                           "wave",
                                           "ripple",
                                           "polarCoordinates",
                                           "colorHalftone",
                                           "crystallize",
                                           "facet",
                                           "fragment",
                                           "mezzotint",
                                           "pointillize",
                                           "diffuse",
                                           "extrude",
                                           "oilPaint",
                                           "tiles",
                                           "traceContour",
                                           "wind",
                                           "displace",
                                           "shear",
                                           "zigZag",
                                           "fibers",
                                           "lensFlare",
                                           "lightingEffects",
                                           "relight",
                                           "reduceNoise",
                                           "smartBlur",
                                           "lensBlur",
                                           "shapeBlur",
                                           "tiltShift",
                                           "irisBlur",
                                           "fieldBlur",
                                           "spinBlur",
                                           "pathBlur",
                                           "custom",
                                           "hsbHsl",
                                           "colorToAlpha",
                                           "deInterlace",
                                           "ntscColors",
                                           "filterGallery"};
// Stops the build when a kind is added to the variant, or dropped from it, without the same change
// to the names. It compares counts only and does not notice a wrong order.
static_assert(std::size(kKindNames) == std::variant_size_v<algo::FilterKind>);

// In this table and those below, the position of a text is the numeric code it stands for: method
// 0 writes "spin" and 1 writes "zoom". Inserting a text in the middle shifts the meaning of the
// codes after it. The first entry is also what choice() falls back to, so moving another text to
// the front changes the fallback.
constexpr std::string_view kMethod[] = {"spin", "zoom"};
constexpr std::string_view kQuality[] = {"draft", "good", "best"};
// Shared by AddNoise and LensBlur, so an edit here changes both records.
constexpr std::string_view kDistribution[] = {"uniform", "gaussian"};
constexpr std::string_view kPreserve[] = {"squareness", "roundness"};
// Shared by Offset, Wave, Displace and Shear, which all write it under the key "undefined".
constexpr std::string_view kUndefined[] = {"wrap", "repeat", "transparent"};
constexpr std::string_view kSpherize[] = {"normal", "horizontalOnly", "verticalOnly"};
constexpr std::string_view kWaveType[] = {"sine", "triangle", "square"};
constexpr std::string_view kRippleSize[] = {"small", "medium", "large"};
constexpr std::string_view kPolar[] = {"rectangularToPolar", "polarToRectangular"};
// Ten texts, so codes 0 to 9 are in range: 4 writes "shortLines", 9 writes "longStrokes", and 10
// falls back to "fineDots".
constexpr std::string_view kMezzotint[] = {
    "fineDots",    "mediumDots", "grainyDots",   "coarseDots",    "shortLines",
    "mediumLines", "longLines",  "shortStrokes", "mediumStrokes", "longStrokes"};
constexpr std::string_view kDiffuse[] = {"normal", "darkenOnly", "lightenOnly", "anisotropic"};
constexpr std::string_view kExtrude[] = {"blocks", "pyramids"};
constexpr std::string_view kTilesFill[] = {"background", "foreground", "inverse", "unaltered"};
constexpr std::string_view kWind[] = {"wind", "blast", "stagger"};
constexpr std::string_view kZigZag[] = {"aroundCenter", "outFromCenter", "pondRipples"};
constexpr std::string_view kLens[] = {"zoom", "prime35", "prime105", "moviePrime"};
constexpr std::string_view kLightKind[] = {"spot", "point", "infinite"};
constexpr std::string_view kTexture[] = {"none", "red", "green", "blue", "alpha", "luminance"};
constexpr std::string_view kSmartQuality[] = {"low", "medium", "high"};
constexpr std::string_view kSmartMode[] = {"normal", "edgeOnly", "overlayEdge"};
constexpr std::string_view kDepth[] = {"none", "transparency", "layerMask", "channel"};
constexpr std::string_view kShape[] = {"circle",  "ring", "square", "diamond", "triangle",
                                       "hexagon", "star", "heart",  "cross"};
// Serves both ends of HsbHsl, so input 0 with output 2 reads as "rgb" to "hsl".
constexpr std::string_view kColorSpace[] = {"rgb", "hsb", "hsl"};

// JSON has no text for NaN or infinity, so those become null and the key stays present. Widening
// to double is exact, which means the float nearest 0.1 prints with its full tail, as
// 0.10000000149011612, and not as 0.1.
json number(float value) {
  return std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr);
}

// Gives exactly N entries. A value that is not finite leaves a null in its place, so the entries
// after it keep their positions.
template <std::size_t N> json numbers(const std::array<float, N> &values) {
  json out = json::array();
  for (float value : values)
    out.push_back(number(value));
  return out;
}

// A code past its list writes the first text, as the default of the choice.
json choice(Names names, std::uint8_t code) { return json(names[code < names.size() ? code : 0]); }

// The record being written: "filter" first, then the parameters.
class Record {
public:
  explicit Record(std::string_view name) { out_["filter"] = name; }
  Record &num(const char *key, float value) {
    out_[key] = number(value);
    return *this;
  }
  // Takes unsigned values only. A negative number passed here would wrap, -5 becoming 4294967291,
  // which is why signed parameters have a setter of their own.
  Record &whole(const char *key, std::uint32_t value) {
    out_[key] = value;
    return *this;
  }
  Record &whole_signed(const char *key, std::int32_t value) {
    out_[key] = value;
    return *this;
  }
  Record &flag(const char *key, bool value) {
    out_[key] = value;
    return *this;
  }
  Record &text(const char *key, Names names, std::uint8_t code) {
    out_[key] = choice(names, code);
    return *this;
  }
  // For a value that is already JSON, such as a colour array. It is taken by value and moved in,
  // so a caller that passes a temporary or uses std::move avoids a deep copy.
  Record &value(const char *key, json value) {
    out_[key] = std::move(value);
    return *this;
  }
  // One key written by its named writer.
  template <class Write, class Value> Record &with(Write write, const Value &value) {
    // The writer receives the whole object and sets its own key. The key text therefore stands in
    // the write function and not at the call in Writer.
    write(out_, value);
    return *this;
  }
  // Moves the object out and leaves null behind, so this must be the last call on a record. A
  // setter called afterwards would start a new object without "filter".
  json done() { return std::move(out_); }

private:
  json out_ = json::object();
};

// Keeps the order of the items. Starting from an array and not from a default json matters for an
// empty vector, which is written as [] where it would otherwise be null.
template <class Item, class Write> json list(const std::vector<Item> &items, Write write) {
  json out = json::array();
  for (const Item &item : items)
    out.push_back(write(item));
  return out;
}

// Writes each point as a two-entry array, x first, so (0, 0) and (1, 0.5) become
// [[0.0,0.0],[1.0,0.5]]. No key marks which number is which, so the order inside the pair is part
// of the format.
template <class Point> json point_pairs(const std::vector<Point> &points) {
  return list(points, [](const Point &p) { return json::array({number(p.x), number(p.y)}); });
}

// One entry of the "lights" array. The same keys are written for spot, point and infinite lights
// alike, whether or not the kind has a use for them.
json light(const k::Light &l) {
  json out = json::object();
  out["kind"] = choice(kLightKind, l.kind);
  out["x"] = number(l.x);
  out["y"] = number(l.y);
  out["z"] = number(l.z);
  out["targetX"] = number(l.targetX);
  out["targetY"] = number(l.targetY);
  out["angle"] = number(l.angle);
  out["elevation"] = number(l.elevation);
  out["color"] = numbers(l.color);
  out["intensity"] = number(l.intensity);
  out["cone"] = number(l.cone);
  out["hotspot"] = number(l.hotspot);
  out["radius"] = number(l.radius);
  return out;
}

// nlohmann::json turns a braced list into an object only if every element is a pair that starts
// with a string. An added entry must keep that shape, or the whole pin would be written as an
// array. The pins and the path below rely on the same rule.
json iris_pin(const k::IrisPin &p) {
  return {{"x", number(p.x)},
          {"y", number(p.y)},
          {"radiusX", number(p.radiusX)},
          {"radiusY", number(p.radiusY)},
          {"angle", number(p.angle)},
          {"roundness", number(p.roundness)},
          {"feather", number(p.feather)},
          {"blur", number(p.blur)}};
}

json field_pin(const k::FieldPin &p) {
  return {{"x", number(p.x)}, {"y", number(p.y)}, {"blur", number(p.blur)}};
}

json spin_pin(const k::SpinPin &p) {
  return {{"x", number(p.x)},
          {"y", number(p.y)},
          {"radiusX", number(p.radiusX)},
          {"radiusY", number(p.radiusY)},
          {"angle", number(p.angle)},
          {"blurAngle", number(p.blurAngle)}};
}

// The points are nested as pairs through point_pairs, while speed and taper apply to the path as a
// whole.
json blur_path(const k::BlurPath &p) {
  return {
      {"points", point_pairs(p.points)}, {"speed", number(p.speed)}, {"taper", number(p.taper)}};
}

// The "filter" text comes from the gallery's own keys and not from kKindNames. Parameters go into
// a nested "values" object under their own names, so they cannot clash with "filter" or the three
// colours. An effect without parameters still writes an empty object there.
json gallery_effect(const k::GalleryEffect &e) {
  json values = json::object();
  // Each name is used as a key, so if one came up twice the later value would stand.
  for (const auto &[name, value] : e.params)
    values[name] = number(value);
  return {{"filter", std::string(algo::gallery_effect_key(e.kind))},
          {"values", std::move(values)},
          {"foreground", numbers(e.foreground)},
          {"background", numbers(e.background)},
          {"color", numbers(e.color)}};
}

// The visitor for algo::FilterKind: std::visit picks the overload for the held alternative, and
// that overload fills the record and hands it over. A new kind needs an overload here as well as a
// name in kKindNames, and each overload must return json. Because done() empties the record, a
// Writer serves for one visit only.
struct Writer {
  std::string_view name;
  // Members are initialised in declaration order, so name has to stay above this line. Otherwise
  // the record would be built from a name not yet set.
  Record r{name};

  json operator()(const k::GaussianBlur &f) { return r.num("radius", f.radius).done(); }
  json operator()(const k::BoxBlur &f) { return r.num("radius", f.radius).done(); }
  json operator()(const k::MotionBlur &f) {
    return r.num("angle", f.angle).num("distance", f.distance).done();
  }
  json operator()(const k::RadialBlur &f) {
    return r.num("amount", f.amount)
        .text("method", kMethod, f.method)
        .text("quality", kQuality, f.quality)
        .num("centerX", f.centerX)
        .num("centerY", f.centerY)
        .done();
  }
  json operator()(const k::SurfaceBlur &f) {
    return r.num("radius", f.radius).num("threshold", f.threshold).done();
  }
  json operator()(const k::UnsharpMask &f) {
    return r.num("amount", f.amount).num("radius", f.radius).num("threshold", f.threshold).done();
  }
  json operator()(const k::SmartSharpen &f) {
    return r.num("amount", f.amount)
        .num("radius", f.radius)
        .num("reduceNoise", f.reduceNoise)
        .done();
  }
  json operator()(const k::HighPass &f) { return r.num("radius", f.radius).done(); }
  json operator()(const k::AddNoise &f) {
    return r.num("amount", f.amount)
        .text("distribution", kDistribution, f.distribution)
        .flag("monochromatic", f.monochromatic)
        .whole("seed", f.seed)
        .done();
  }
  json operator()(const k::Median &f) { return r.num("radius", f.radius).done(); }
  json operator()(const k::DustAndScratches &f) {
    return r.num("radius", f.radius).num("threshold", f.threshold).done();
  }
  json operator()(const k::Minimum &f) {
    return r.num("radius", f.radius).text("preserve", kPreserve, f.preserve).done();
  }
  json operator()(const k::Maximum &f) {
    return r.num("radius", f.radius).text("preserve", kPreserve, f.preserve).done();
  }
  // The shifts can be negative, hence the signed setter: a horizontal value of -12 is written as
  // -12.
  json operator()(const k::Offset &f) {
    return r.whole_signed("horizontal", f.horizontal)
        .whole_signed("vertical", f.vertical)
        .text("undefined", kUndefined, f.undefined)
        .done();
  }
  json operator()(const k::Mosaic &f) { return r.num("cellSize", f.cellSize).done(); }
  json operator()(const k::Emboss &f) {
    return r.num("angle", f.angle).num("height", f.height).num("amount", f.amount).done();
  }
  // A kind without parameters writes its name alone, as {"filter":"findEdges"}. The others that
  // take an unnamed argument do the same.
  json operator()(const k::FindEdges &) { return r.done(); }
  json operator()(const k::Solarize &) { return r.done(); }
  json operator()(const k::Invert &) { return r.done(); }
  json operator()(const k::Desaturate &) { return r.done(); }
  json operator()(const k::Twirl &f) { return r.num("angle", f.angle).done(); }
  json operator()(const k::Pinch &f) { return r.num("amount", f.amount).done(); }
  json operator()(const k::Spherize &f) {
    return r.num("amount", f.amount).text("mode", kSpherize, f.mode).done();
  }
  json operator()(const k::Wave &f) {
    return r.whole("generators", f.generators)
        .num("wavelengthMin", f.wavelengthMin)
        .num("wavelengthMax", f.wavelengthMax)
        .num("amplitudeMin", f.amplitudeMin)
        .num("amplitudeMax", f.amplitudeMax)
        .text("waveType", kWaveType, f.waveType)
        .text("undefined", kUndefined, f.undefined)
        .whole("seed", f.seed)
        .done();
  }
  json operator()(const k::Ripple &f) {
    return r.num("amount", f.amount).text("size", kRippleSize, f.size).done();
  }
  // The key is "mode", set inside write_polar_mode_field, which also holds the choice of text
  // list.
  json operator()(const k::PolarCoordinates &f) {
    return r.with(write_polar_mode_field, f.mode).done();
  }
  json operator()(const k::ColorHalftone &f) {
    return r.num("maxRadius", f.maxRadius).value("angles", numbers(f.angles)).done();
  }
  json operator()(const k::Crystallize &f) {
    return r.num("cellSize", f.cellSize).whole("seed", f.seed).done();
  }
  json operator()(const k::Facet &) { return r.done(); }
  json operator()(const k::Fragment &) { return r.done(); }
  json operator()(const k::Mezzotint &f) {
    return r.with(write_mezzotint_kind_field, f.kind).whole("seed", f.seed).done();
  }
  json operator()(const k::Pointillize &f) {
    return r.num("cellSize", f.cellSize)
        .whole("seed", f.seed)
        .value("background", numbers(f.background))
        .done();
  }
  json operator()(const k::Diffuse &f) {
    return r.with(write_diffuse_mode_field, f.mode).whole("seed", f.seed).done();
  }
  json operator()(const k::Extrude &f) {
    return r.text("kind", kExtrude, f.kind)
        .num("size", f.size)
        .num("depth", f.depth)
        .flag("levelBased", f.levelBased)
        .flag("solidFront", f.solidFront)
        .flag("maskIncomplete", f.maskIncomplete)
        .whole("seed", f.seed)
        .done();
  }
  json operator()(const k::OilPaint &f) {
    return r.num("stylization", f.stylization)
        .num("cleanliness", f.cleanliness)
        .num("scale", f.scale)
        .num("bristleDetail", f.bristleDetail)
        .flag("lighting", f.lighting)
        .num("angle", f.angle)
        .num("shine", f.shine)
        .done();
  }
  json operator()(const k::Tiles &f) {
    return r.whole("count", f.count)
        .num("maxOffset", f.maxOffset)
        .with(write_tiles_fill_field, f.fill)
        .value("foreground", numbers(f.foreground))
        .value("background", numbers(f.background))
        .whole("seed", f.seed)
        .done();
  }
  json operator()(const k::TraceContour &f) {
    return r.num("level", f.level).flag("upper", f.upper).done();
  }
  json operator()(const k::Wind &f) {
    return r.text("method", kWind, f.method)
        .flag("fromRight", f.fromRight)
        .whole("seed", f.seed)
        .done();
  }
  json operator()(const k::Displace &f) {
    return r.num("horizontal", f.horizontal)
        .num("vertical", f.vertical)
        .flag("stretch", f.stretch)
        .text("undefined", kUndefined, f.undefined)
        .done();
  }
  json operator()(const k::Shear &f) {
    return r.value("points", point_pairs(f.points))
        .text("undefined", kUndefined, f.undefined)
        .done();
  }
  json operator()(const k::ZigZag &f) {
    return r.num("amount", f.amount).num("ridges", f.ridges).text("style", kZigZag, f.style).done();
  }
  json operator()(const k::Fibers &f) {
    return r.num("variance", f.variance)
        .num("strength", f.strength)
        .whole("seed", f.seed)
        .value("foreground", numbers(f.foreground))
        .value("background", numbers(f.background))
        .done();
  }
  json operator()(const k::LensFlare &f) {
    return r.num("brightness", f.brightness)
        .num("centerX", f.centerX)
        .num("centerY", f.centerY)
        .with(write_flare_lens_field, f.lens)
        .done();
  }
  // Two of the keys, "lights" and "texture", come from the field writers and the rest are set
  // here. An empty set of lights is still written, as an empty array.
  json operator()(const k::LightingEffects &f) {
    return r.with(write_lights_field, f.lights)
        .num("gloss", f.gloss)
        .num("metallic", f.metallic)
        .num("exposure", f.exposure)
        .num("ambience", f.ambience)
        .with(write_lighting_texture_field, f.texture)
        .num("height", f.height)
        .flag("whiteIsHigh", f.whiteIsHigh)
        .done();
  }
  json operator()(const k::Relight &f) {
    return r.num("angle", f.angle)
        .num("elevation", f.elevation)
        .num("intensity", f.intensity)
        .num("ambient", f.ambient)
        .num("warmth", f.warmth)
        .num("softness", f.softness)
        .done();
  }
  json operator()(const k::ReduceNoise &f) {
    return r.num("strength", f.strength)
        .num("preserveDetails", f.preserveDetails)
        .num("reduceColorNoise", f.reduceColorNoise)
        .num("sharpenDetails", f.sharpenDetails)
        .flag("removeJpegArtifact", f.removeJpegArtifact)
        .done();
  }
  json operator()(const k::SmartBlur &f) {
    return r.num("radius", f.radius)
        .num("threshold", f.threshold)
        .text("quality", kSmartQuality, f.quality)
        .text("mode", kSmartMode, f.mode)
        .done();
  }
  // "depth" is a text from kDepth, naming where the depth comes from, and not a number. With depth
  // 0 it reads "none", and "focalDistance" and "invertDepth" are still written.
  json operator()(const k::LensBlur &f) {
    return r.num("radius", f.radius)
        .whole("blades", f.blades)
        .num("curvature", f.curvature)
        .num("rotation", f.rotation)
        .with(write_lens_blur_depth_field, f.depth)
        .num("focalDistance", f.focalDistance)
        .flag("invertDepth", f.invertDepth)
        .num("brightness", f.brightness)
        .num("threshold", f.threshold)
        .num("noise", f.noise)
        .text("distribution", kDistribution, f.distribution)
        .flag("monochromatic", f.monochromatic)
        .whole("seed", f.seed)
        .done();
  }
  json operator()(const k::ShapeBlur &f) {
    return r.num("radius", f.radius).with(write_shape_blur_shape_field, f.shape).done();
  }
  json operator()(const k::TiltShift &f) {
    return r.num("blur", f.blur)
        .num("centerX", f.centerX)
        .num("centerY", f.centerY)
        .num("angle", f.angle)
        .num("focus", f.focus)
        .num("transition", f.transition)
        .done();
  }
  json operator()(const k::IrisBlur &f) { return r.with(write_iris_pins_field, f.pins).done(); }
  json operator()(const k::FieldBlur &f) { return r.with(write_field_pins_field, f.pins).done(); }
  json operator()(const k::SpinBlur &f) { return r.with(write_spin_pins_field, f.pins).done(); }
  json operator()(const k::PathBlur &f) { return r.with(write_blur_paths_field, f.paths).done(); }
  json operator()(const k::Custom &f) {
    // The kernel goes out as one flat array in its stored order. A weight that is not finite
    // becomes null and is not skipped, so the later weights keep their places.
    json kernel = json::array();
    for (float value : f.kernel)
      kernel.push_back(number(value));
    return r.value("kernel", std::move(kernel))
        .num("scale", f.scale)
        .num("offset", f.offset)
        .done();
  }
  json operator()(const k::HsbHsl &f) {
    return r.text("input", kColorSpace, f.input).text("output", kColorSpace, f.output).done();
  }
  json operator()(const k::ColorToAlpha &f) {
    return r.value("color", numbers(f.color))
        .num("transparencyThreshold", f.transparencyThreshold)
        .num("opacityThreshold", f.opacityThreshold)
        .done();
  }
  json operator()(const k::DeInterlace &f) {
    return r.flag("eliminateEven", f.eliminateEven).flag("interpolate", f.interpolate).done();
  }
  json operator()(const k::NtscColors &) { return r.done(); }
  // Nests records in a record: the outer "filter" is the gallery's own name, and each entry of
  // "effects" has a "filter" of its own from gallery_effect.
  json operator()(const k::FilterGallery &f) {
    return r.with(write_gallery_effects_field, f.effects).done();
  }
};

} // namespace

// The field writers from here on lie outside the unnamed namespace, so other source files can link
// to them and write the same keys and texts as Writer does. Each sets one key, replacing an old
// value and leaving the other keys alone. The target must be an object or null, as nlohmann::json
// throws when a text key is used on any other type.
void write_lights_field(json &object, const std::vector<k::Light> &lights) {
  object["lights"] = list(lights, light);
}
// Iris, field and spin records share the key "pins" but not the fields inside each entry. With no
// pins at all, only the record's "filter" tells them apart.
void write_iris_pins_field(json &object, const std::vector<k::IrisPin> &pins) {
  object["pins"] = list(pins, iris_pin);
}
void write_field_pins_field(json &object, const std::vector<k::FieldPin> &pins) {
  object["pins"] = list(pins, field_pin);
}
void write_spin_pins_field(json &object, const std::vector<k::SpinPin> &pins) {
  object["pins"] = list(pins, spin_pin);
}
void write_blur_paths_field(json &object, const std::vector<k::BlurPath> &paths) {
  object["paths"] = list(paths, blur_path);
}
// Effects keep the order of the vector, and repeated kinds stay separate entries because this is
// an array and not an object keyed by name.
void write_gallery_effects_field(json &object, const std::vector<k::GalleryEffect> &effects) {
  object["effects"] = list(effects, gallery_effect);
}

// The code is resolved to text here, so a caller passes the raw number. Texture 5 writes
// "luminance", and 6 is past the list and writes "none".
void write_lighting_texture_field(json &object, std::uint8_t texture) {
  object["texture"] = choice(kTexture, texture);
}
void write_polar_mode_field(json &object, std::uint8_t mode) {
  object["mode"] = choice(kPolar, mode);
}
// Here "kind" is the grain pattern and has nothing to do with the filter kind, which is stored
// under "filter".
void write_mezzotint_kind_field(json &object, std::uint8_t kind) {
  object["kind"] = choice(kMezzotint, kind);
}
void write_diffuse_mode_field(json &object, std::uint8_t mode) {
  object["mode"] = choice(kDiffuse, mode);
}
void write_tiles_fill_field(json &object, std::uint8_t fill) {
  object["fill"] = choice(kTilesFill, fill);
}
void write_flare_lens_field(json &object, std::uint8_t lens) {
  object["lens"] = choice(kLens, lens);
}
void write_lens_blur_depth_field(json &object, std::uint8_t depth) {
  object["depth"] = choice(kDepth, depth);
}
// kShape has nine texts, so 8 writes "cross" and 9 goes back to "circle".
void write_shape_blur_shape_field(json &object, std::uint8_t shape) {
  object["shape"] = choice(kShape, shape);
}

// The index picks the name first and the visit then adds the parameters, so kind must hold an
// alternative. A box blur of radius 3, at index 1, gives {"filter":"boxBlur","radius":3.0}.
json filter_kind_to_json(const algo::FilterKind &kind) {
  return std::visit(Writer{kKindNames[kind.index()]}, kind);
}

// The outer "filter" holds the full record and not just a name, so the kind's name sits one level
// down, at "filter" inside "filter". The layer is stored as an unsigned 64-bit number.
json filter_result_json(const algo::FilterKind &kind, std::uint64_t layer) {
  return {{"filter", filter_kind_to_json(kind)}, {"layer", layer}};
}

// There are 60 names, so 59 gives "filterGallery" and 60 gives an empty view. As no name is empty,
// a caller can count up from 0 until it gets one. The views point into the constant table and stay
// valid for the whole run.
std::string_view filter_kind_name(std::size_t position) noexcept {
  return position < std::size(kKindNames) ? kKindNames[position] : std::string_view{};
}

} // namespace settings
