/*
 * Carries a filter's choice and its settings as one value that can be copied, stored and passed
 * from the caller through the executor to the dispatcher. Which alternative the variant holds
 * selects the halo rule and the dispatcher's arm, and the alternative itself supplies the numbers
 * they work with. The structs are plain aggregates that check nothing, so range checks fall to the
 * code that fills or reads them. Records such as pins, lights, paths and gallery effects are only
 * parts of a kind and have no kind number of their own.
 */
#pragma once
// Every pixel filter is one FilterKind: a variant whose index is the kind number (0 .. 59, fixed:
// it indexes the display names, the halo rules and the dispatcher's arms) and whose alternative
// holds that kind's parameters. Field names are the JSON keys of the kind's record; one-byte
// enumerations keep their codes (their texts are the engine records' business).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace algo {

// A forward declaration is enough because a shared_ptr fixes its deleter when it is created; only
// code that creates or reads an image needs the full type.
struct FloatImage;

using Colour = std::array<float, 4>;

namespace kinds {

// The first alternative, so a default-constructed FilterKind is this one with radius 0 and number
// 0.
struct GaussianBlur {
  float radius = 0;
};
struct BoxBlur {
  float radius = 0;
};
struct MotionBlur {
  float angle = 0, distance = 0;
};
struct RadialBlur {
  float amount = 0;
  std::uint8_t method = 0, quality = 0;
  float centerX = 0, centerY = 0;
};
struct SurfaceBlur {
  float radius = 0, threshold = 0;
};
struct UnsharpMask {
  float amount = 0, radius = 0, threshold = 0;
};
struct SmartSharpen {
  float amount = 0, radius = 0, reduceNoise = 0;
};
struct HighPass {
  float radius = 0;
};
// The seed is part of the parameters, so it is copied with the kind and every tile of a run
// receives the same one.
struct AddNoise {
  float amount = 0;
  std::uint8_t distribution = 0;
  bool monochromatic = false;
  std::uint32_t seed = 0;
};
struct Median {
  float radius = 0;
};
struct DustAndScratches {
  float radius = 0, threshold = 0;
};
// Has the same fields as Maximum but must stay a type of its own: the variant tells the two apart
// by type, giving this one number 11 and Maximum 12.
struct Minimum {
  float radius = 0;
  std::uint8_t preserve = 0;
};
struct Maximum {
  float radius = 0;
  std::uint8_t preserve = 0;
};
struct Offset {
  std::int32_t horizontal = 0, vertical = 0;
  std::uint8_t undefined = 0;
};
struct Mosaic {
  float cellSize = 0;
};
struct Emboss {
  float angle = 0, height = 0, amount = 0;
};
// Kinds without settings still need separate empty types, since the type alone gives them their
// number, 16 for this one.
struct FindEdges {};
struct Solarize {};
struct Invert {};
struct Desaturate {};
struct Twirl {
  float angle = 0;
};
struct Pinch {
  float amount = 0;
};
struct Spherize {
  float amount = 0;
  std::uint8_t mode = 0;
};
struct Wave {
  std::uint32_t generators = 0;
  float wavelengthMin = 0, wavelengthMax = 0, amplitudeMin = 0, amplitudeMax = 0;
  std::uint8_t waveType = 0, undefined = 0;
  std::uint32_t seed = 0;
};
struct Ripple {
  float amount = 0;
  std::uint8_t size = 0;
};
struct PolarCoordinates {
  std::uint8_t mode = 0;
};
struct ColorHalftone {
  float maxRadius = 0;
  std::array<float, 4> angles{};
};
struct Crystallize {
  float cellSize = 0;
  std::uint32_t seed = 0;
};
struct Facet {};
struct Fragment {};
struct Mezzotint {
  std::uint8_t kind = 0;
  std::uint32_t seed = 0;
};
struct Pointillize {
  float cellSize = 0;
  std::uint32_t seed = 0;
  // The braces zero the four floats; a std::array member without them would be left indeterminate
  // in a default-initialised object.
  Colour background{};
};
struct Diffuse {
  std::uint8_t mode = 0;
  std::uint32_t seed = 0;
};
struct Extrude {
  std::uint8_t kind = 0;
  float size = 0, depth = 0;
  bool levelBased = false, solidFront = false, maskIncomplete = false;
  std::uint32_t seed = 0;
};
struct OilPaint {
  float stylization = 0, cleanliness = 0, scale = 0, bristleDetail = 0;
  bool lighting = false;
  float angle = 0, shine = 0;
};
struct Tiles {
  std::uint32_t count = 0;
  float maxOffset = 0;
  std::uint8_t fill = 0;
  Colour foreground{}, background{};
  std::uint32_t seed = 0;
};
struct TraceContour {
  float level = 0;
  bool upper = false;
};
struct Wind {
  std::uint8_t method = 0;
  bool fromRight = false;
  std::uint32_t seed = 0;
};
struct Displace {
  float horizontal = 0, vertical = 0;
  bool stretch = false;
  std::uint8_t undefined = 0;
  // Copies of the kind share this one image instead of duplicating its samples, and const keeps
  // users from changing it under each other. It is null by default, and stays null in a kind
  // rebuilt from its record until it is set separately.
  std::shared_ptr<const FloatImage> map; // not part of the JSON record
};
struct ShearPoint {
  float x = 0, y = 0;
};
struct Shear {
  std::vector<ShearPoint> points;
  std::uint8_t undefined = 0;
};
struct ZigZag {
  float amount = 0, ridges = 0;
  std::uint8_t style = 0;
};
struct Fibers {
  float variance = 0, strength = 0;
  std::uint32_t seed = 0;
  Colour foreground{}, background{};
};
struct LensFlare {
  float brightness = 0, centerX = 0, centerY = 0;
  std::uint8_t lens = 0;
};
struct Light {
  // A code within the lighting record, unrelated to filter_kind_number.
  std::uint8_t kind = 0; // spot, point, infinite
  float x = 0, y = 0, z = 0, targetX = 0, targetY = 0, angle = 0, elevation = 0;
  std::array<float, 3> color{};
  float intensity = 0, cone = 0, hotspot = 0, radius = 0;
};
struct LightingEffects {
  std::vector<Light> lights;
  float gloss = 0, metallic = 0, exposure = 0, ambience = 0;
  std::uint8_t texture = 0;
  float height = 0;
  bool whiteIsHigh = false;
};
// With a non-zero intensity the halo also depends on the bounds, so take the margin from
// filter_margin_in_bounds, not from filter_margin.
struct Relight {
  float angle = 0, elevation = 0, intensity = 0, ambient = 0, warmth = 0, softness = 0;
};
struct ReduceNoise {
  float strength = 0, preserveDetails = 0, reduceColorNoise = 0, sharpenDetails = 0;
  bool removeJpegArtifact = false;
};
struct SmartBlur {
  float radius = 0, threshold = 0;
  std::uint8_t quality = 0, mode = 0;
};
struct LensBlur {
  float radius = 0;
  std::uint32_t blades = 0;
  float curvature = 0, rotation = 0;
  std::uint8_t depth = 0;
  float focalDistance = 0;
  bool invertDepth = false;
  float brightness = 0, threshold = 0, noise = 0;
  std::uint8_t distribution = 0;
  bool monochromatic = false;
  std::uint32_t seed = 0;
  // Nothing here ties this to the depth code: a kind can hold a non-zero depth and a null image,
  // so test the pointer itself.
  std::shared_ptr<const FloatImage> depthMap; // not part of the JSON record
};
struct ShapeBlur {
  float radius = 0;
  std::uint8_t shape = 0;
};
struct TiltShift {
  float blur = 0, centerX = 0, centerY = 0, angle = 0, focus = 0, transition = 0;
};
struct IrisPin {
  float x = 0, y = 0, radiusX = 0, radiusY = 0, angle = 0, roundness = 0, feather = 0, blur = 0;
};
struct IrisBlur {
  std::vector<IrisPin> pins;
};
struct FieldPin {
  float x = 0, y = 0, blur = 0;
};
struct FieldBlur {
  std::vector<FieldPin> pins;
};
struct SpinPin {
  float x = 0, y = 0, radiusX = 0, radiusY = 0, angle = 0, blurAngle = 0;
};
struct SpinBlur {
  std::vector<SpinPin> pins;
};
struct PathPoint {
  float x = 0, y = 0;
};
// Speed and taper belong to the whole path, not to its points.
struct BlurPath {
  std::vector<PathPoint> points;
  float speed = 0, taper = 0;
};
struct PathBlur {
  std::vector<BlurPath> paths;
};
struct Custom {
  std::vector<float> kernel;
  float scale = 0, offset = 0;
};
struct HsbHsl {
  std::uint8_t input = 0, output = 0;
};
struct ColorToAlpha {
  Colour color{};
  float transparencyThreshold = 0, opacityThreshold = 0;
};
struct DeInterlace {
  bool eliminateEven = false, interpolate = false;
};
struct NtscColors {};
struct GalleryEffect {
  std::uint8_t kind = 0;
  // Iterates in ascending key order whatever the order of insertion. A const map has no
  // operator[], so readers must look a key up and handle its absence.
  std::map<std::string, float> params;
  Colour foreground{}, background{}, color{};
};
struct FilterGallery {
  // The vector keeps the effects in the order they were added, and the same effect may appear more
  // than once.
  std::vector<GalleryEffect> effects;
};

} // namespace kinds

using FilterKind =
    std::variant<kinds::GaussianBlur, kinds::BoxBlur, kinds::MotionBlur, kinds::RadialBlur,
                 kinds::SurfaceBlur, kinds::UnsharpMask, kinds::SmartSharpen, kinds::HighPass,
                 kinds::AddNoise, kinds::Median, kinds::DustAndScratches, kinds::Minimum,
                 kinds::Maximum, kinds::Offset, kinds::Mosaic, kinds::Emboss, kinds::FindEdges,
                 kinds::Solarize, kinds::Invert, kinds::Desaturate, kinds::Twirl, kinds::Pinch,
                 kinds::Spherize, kinds::Wave, kinds::Ripple, kinds::PolarCoordinates,
                 kinds::ColorHalftone, kinds::Crystallize, kinds::Facet, kinds::Fragment,
                 kinds::Mezzotint, kinds::Pointillize, kinds::Diffuse, kinds::Extrude,
                 kinds::OilPaint, kinds::Tiles, kinds::TraceContour, kinds::Wind, kinds::Displace,
                 kinds::Shear, kinds::ZigZag, kinds::Fibers, kinds::LensFlare,
                 kinds::LightingEffects, kinds::Relight, kinds::ReduceNoise, kinds::SmartBlur,
                 kinds::LensBlur, kinds::ShapeBlur, kinds::TiltShift, kinds::IrisBlur,
                 kinds::FieldBlur, kinds::SpinBlur, kinds::PathBlur, kinds::Custom, kinds::HsbHsl,
                 kinds::ColorToAlpha, kinds::DeInterlace, kinds::NtscColors, kinds::FilterGallery>;

// Catches an alternative added or dropped, but not a reordering: swapping Minimum and Maximum
// still gives 60 and compiles, yet each would then take the other's name and halo rule. A new kind
// goes at the end, where it gets number 60, and the count here becomes 61.
static_assert(std::variant_size_v<FilterKind> == 60);

// The cast keeps all valid indices, 0 to 59, intact. A variant left valueless by an exception
// during assignment has index variant_npos, which becomes 255 here and lies outside any table of
// 60 entries.
inline std::uint8_t filter_kind_number(const FilterKind &kind) noexcept {
  return static_cast<std::uint8_t>(kind.index());
}

} // namespace algo
