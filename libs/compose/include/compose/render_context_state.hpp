#pragma once
// The per-rendering state of the layer-stack compositor: what every tile of one rendering reads
// (the document, its canvas, the adjustment transfer settings, the global light) and the caches
// those tiles share (rasterised vector masks, layer fingerprints, effect results, and, through
// the pattern `RenderContext`, prepared patterns). One CompositeContext serves every worker of a
// rendering; its caches guard themselves, each behind its own lock, and the only two locks held
// at once are the render rectangle's and then the effect results' (begin_render_call). It refers
// to the document it was made for, which must outlive it.

#include "compose/render_context.hpp"
#include "doc/document.hpp"
#include "geom/rect.hpp"
#include "pixel/pixel_format.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace compose {

struct FxMaps;

// One layer's effects as this rendering shares them; `region_bound` when their region was cut to
// the render call's rectangle.
struct EffectsEntry {
  std::shared_ptr<const FxMaps> result;
  bool region_bound = false;
};

// One rasterised vector mask: the mask it was made from and its coverage over the canvas rows
// that were asked for, filled once.
struct VectorMaskEntry {
  doc::VectorMask mask;
  std::once_flag filled;
  std::shared_ptr<const void> plan; // the prepared mask (vector::VectorMaskPlan)
};

// One feathered mask coverage over the canvas: the masks it was made from, filled once.
struct MaskCoverageEntry {
  std::optional<doc::Mask> mask;
  std::optional<doc::VectorMask> vector_mask;
  std::once_flag filled;
  std::shared_ptr<const raster::Surface> coverage;
};

struct CompositeContext {
  bool gamma_mode = false;
  float gamma = 1.732f;
  // Pattern tiles and effect maps of this rendering; never null.
  std::shared_ptr<RenderContext> pattern_cache;
  geom::IntRect canvas;
  GlobalLight global_light;
  const doc::Document *document = nullptr;
  color::SampleFormat sample = color::SampleFormat::F32;
  color::ColorMode mode = color::ColorMode::Rgb;

  std::mutex render_rect_lock;
  std::optional<geom::IntRect> render_rect;

  std::mutex effects_lock;
  std::unordered_map<std::uint64_t, EffectsEntry> effects_results; // effects key -> entry
  // What effects read beyond the layer itself (the pattern list, the document's mode and
  // sample format), hashed once per context into every effects key.
  std::once_flag effects_salt_built;
  std::uint64_t effects_salt = 0;

  std::mutex vector_mask_lock;
  std::vector<std::shared_ptr<VectorMaskEntry>> vector_masks;

  std::mutex mask_coverage_lock;
  std::vector<std::shared_ptr<MaskCoverageEntry>> mask_coverages;

  std::once_flag layers_built;
  std::unordered_set<const doc::Layer *> document_layers;
  std::mutex fingerprint_lock;
  std::unordered_map<const doc::Layer *, std::uint64_t> layer_fingerprints;
};

// The pattern mode of a document: Bitmap and Duotone prepare patterns as Grayscale, Indexed and
// Multichannel as RGB, the other modes as themselves.
[[nodiscard]] color::ColorMode pattern_mode_for(color::ColorMode mode) noexcept;

// Byte budget of the pattern caches the entry points create.
inline constexpr std::uint64_t kPatternCacheBudget = 0x4000000;

// A context for renderings of `document`: gamma settings, canvas and light from the document.
// `patterns` serves as the pattern cache; without one a cache over the document's patterns in
// its pattern mode is made.
[[nodiscard]] std::unique_ptr<CompositeContext>
new_render_context(const doc::Document &document,
                   std::shared_ptr<RenderContext> patterns = nullptr);

// Starts a render call over `rect`: when the rectangle differs from the stored one it is stored
// and every effect result cut to the old rectangle is dropped.
void begin_render_call(CompositeContext &context, const geom::IntRect &rect);

// A pattern cache over `patterns` with the given budget, preparing patterns as RGB.
[[nodiscard]] std::shared_ptr<RenderContext> new_render_context_with_patterns(PatternList patterns,
                                                                              std::uint64_t budget);

} // namespace compose
