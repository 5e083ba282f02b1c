#pragma once
// Effect map programs: one enabled layer effect turned into the short list of map-kernel steps
// that build its coverage maps from the layer shape, the CPU distance fields those steps read,
// the number of map slots it fills and a key that names the whole program. Each recipe mirrors
// the CPU layer-effects renderer operation for operation and takes its tables (contours, blur
// weights) from the same functions, so the maps agree with the CPU's.
//
// Pure: a program depends only on its arguments, never on the layer's pixels, and may be built
// on any thread. Tables are immutable and shared between the steps that read them.

#include "gpu/pass_kind.hpp"
#include "gpu/pass_plan.hpp"

#include "compose/map_ops.hpp"
#include "doc/effects.hpp"
#include "doc/pattern.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace gpu::fx {

inline constexpr std::uint8_t kSourceShape = 0;
inline constexpr std::uint8_t kSourceField = 1;
inline constexpr std::uint8_t kSourceStep = 2;
inline constexpr std::uint8_t kSourceNone = 255;

// What a step reads: the layer shape, a CPU field by code, an earlier step's output, or nothing.
struct MapSource {
  std::uint8_t kind = kSourceNone;
  std::uint8_t code = 0;
  std::uint64_t step = 0;

  [[nodiscard]] static MapSource shape() noexcept { return {kSourceShape, 0, 0}; }
  [[nodiscard]] static MapSource field(std::uint8_t code) noexcept {
    return {kSourceField, code, 0};
  }
  [[nodiscard]] static MapSource output(std::uint64_t step) noexcept {
    return {kSourceStep, 0, step};
  }
  friend bool operator==(const MapSource &, const MapSource &) = default;
};

using MapTable = std::shared_ptr<const std::vector<float>>;

// One pass of a map kernel over the effect region.
struct MapStep {
  std::optional<std::uint64_t> slot;           // the map slot written; none for a temporary
  std::shared_ptr<const doc::Pattern> pattern; // MBevelTex only
  std::array<MapSource, 3> sources{};          // A, B, C
  MapTable table;
  Vec4 p0{}, p1{}, p3{}, p4{};
  std::int32_t margin = 0; // how far an output pixel reads around itself
  PassKind kind = PassKind::MFinish;
};

struct FieldRequest {
  std::uint8_t code = 0;
  std::int32_t radius = 0;
  friend bool operator==(const FieldRequest &, const FieldRequest &) = default;
};

struct PreparedEffect {
  std::vector<MapStep> steps;
  std::vector<FieldRequest> fields;
  std::uint64_t key = 0; // 0 only for the empty program
  std::uint64_t map_count = 0;
};

// The program of one (enabled) effect. `origin` anchors a linked bevel texture.
[[nodiscard]] PreparedEffect prepare_effect(const doc::Effect &effect, float global_angle,
                                            float global_altitude, bool vector,
                                            std::span<const doc::Pattern> patterns,
                                            std::pair<double, double> origin);

// Appends the MFinish that writes map slot 0. `mode`: 0 none, 1 invert before the contour, 2
// after it.
void push_finish(std::vector<MapStep> &steps, MapSource a, std::optional<MapSource> b, int mode,
                 MapTable table, bool times_shape);

// The two passes of a separable blur (none below radius 1); returns the blurred source.
[[nodiscard]] MapSource push_blur(std::vector<MapStep> &steps, MapSource source,
                                  const compose::BlurKernel &kernel);

// The field radius that covers a distance x: ceil(min(x, 512)) + 2, NaN as 0.
[[nodiscard]] std::int32_t field_radius(float distance) noexcept;

// The key of a program's steps, map count and fields, with its lowest bit set.
[[nodiscard]] std::uint64_t program_key(const PreparedEffect &program);

} // namespace gpu::fx
