#pragma once
// The GPU compositor: composites a rectangle of a document's layer tree on a back end, tile by
// tile and chunk by chunk, and hands every finished chunk to the caller's sink. It owns what
// outlives one compose: the kernels (one pipeline per entry point), the pool of slot textures,
// the layer texture cache with its budget, the prefix cache of interactive composes, the timer
// and a device health handle.
//
// Calling contract: one thread at a time, the thread the back end belongs to. `compose` checks
// the device health first and fails with its text without touching the device; a document the
// planner cannot express fails with the planner's reason (the caller then composites on the
// CPU). Chunks reach the sink as textures of the slot pool whose texel (0, 0) is the chunk's
// top-left pixel; they are only valid during the call of the sink. Colours are straight RGBA
// floats in display RGB, as the CPU compositor's.

#include "gpu/backend.hpp"
#include "gpu/device_health.hpp"
#include "gpu/effect_map_cache.hpp"
#include "gpu/effects_fallback.hpp"
#include "gpu/layer_texture_cache.hpp"
#include "gpu/pass_kind.hpp"
#include "gpu/pass_timing.hpp"
#include "gpu/pattern_textures.hpp"
#include "gpu/prefix_cache.hpp"
#include "gpu/region_split.hpp"
#include "gpu/scratch_pool.hpp"

#include "compose/rgba_image.hpp"
#include "doc/document.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gpu {

struct ComposeStats {
  std::uint64_t tiles = 0;
  std::uint64_t chunks = 0;
  std::uint64_t passes = 0;
  std::uint64_t steps = 0;
  std::uint64_t submissions = 0;
  std::uint64_t uploaded_bytes = 0;
  std::uint64_t tiles_uploaded = 0;
  std::uint64_t tiles_copied = 0; // layer tiles copied from another layer's texture
  std::uint64_t cache_evictions = 0;
  std::uint64_t layer_cache_bytes = 0;
  std::uint64_t prefix_hits = 0;
  std::uint64_t prefix_passes_skipped = 0;
  std::uint64_t shape_updates = 0;
  std::uint64_t effect_map_renders = 0;
  std::uint64_t effect_pixels = 0;
  std::uint64_t effect_cache_bytes = 0;
  std::uint32_t slot_count = 0; // chunk textures the steps use
};

// Where a page of a paged layer's effect maps is kept, and what it covers.
struct PageMaps {
  fx::EffectMapKey key;
  geom::IntRect region;
};

using ChunkSink =
    std::function<void(Backend &backend, TextureId texture, const geom::IntRect &chunk)>;

class GpuCompositor {
public:
  // Compiles every kernel; "couldn't build the compositor's pipelines: ..." when one fails.
  [[nodiscard]] static std::expected<std::unique_ptr<GpuCompositor>, GpuError>
  create(Backend &backend, TextureFormat accumulator = TextureFormat::Rgba32F);
  ~GpuCompositor();
  GpuCompositor(const GpuCompositor &) = delete;
  GpuCompositor &operator=(const GpuCompositor &) = delete;

  [[nodiscard]] std::expected<ComposeStats, GpuError> compose(const doc::Document &document,
                                                              const geom::IntRect &region,
                                                              const ChunkSink &sink,
                                                              bool interactive = false);

  void set_health(std::shared_ptr<DeviceHealth> health) { health_ = std::move(health); }
  void set_focus(std::optional<geom::IntRect> focus) { focus_ = focus; }
  void set_max_texture_size(std::uint32_t size);
  void set_memory_budget(std::uint64_t video_memory);
  // Off when LUMIVANDRE_NO_GPU_TIMING is set; false without timestamp support.
  bool enable_timing();
  // After the caller submitted a compose: asks for its measurement's read-back and answers what
  // has arrived (each result once).
  [[nodiscard]] PassTiming read_timing();
  void clear_layer_cache();
  // Drops what is kept for a document that was closed: its layer textures, its effect maps and
  // the prefix tiles when they were made for it.
  void forget_document(std::uint64_t document);
  // Drops every prefix tile and the document and layers they were made for.
  void prefix_clear();
  // Evicts layer textures and effect maps over their budgets, never those of the GPU tile being
  // rendered.
  TrimOutcome trim_caches();

  // Layer and mask texture bytes the region's planned surfaces need.
  [[nodiscard]] std::uint64_t estimate_layer_bytes(const doc::Document &document,
                                                   const geom::IntRect &region) const;

  [[nodiscard]] const TileSizes &sizes() const noexcept { return sizes_; }
  [[nodiscard]] std::uint32_t max_texture_size() const noexcept { return sizes_.max_texture; }
  // The device's own largest 2-D texture side, as it reports it.
  [[nodiscard]] std::uint32_t device_max_texture() const noexcept { return device_max_texture_; }
  // The format of chunk textures and of the compositing kernels' target.
  [[nodiscard]] TextureFormat accumulator_format() const noexcept { return accumulator_format_; }
  // GPU tiles rendered since the compositor was made.
  [[nodiscard]] std::uint64_t tile_counter() const noexcept { return tile_counter_; }
  // Texture bytes written and passes recorded since the last submission (or the start of the
  // last compose).
  [[nodiscard]] std::uint64_t uploaded_since_submit() const noexcept {
    return uploaded_since_submit_;
  }
  [[nodiscard]] std::uint32_t passes_since_submit() const noexcept { return passes_since_submit_; }
  // The CMYK transform the last CMYK compose ran under; null after any other document.
  [[nodiscard]] const void *cmyk_profile_key() const noexcept { return cmyk_profile_key_; }
  [[nodiscard]] std::uint64_t layer_budget() const noexcept { return layer_budget_; }
  [[nodiscard]] std::uint64_t canvas_layer_budget() const noexcept { return canvas_budget_; }
  [[nodiscard]] std::uint64_t effect_cache_share() const noexcept { return effect_share_; }
  [[nodiscard]] std::uint64_t compose_count() const noexcept { return compose_count_; }
  [[nodiscard]] std::uint64_t pass_stamp() const noexcept { return pass_stamp_; }
  [[nodiscard]] std::uint64_t layer_cache_bytes() const noexcept { return layer_cache_.bytes(); }
  [[nodiscard]] const LayerTextureCache &layer_cache() const noexcept { return layer_cache_; }
  // The mode the kernels composite the last document in (Bitmap and Duotone as Grayscale,
  // Indexed and Multichannel as RGB).
  [[nodiscard]] color::ColorMode effective_mode() const noexcept { return effective_mode_; }
  [[nodiscard]] bool effect_maps_available() const noexcept { return effect_maps_available_; }
  // The largest texture side, the whole-layer limit and page size of effect maps, and whether
  // maps can be rendered at all.
  [[nodiscard]] fx::EffectLimits effect_limits() const noexcept;
  // How far a layer's effect maps reach beyond its shape.
  [[nodiscard]] fx::EffectReach effect_reach() const;
  // The effect-map kernel of `kind` (MShift .. MBevelTex) for an R32F or R16F target.
  [[nodiscard]] std::optional<PipelineId> map_pipeline(PassKind kind, TextureFormat format) const;
  [[nodiscard]] const PrefixCache &prefix_cache() const noexcept { return prefix_; }
  [[nodiscard]] const PatternTextures &pattern_textures() const noexcept { return patterns_; }
  // The texture of a document pattern in the mode of the current compose, from the cache; 0
  // when it cannot be made.
  [[nodiscard]] TextureId pattern_texture(const doc::Pattern &pattern, std::uint64_t document);
  [[nodiscard]] Backend &backend() noexcept { return backend_; }
  // Run once after every compose: drops pattern textures unused for 240 composes, then the
  // least recently used ones while the cache is over its budget.
  void trim_pattern_cache() { patterns_.trim(backend_, compose_count_); }
  // Bytes of the effect map cache: its shape, field and map textures and its host shapes.
  [[nodiscard]] std::uint64_t effect_cache_bytes() const noexcept;
  [[nodiscard]] const fx::EffectMapCache &effect_maps() const noexcept { return effect_maps_; }
  [[nodiscard]] const ScratchPool &scratch_pool() const noexcept { return scratch_; }
  std::uint64_t set_prefix_budget(std::uint64_t bytes);

private:
  struct Impl;
  GpuCompositor(Backend &backend, TextureFormat accumulator);
  // The body of `compose` once health and the CMYK transform are settled.
  [[nodiscard]] std::expected<ComposeStats, GpuError> compose_region(const doc::Document &document,
                                                                     const geom::IntRect &region,
                                                                     const ChunkSink &sink,
                                                                     bool interactive);
  // The step list, or why the GPU path cannot composite the document.
  [[nodiscard]] std::expected<PlanResult, GpuError> plan_layers(const doc::Document &document);
  // The effect maps of one plan layer over `rect`, under `key`.
  [[nodiscard]] std::expected<void, GpuError>
  render_layer_effects(const doc::Document &document, const EffectLayer &item,
                       const fx::EffectMapKey &key, const geom::IntRect &rect, ComposeStats &stats);
  [[nodiscard]] std::optional<PrefixHit> prefix_lookup(const geom::IntRect &chunk) const;
  void prefix_store(const geom::IntRect &chunk, TextureId working, const PrefixMark &mark);
  // The bytes the effect caches hold, once trim_caches has brought them within their share.
  std::uint64_t account_effect_caches();
  // The pipeline of a step: one made for its blend mode or adjustment code (compiled on first
  // use), else the general one.
  PipelineId pipeline_for(PassKind kind, int selector);
  // Without them layer effects stay on the CPU; their failure is no error.
  void build_map_pipelines();
  [[nodiscard]] fx::MapServices map_services(const doc::Document &document);
  // The maps of every effect layer of the plan that fits one piece, brought up to date before
  // any tile; per effect layer the reach of those built page by page instead.
  [[nodiscard]] std::expected<std::vector<std::optional<std::int32_t>>, GpuError>
  build_plan_maps(const doc::Document &document, const PlanResult &plan, ComposeStats &stats);
  // The maps of a paged layer over the page holding `tile`, grown by the reach.
  [[nodiscard]] std::expected<PageMaps, GpuError>
  build_page_maps(const doc::Document &document, const EffectLayer &item, std::int32_t reach,
                  const geom::IntRect &tile, ComposeStats &stats);
  // The end of a compose: entries of deleted layers, the cache budget, stale scratch textures.
  void prune_effect_caches(const doc::Document &document);

  Backend &backend_;
  TextureFormat accumulator_format_;
  std::array<PipelineId, kPassKindCount> pipelines_{};
  std::map<std::pair<PassKind, int>, PipelineId> specialised_;
  std::map<std::pair<PassKind, TextureFormat>, PipelineId> map_pipelines_;
  bool effect_maps_available_ = false;
  std::vector<TextureId> pool_;
  LayerTextureCache layer_cache_;
  PrefixCache prefix_{268'435'456};
  PatternTextures patterns_;
  fx::EffectMapCache effect_maps_;
  ScratchPool scratch_;
  std::unique_ptr<PassTimer> timer_;
  std::shared_ptr<DeviceHealth> health_;
  std::optional<geom::IntRect> focus_;
  TileSizes sizes_;
  std::uint32_t device_max_texture_ = 0;
  std::uint64_t layer_budget_ = 536'870'912;
  std::uint64_t canvas_budget_ = 4'294'967'296;
  std::uint64_t effect_share_ = 1'073'741'824;
  std::uint64_t compose_count_ = 0;
  std::uint64_t tile_counter_ = 0;
  std::uint64_t pass_stamp_ = 0; // advanced at each compose and each GPU tile
  std::uint64_t uploaded_since_submit_ = 0;
  std::uint32_t passes_since_submit_ = 0;
  std::uint64_t document_id_ = 0;
  const void *cmyk_profile_key_ = nullptr; // the CMYK transform of the last CMYK compose
  color::ColorMode effective_mode_ = color::ColorMode::Rgb;
};

// The format of chunk textures: RGBA32F where kernels can write it, else RGBA16F.
[[nodiscard]] TextureFormat choose_accumulator_format(const DeviceLimits &limits) noexcept;

// GpuCompositor::create with every error the device raises meanwhile captured: any of them
// gives "couldn't build the compositor's pipelines: " and its text, and no compositor.
[[nodiscard]] std::expected<std::unique_ptr<GpuCompositor>, GpuError>
build_compositor(Backend &backend, TextureFormat accumulator);

// The region composited on the GPU and read back into one image over the region clipped to the
// canvas.
[[nodiscard]] std::expected<compose::RgbaImage, GpuError>
render_document_gpu(GpuCompositor &compositor, Backend &backend, const doc::Document &document,
                    const geom::IntRect &region);

} // namespace gpu
