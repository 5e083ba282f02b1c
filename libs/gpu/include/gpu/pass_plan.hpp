#pragma once
// The pass plan: a document's layer tree as an ordered list of GPU passes, each writing one
// numbered slot (a working texture of the chunk's size). Slots are reference counted: emitting a
// pass gives it a target (the most recently freed slot, else a new one) with count 1 and then
// releases each of its input slots once; a caller that reads a slot again later takes a reference
// first. Plans are built without a device; the compositor runs them.

#include "gpu/pass_kind.hpp"

#include "doc/pattern.hpp"
#include "geom/rect.hpp"
#include "pixel/pixel_format.hpp"
#include "raster/surface.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace doc {
struct Document;
struct Layer;
} // namespace doc

namespace gpu {

using Vec4 = std::array<float, 4>;
using Slot = std::uint32_t;
// One input of a pass: none, or the slot it reads.
using PassInput = std::optional<Slot>;

inline constexpr std::size_t kLutWidth = 4096;
using LutRows = std::vector<std::vector<float>>; // rows of kLutWidth samples

// The layer pixels a pass reads: a layer-owned surface (borrowed) or one the planner had the CPU
// render (shared); `key` and `variant` keep a layer's renders apart in the texture cache.
struct TextureSource {
  const raster::Surface *surface = nullptr;
  std::shared_ptr<const raster::Surface> shared;
  std::uint64_t key = 0;
  std::uint8_t variant = 0;
  [[nodiscard]] const raster::Surface *get() const noexcept {
    return shared ? shared.get() : surface;
  }
};

struct MaskSource {
  const raster::Surface *surface = nullptr;
  std::shared_ptr<const raster::Surface> shared;
  std::uint64_t key = 0;
  float density = 0;
  float default_value = 1;
  [[nodiscard]] const raster::Surface *get() const noexcept {
    return shared ? shared.get() : surface;
  }
};

// The effect map a pass reads through `map_tex`: of the plan's effect layer `layer`, effect
// `effect` (all ones: the layer shape), map slot `slot`.
struct MapRef {
  std::uint32_t layer = 0;
  std::uint64_t effect = 0;
  std::uint64_t slot = 0;
};

struct PlannedPass {
  TextureSource texture;
  std::optional<MaskSource> mask;
  std::optional<LutRows> lut;
  std::array<PassInput, 4> inputs{}; // A, B, C, D
  Vec4 color{};
  std::array<Vec4, 4> p{}; // p0 .. p3
  Vec4 p4{};
  const doc::Pattern *pattern = nullptr; // the source of `pat_tex`
  std::optional<MapRef> map;
  std::optional<geom::IntRect> rect;
  Slot target = 0;
  float opacity = 1;
  float fill = 1;
  std::uint32_t op_kind = 0;
  std::uint32_t flags = 0;
  bool gradient = false;
  PassKind kind = PassKind::Clear;
  std::uint8_t mode = 1; // BlendMode::Normal
};

// A point of the plan where one slot alone holds the composite of the top-level layers below
// `layer_end`, after `pass_count` passes.
struct PrefixMark {
  std::uint64_t first_layer = 0;
  std::uint64_t layer_end = 0;
  std::uint64_t pass_count = 0;
  Slot slot = 0;
  friend bool operator==(const PrefixMark &, const PrefixMark &) = default;
};

// A layer planned with its effects: the region its effect maps cover and the rectangle its
// gradient and pattern paints are laid out in. Passes name it by its index in the plan's list.
struct EffectLayer {
  const doc::Layer *layer = nullptr;
  geom::IntRect region;
  geom::IntRect shape;
};

struct PassPlan {
  std::vector<PlannedPass> passes;
  std::vector<EffectLayer> effect_layers;
  std::vector<Slot> free_slots;
  std::vector<std::int32_t> counts;
  std::vector<PrefixMark> marks;
  bool one_channel_or_float = false;
  float transfer_gamma = 1.732f;
  const doc::Document *document = nullptr;
  geom::IntRect chunk;
  color::SampleFormat sample = color::SampleFormat::U8;
  color::ColorMode mode = color::ColorMode::Rgb;
};

struct PlanResult {
  std::vector<PlannedPass> passes;
  std::vector<EffectLayer> effect_layers;
  std::vector<PrefixMark> marks;
  std::uint32_t slot_count = 0;
  Slot result = 0;
};

namespace plan {

void take(PassPlan &plan, Slot slot);
void release(PassPlan &plan, Slot slot);
// Emits the pass and returns its target slot.
Slot emit(PassPlan &plan, PlannedPass pass);
// Copies `rect` of `source` into `destination` (copied first when shared); returns the slot
// that now holds the result.
Slot copy_rect_into(PassPlan &plan, Slot destination, Slot source, const geom::IntRect &rect);

} // namespace plan
} // namespace gpu
