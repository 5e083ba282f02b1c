/*
 * Draws a region of a document on the GPU and hands each finished chunk to the caller's sink.
 * compose() refuses a failed device and sets the CMYK context; compose_region then plans the
 * passes, checks limits, grows the pool of slot textures and builds the effect maps. Impl takes
 * tile after tile: page maps, prefix length, layer uploads, one uniform buffer, then the passes of
 * each chunk. The caches outlive a compose and are trimmed once a tile is drawn, so what a tile
 * binds stays in place while its chunks are recorded.
 */
#include "gpu/compositor.hpp"

#include "gpu/effect_reach.hpp"
#include "gpu/effects_fallback.hpp"
#include "gpu/kind_pipeline.hpp"
#include "gpu/pass_resources.hpp"
#include "gpu/plan_document.hpp"
#include "gpu/rect_ops.hpp"
#include "gpu/tile_block_write.hpp"
#include "gpu/uniform_records.hpp"
#include "gpu_log.hpp"

#include "color/profile_context.hpp"
#include "compose/fx_maps.hpp"
#include "compose/render_context_fingerprint.hpp"
#include "compose/render_context_state.hpp"
#include "compose/render_driver.hpp"
#include "doc/layer_tree.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

namespace gpu {
namespace {

// The compositing kinds this back end has kernels for.
constexpr std::array kCompositingKinds{
    PassKind::Content, PassKind::Mask,    PassKind::Blend,    PassKind::Atop,
    PassKind::Adjust,  PassKind::AdjMix,  PassKind::Lerp,     PassKind::FxInit,
    PassKind::FxPaint, PassKind::FxMerge, PassKind::FxStroke, PassKind::FxStrokeEnd};

// A step's textures for one tile: layer pixels (or input D), mask, lookup rows.
struct StepBindings {
  // 0 means nothing was uploaded, and record_step then binds the pass's input 3 in this position.
  TextureId layer = 0;
  TextureId mask = 0;
  TextureId map = 0;
};

// What the steps of one GPU tile bind and what their Op records say about it.
struct TileTextures {
  // Both lists run parallel to plan.passes. Steps that come from a cached prefix, or that have no
  // source, keep their empty defaults.
  std::vector<StepTextures> rects;
  std::vector<StepBindings> bound;
};

// Division rounded down, for tiles left of or above the origin. With side 256, -1 and -256 give
// cell -1 and -257 gives -2. Adding 1 before the negation keeps the smallest integer from
// overflowing.
std::int32_t grid_cell(std::int32_t v, std::int32_t side) {
  return v >= 0 ? v / side : -((-(v + 1)) / side) - 1;
}

} // namespace

// The state of a single compose_region call. It refers to that call's locals, so it must not
// outlive it, and it is filled by position there, so the order of the fields up to `resources`
// matters.
struct GpuCompositor::Impl {
  GpuCompositor &self;
  const doc::Document &document;
  const PlanResult &plan;
  const ChunkSink &sink;
  bool interactive;
  ComposeStats &stats;
  // Set only for interactive composes whose plan has a point worth caching: after how many passes,
  // and in which slot.
  std::optional<PrefixMark> prefix;
  std::vector<std::optional<std::int32_t>> paged; // per effect layer: its reach when paged
  PassResources resources;
  std::uint64_t pixels_since_submit = 0;
  std::uint64_t pixel_passes_since_submit = 0;

  // Bytes or pixels after which an interactive compose hands its work to the device.
  [[nodiscard]] std::uint64_t submission_threshold() const {
    // An eighth of the three budgets, held between 16 MiB and 512 MiB: budgets of 2 GiB together
    // give 256 MiB. The same number is compared with uploaded bytes and with drawn pixels.
    const std::uint64_t sum = self.canvas_budget_ + self.effect_share_ + self.layer_budget_;
    return std::clamp<std::uint64_t>(sum / 8, 16'777'216, 536'870'912);
  }

  // At the end of a tile: too much uploaded or drawn since the last submission.
  std::expected<void, GpuError> submit_after_tile(const geom::IntRect &tile) {
    // Both callers of submit() return early like this, so a compose that is not interactive never
    // submits from here.
    if (!interactive)
      return {};
    const std::uint64_t pixels = static_cast<std::uint64_t>(area(tile));
    pixels_since_submit += pixels;
    // Counts every pass of the plan over the whole tile, even those a cached prefix or an empty
    // rectangle skips, so it is an upper estimate. A 2048 x 2048 tile with 64 passes adds
    // 268,435,456; the fourth such tile goes over the limit.
    pixel_passes_since_submit += pixels * plan.passes.size();
    const std::uint64_t limit = submission_threshold();
    if (self.uploaded_since_submit_ < limit && pixel_passes_since_submit <= 1'073'741'823 &&
        pixels_since_submit < limit && self.passes_since_submit_ <= 999)
      return {};
    return submit();
  }

  // Hands the recorded work to the device and starts all four counters afresh, so the next
  // submission is measured from here. The health check does not wait; a failure it finds ends the
  // compose.
  std::expected<void, GpuError> submit() {
    self.backend_.submit();
    if (self.timer_)
      self.timer_->split(self.backend_);
    ++stats.submissions;
    self.passes_since_submit_ = 0;
    self.uploaded_since_submit_ = 0;
    pixels_since_submit = 0;
    pixel_passes_since_submit = 0;
    if (self.health_ && !self.health_->poll(self.backend_, PollMode::NoWait))
      return std::unexpected(GpuError{event_text(*self.health_->failure())});
    return {};
  }

  // Before a pass: more than 999 passes since the last submission.
  std::expected<void, GpuError> maybe_submit() {
    // The counter is tested before a pass is recorded, so at most 1000 passes gather between two
    // submissions.
    if (!interactive || self.passes_since_submit_ <= 999)
      return {};
    return submit();
  }

  void record_step(const PlannedPass &p, std::size_t j, std::size_t chunk_index,
                   std::size_t chunk_count, const geom::IntRect &draw, BufferId buffer,
                   const StepBindings &bound) {
    // Plans name slots, not textures; an input the pass does not have is bound as 0.
    const auto slot = [&](std::size_t input) -> TextureId {
      return p.inputs[input] ? self.pool_[*p.inputs[input]] : 0;
    };
    switch (p.kind) {
    case PassKind::Clear: {
      const LabelScope label(self.backend_, "vm_compose_pass");
      self.backend_.clear_texture(self.pool_[p.target], draw);
      break;
    }
    case PassKind::CopyRect:
    case PassKind::CopyFull:
      // Source and target use the same position, since all slots are textures of one chunk in the
      // same coordinates.
      self.backend_.copy_texture(slot(0), draw, self.pool_[p.target], draw.x0, draw.y0);
      break;
    default: {
      Dispatch d;
      // Adjustment kernels are specialised by operation code, all other kinds by blend mode.
      d.pipeline =
          self.pipeline_for(p.kind, p.kind == PassKind::Adjust ? static_cast<int>(p.op_kind)
                                                               : static_cast<int>(p.mode));
      d.target = self.pool_[p.target];
      // The order is the kernels' texture order. An uploaded layer takes the third place,
      // otherwise the pass's input 3 does; slot 2 therefore comes later, after the lookup rows.
      d.inputs = {slot(0),
                  slot(1),
                  bound.layer != 0 ? bound.layer : slot(3),
                  bound.mask,
                  resources.textures.luts[j],
                  slot(2),
                  bound.map,
                  resources.textures.patterns[j]};
      d.uniforms = buffer;
      // The pass reads two records of the tile's one buffer: the chunk's own and that of step j,
      // which lies behind all chunk records.
      d.chunk_offset = chunk_offset(chunk_index);
      d.op_offset = op_offset(chunk_count, j);
      d.draw = draw;
      const LabelScope label(self.backend_, "vm_compose_pass");
      self.backend_.dispatch(d);
    }
    }
    // Clears and copies count as passes too.
    ++self.passes_since_submit_;
    ++stats.passes;
  }

  // The steps every chunk of the tile restores from the prefix cache; 0 when one has no entry.
  std::size_t prefix_length(std::span<const geom::IntRect> chunks) const {
    if (!prefix)
      return 0;
    std::uint64_t length = std::numeric_limits<std::uint64_t>::max();
    for (const geom::IntRect &chunk : chunks) {
      const auto hit = self.prefix_lookup(chunk);
      // An entry may name a slot the present pool does not have, and then there is nothing to copy
      // it into. One such chunk makes the whole tile start at the first step.
      if (!hit || hit->tile->mark.slot >= self.pool_.size())
        return 0;
      // The shortest prefix counts, because layer textures are uploaded for the whole tile from
      // this step on. Chunks with 12 and 9 cached passes give 9.
      length = std::min(length, hit->tile->mark.pass_count);
    }
    return chunks.empty() ? 0 : static_cast<std::size_t>(length);
  }

  // The passes a cached prefix saves this chunk: its texture copied into the mark's slot.
  std::size_t restore_prefix(const geom::IntRect &chunk) {
    // Answers this chunk's own pass count, which may be larger than the tile's common length; the
    // textures uploaded from the shorter length on cover it.
    const auto hit = self.prefix_lookup(chunk);
    if (!hit || hit->tile->mark.slot >= self.pool_.size())
      return 0;
    // dx and dy are where the chunk lies inside the cached texture, which may cover more than this
    // chunk. The copy lands at (0, 0) of the slot.
    const geom::IntRect from{hit->dx, hit->dy, hit->dx + static_cast<std::int32_t>(chunk.width()),
                             hit->dy + static_cast<std::int32_t>(chunk.height())};
    self.backend_.copy_texture(hit->tile->texture, from, self.pool_[hit->tile->mark.slot], 0, 0);
    ++stats.prefix_hits;
    stats.prefix_passes_skipped += hit->tile->mark.pass_count;
    return static_cast<std::size_t>(hit->tile->mark.pass_count);
  }

  // The layer and mask textures of the tile's steps from `first` on, each brought up to date
  // in the layer texture cache: only tiles replaced since their last upload are written.
  std::expected<TileTextures, GpuError> upload_layer_textures(const geom::IntRect &tile,
                                                              std::size_t first) {
    const auto side = static_cast<std::int32_t>(self.sizes_.tile);
    const std::int32_t tx = grid_cell(tile.x0, side), ty = grid_cell(tile.y0, side);
    // The full grid square around the tile, which the region may have cut. With side 256, a tile
    // from x = 300 to 512 has tx = 1 and a cell from 256 to 512. Uploading by cell keeps a texture
    // usable when the region moves.
    const geom::IntRect cell = round_out(tile, side);
    const TextureStamp stamp{document.id, self.compose_count_, self.pass_stamp_,
                             self.cmyk_profile_key_};
    UploadCounters counters;
    std::map<LayerTextureKey, const raster::Surface *> seen;
    TileTextures out{std::vector<StepTextures>(plan.passes.size()),
                     std::vector<StepBindings>(plan.passes.size())};
    auto request =
        [&](const LayerTextureKey &key, const raster::Surface &surface,
            const geom::IntRect &rect) -> std::expected<std::optional<LayerTextureRef>, GpuError> {
      // One key serves one surface per tile, or a later step would overwrite an earlier one's.
      if (const auto [at, fresh] = seen.try_emplace(key, &surface);
          !fresh && at->second != &surface)
        return std::unexpected(GpuError{fmt::format(
            "two sources of layer {} share one texture (composited on the CPU)", key.layer)});
      return self.layer_cache_.layer_texture(self.backend_, key, surface, rect, stamp, counters);
    };
    // Every chunk restores the steps before `first`, so their sources need no texture.
    for (std::size_t j = first; j < plan.passes.size(); ++j) {
      const PlannedPass &p = plan.passes[j];
      const PassRects &wanted = resources.rects[j];
      if (const raster::Surface *s = p.texture.get(); s && wanted.texture) {
        auto got = request({document.id, p.texture.key, p.texture.variant, tx, ty}, *s,
                           intersect(*wanted.texture, cell));
        if (!got)
          return std::unexpected(got.error());
        // Success without a texture is possible. The step then keeps an empty rectangle, and its
        // Op record supplies the surface's default pixel.
        if (*got) {
          out.bound[j].layer = (*got)->texture;
          out.rects[j].layer = (*got)->rect;
        }
      }
      if (const raster::Surface *s = p.mask ? p.mask->get() : nullptr; s && wanted.mask) {
        // kMaskSource keeps a mask apart from layer pixels stored under the same key.
        auto got = request({document.id, p.mask->key, kMaskSource, tx, ty}, *s,
                           intersect(*wanted.mask, cell));
        if (!got)
          return std::unexpected(got.error());
        if (*got) {
          out.bound[j].mask = (*got)->texture;
          out.rects[j].mask = (*got)->rect;
        }
      }
    }
    stats.tiles_uploaded += counters.tiles_uploaded;
    stats.uploaded_bytes += counters.bytes_uploaded;
    stats.tiles_copied += counters.tiles_copied;
    // Feeds the test in submit_after_tile, so heavy uploads bring the next submission forward.
    self.uploaded_since_submit_ += counters.since_submit;
    return out;
  }

  // The maps of the paged effect layers over the page that holds the tile.
  std::expected<std::vector<std::optional<PageMaps>>, GpuError>
  tile_pages(const geom::IntRect &tile) {
    // One entry per effect layer; those whose maps were built whole before the first tile stay
    // empty.
    std::vector<std::optional<PageMaps>> pages(paged.size());
    for (std::size_t i = 0; i < paged.size(); ++i) {
      if (!paged[i])
        continue;
      auto built = self.build_page_maps(document, plan.effect_layers[i], *paged[i], tile, stats);
      if (!built)
        return std::unexpected(built.error());
      pages[i] = *built;
    }
    return pages;
  }

  // Looks up the finished maps of each step that reads one. It has to run after tile_pages, which
  // builds the paged ones, and before the uniform buffer is filled, because the map's region goes
  // into the Op record.
  void bind_maps(const std::vector<std::optional<PageMaps>> &pages, TileTextures &textures) {
    for (std::size_t j = 0; j < plan.passes.size(); ++j)
      if (const auto &ref = plan.passes[j].map; ref && ref->layer < plan.effect_layers.size()) {
        const EffectLayer &item = plan.effect_layers[ref->layer];
        const auto &page = pages[ref->layer];
        // The key of a layer built whole has to equal the one build_plan_maps used, or the lookup
        // finds nothing.
        const fx::EffectMapKey key =
            page ? page->key : fx::EffectMapKey{item.layer->id, 0, 0, 0, document.id};
        // Without an entry the step keeps texture 0 and an empty rectangle.
        if (const fx::EffectMapEntry *entry = self.effect_maps_.find(key)) {
          textures.bound[j].map = entry->map_texture(ref->effect, ref->slot);
          textures.rects[j].map = entry->region;
        }
      }
  }

  std::expected<void, GpuError> render_chunks(std::span<const geom::IntRect> chunks,
                                              std::size_t length, const TileTextures &textures,
                                              BufferId buffer) {
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const geom::IntRect &chunk = chunks[i];
      ++stats.chunks;
      const std::size_t start = length > 0 ? restore_prefix(chunk) : 0;
      // A chunk that was restored up to the mark or beyond has nothing new to store.
      const bool store = prefix && start < prefix->pass_count;
      for (std::size_t j = start; j < plan.passes.size(); ++j) {
        // Stored just before step pass_count, when the slot holds the result of exactly the passes
        // below it. The test comes before the empty-rectangle check, so skipping that step does
        // not skip the store.
        if (store && j == prefix->pass_count)
          self.prefix_store(chunk, self.pool_[prefix->slot], *prefix);
        const PlannedPass &p = plan.passes[j];
        const geom::IntRect draw = p.rect ? intersect(*p.rect, chunk) : chunk;
        // Steps whose rectangle misses this chunk cost nothing.
        if (draw.empty())
          continue;
        if (auto submitted = maybe_submit(); !submitted)
          return submitted;
        // Kernels draw in the chunk's own pixels: for a chunk starting at x = 1024, document pixel
        // 1100 becomes 76.
        record_step(p, j, i, chunks.size(), offset(draw, -chunk.x0, -chunk.y0), buffer,
                    textures.bound[j]);
      }
      // A mark after the last pass is never reached as an index inside the loop, so it is stored
      // here.
      if (store && prefix->pass_count == plan.passes.size())
        self.prefix_store(chunk, self.pool_[prefix->slot], *prefix);
      // The next chunk draws into the same slot textures, so the sink has to read the result, or
      // record its copy, before it returns.
      sink(self.backend_, self.pool_[plan.result], chunk);
    }
    return {};
  }

  void add_trim(const TrimOutcome &trimmed) { stats.cache_evictions += trimmed.evicted; }

  std::expected<void, GpuError> render_tile(const geom::IntRect &tile) {
    ++self.tile_counter_;
    // Each tile gets a stamp of its own, which marks its layer textures and is passed to the
    // trimming below.
    ++self.pass_stamp_;
    ++stats.tiles;
    auto paged_maps = tile_pages(tile);
    if (!paged_maps)
      return std::unexpected(paged_maps.error());
    const std::vector<geom::IntRect> chunks =
        grid_split(tile, static_cast<std::int32_t>(self.sizes_.chunk));
    // Settled before the uploads, since it decides from which step on sources are needed.
    const std::size_t length = prefix_length(chunks);
    auto textures = upload_layer_textures(tile, length);
    if (!textures)
      return std::unexpected(textures.error());
    bind_maps(*paged_maps, *textures);
    // Built after bind_maps because the records contain the rectangles of layers, masks and maps.
    auto buffer = self.backend_.create_uniform_buffer(
        "vm_compose_uniforms", tile_uniforms(chunks, plan.passes, textures->rects));
    if (!buffer)
      return std::unexpected(buffer.error());
    auto drawn = render_chunks(chunks, length, *textures, *buffer);
    // Released before the result is looked at, so a failed tile does not leak it.
    self.backend_.destroy_buffer(*buffer);
    if (!drawn)
      return drawn;
    stats.effect_cache_bytes += self.account_effect_caches();
    // Trimming waits until the tile's passes are recorded; earlier it could drop a texture they
    // bind.
    add_trim(self.trim_caches());
    return submit_after_tile(tile);
  }
};

GpuCompositor::GpuCompositor(Backend &backend, TextureFormat accumulator)
    : backend_(backend), accumulator_format_(accumulator) {}

// The backend is held by reference and is needed here to release the textures, so it has to
// outlive the compositor.
GpuCompositor::~GpuCompositor() {
  layer_cache_.clear(backend_);
  effect_maps_.clear(backend_);
  scratch_.clear(backend_);
  patterns_.clear(backend_);
  prefix_.clear(backend_);
  for (TextureId t : pool_)
    backend_.destroy_texture(t);
}

std::expected<std::unique_ptr<GpuCompositor>, GpuError>
GpuCompositor::create(Backend &backend, TextureFormat accumulator) {
  std::unique_ptr<GpuCompositor> compositor(new GpuCompositor(backend, accumulator));
  for (PassKind kind : kCompositingKinds) {
    // The outer dereference relies on every listed kind having a kernel; the inner result tells
    // whether its pipeline could be built. One failure gives up the whole compositor.
    auto pipeline = *kind_pipeline(backend, kind, accumulator);
    if (!pipeline)
      return std::unexpected(
          GpuError{"couldn't build the compositor's pipelines: " + pipeline.error().text});
    compositor->pipelines_[static_cast<std::size_t>(kind)] = *pipeline;
  }
  // Answers nothing on purpose: without these pipelines the compositor still works, only without
  // layer effects.
  compositor->build_map_pipelines();
  compositor->device_max_texture_ = backend.limits().max_texture_2d;
  // Needs device_max_texture_ from the line above, and sets the tile and chunk sizes for the first
  // time.
  compositor->set_max_texture_size(compositor->device_max_texture_);
  return compositor;
}

void GpuCompositor::build_map_pipelines() {
  // A scope of their own: an error raised while they are built only leaves layer effects to the
  // CPU, and never reaches the scope of the compositor's construction.
  backend_.push_error_scope();
  // Collected locally and moved into place only when all of them exist, so map_pipelines_ is
  // either complete or empty.
  std::map<std::pair<PassKind, TextureFormat>, PipelineId> made;
  std::optional<std::string> failure;
  // Walks the numeric codes, so the map kinds have to stay contiguous from MShift to MBevelTex.
  for (auto code = static_cast<std::uint8_t>(PassKind::MShift);
       code <= static_cast<std::uint8_t>(PassKind::MBevelTex) && !failure; ++code)
    for (TextureFormat format : {TextureFormat::R32F, TextureFormat::R16F}) {
      const auto kind = static_cast<PassKind>(code);
      auto pipeline = *kind_pipeline(backend_, kind, format);
      if (!pipeline) {
        failure = pipeline.error().text;
        break;
      }
      made[{kind, format}] = *pipeline;
    }
  // Popped on success and failure alike to keep the scopes balanced; the first failure's text is
  // kept.
  if (auto raised = backend_.pop_error_scope(); raised && !failure)
    failure = std::move(raised);
  if (failure) {
    log_line("info", kLogTarget,
             fmt::format("GPU compositor: no effect-map pipelines ({}); layer effects use the CPU",
                         *failure));
    return;
  }
  map_pipelines_ = std::move(made);
  effect_maps_available_ = true;
}

std::optional<PipelineId> GpuCompositor::map_pipeline(PassKind kind, TextureFormat format) const {
  const auto found = map_pipelines_.find({kind, format});
  return found == map_pipelines_.end() ? std::nullopt : std::optional(found->second);
}

// Picks a pipeline compiled for one mode or operation code where the kind gains from it, and the
// general one otherwise. Specialised pipelines are built at first use.
PipelineId GpuCompositor::pipeline_for(PassKind kind, int selector) {
  const PipelineId general = pipelines_[static_cast<std::size_t>(kind)];
  if (kind != PassKind::Blend && kind != PassKind::Atop && kind != PassKind::AdjMix &&
      kind != PassKind::Adjust && kind != PassKind::FxInit && kind != PassKind::FxPaint &&
      kind != PassKind::FxMerge && kind != PassKind::FxStroke)
    return general;
  const auto key = std::pair{kind, selector};
  if (auto found = specialised_.find(key); found != specialised_.end())
    return found->second;
  auto made = *kind_pipeline(backend_, kind, accumulator_format_, selector);
  // If the special build fails, the general pipeline is remembered under the same key, so the
  // build is not tried again for every pass.
  const PipelineId chosen = made ? *made : general;
  specialised_.emplace(key, chosen);
  return chosen;
}

void GpuCompositor::set_max_texture_size(std::uint32_t size) {
  const TileSizes next = tile_sizes(device_max_texture_, size);
  if (next.chunk != sizes_.chunk)
    clear_layer_cache();
  // Assigned before the prefix cache is told, since that call reads the new tile side.
  sizes_ = next;
  prefix_.set_tile_size(static_cast<std::int32_t>(sizes_.tile), backend_);
  // The slot textures have the old chunk side. compose_region makes new ones as soon as a plan
  // needs them.
  for (TextureId t : pool_)
    backend_.destroy_texture(t);
  pool_.clear();
  effect_maps_.clear(backend_);
}

// Divides video memory between the caches and the canvas. With 1 GiB the caches share 256 MiB: 128
// MiB for layers, up to 64 MiB for prefixes, the rest for effect maps, and 768 MiB stay for the
// canvas. From 6 GiB on, the cache share stays at 1.5 GiB.
void GpuCompositor::set_memory_budget(std::uint64_t video_memory) {
  const std::uint64_t share = std::min<std::uint64_t>(video_memory / 4, 1'610'612'736);
  layer_budget_ = std::min<std::uint64_t>(share / 2, 536'870'912);
  // A layer cache that no longer fits is emptied at once instead of being trimmed entry by entry.
  if (layer_budget_ == 0 || layer_budget_ < layer_cache_.bytes())
    clear_layer_cache();
  const std::uint64_t rest = share - layer_budget_;
  // The cache answers what it really granted; what it does not take goes to the effect maps.
  const std::uint64_t prefix =
      prefix_.set_budget(backend_, std::min(rest / 2, PrefixCache::kMaxBudget));
  effect_share_ = rest - prefix;
  canvas_budget_ = video_memory > share ? video_memory - share : 0;
}

// Moves memory between prefixes and effect maps while their sum stays the same. With 64 MiB each,
// a request for 100 MiB that is granted in full leaves 28 MiB for the effect maps.
std::uint64_t GpuCompositor::set_prefix_budget(std::uint64_t bytes) {
  const std::uint64_t pool = effect_share_ + prefix_.budget();
  const std::uint64_t granted = prefix_.set_budget(backend_, std::min(bytes, pool));
  effect_share_ = pool - granted;
  return granted;
}

// The environment variable wins over everything else. A timer that already exists is kept, and
// false also means that none could be created.
bool GpuCompositor::enable_timing() {
  if (std::getenv("LUMIVANDRE_NO_GPU_TIMING") != nullptr)
    return false;
  if (!timer_)
    timer_ = PassTimer::create(backend_);
  return timer_ != nullptr;
}

PassTiming GpuCompositor::read_timing() {
  if (!timer_)
    return {};
  timer_->request_read();
  return timer_->read(backend_);
}

void GpuCompositor::clear_layer_cache() { layer_cache_.clear(backend_); }

void GpuCompositor::forget_document(std::uint64_t document) {
  layer_cache_.forget(backend_, document);
  effect_maps_.forget(backend_, document);
  // The prefix cache serves one document at a time, so it is only emptied when that is the one
  // going away.
  if (prefix_.document() == document)
    prefix_clear();
}

void GpuCompositor::prefix_clear() { prefix_.clear(backend_); }

// Brings the layer textures and the effect maps within their budgets and adds up what both
// dropped. The prefix cache is not touched; its limit is set through set_budget.
TrimOutcome GpuCompositor::trim_caches() {
  TrimOutcome outcome = layer_cache_.trim(backend_, layer_budget_, pass_stamp_);
  const auto [evicted, freed] =
      effect_maps_.trim(backend_, effect_share_, compose_count_, pass_stamp_);
  outcome.evicted += evicted;
  outcome.bytes_freed += freed;
  return outcome;
}

std::uint64_t GpuCompositor::account_effect_caches() { return effect_cache_bytes(); }

std::optional<PrefixHit> GpuCompositor::prefix_lookup(const geom::IntRect &chunk) const {
  return prefix_.lookup(chunk);
}

void GpuCompositor::prefix_store(const geom::IntRect &chunk, TextureId working,
                                 const PrefixMark &mark) {
  prefix_.store(backend_, chunk, working, accumulator_format_, mark);
}

std::expected<ComposeStats, GpuError> GpuCompositor::compose(const doc::Document &document,
                                                             const geom::IntRect &region,
                                                             const ChunkSink &sink,
                                                             bool interactive) {
  // A device that has already failed is reported before any planning is done.
  if (health_)
    if (auto failure = health_->failure())
      return std::unexpected(GpuError{event_text(*failure)});
  const color::ProfileContextPtr cmyk =
      document.mode == color::ColorMode::Cmyk ? compose::document_color_context(document) : nullptr;
  // Only the address is used, to tell profiles apart; `cmyk` keeps the object alive for the whole
  // call.
  cmyk_profile_key_ = cmyk.get();
  // Has to live until compose_region returns, because planning and uploads may convert colours on
  // this thread.
  const color::ThreadCmykScope scope(cmyk);
  return compose_region(document, region, sink, interactive);
}

std::expected<PlanResult, GpuError> GpuCompositor::plan_layers(const doc::Document &document) {
  auto plan = plan::plan_document(document);
  if (!plan)
    return std::unexpected(plan.error());
  // A plan can be valid and still contain effects this device cannot build; the reason is then
  // answered as an error, like a failed plan.
  if (auto why = fx::effects_fallback_reason(effect_limits(), document, plan->effect_layers,
                                             plan->passes, effect_reach()))
    return std::unexpected(GpuError{std::move(*why)});
  return plan;
}

std::expected<ComposeStats, GpuError> GpuCompositor::compose_region(const doc::Document &document,
                                                                    const geom::IntRect &region,
                                                                    const ChunkSink &sink,
                                                                    bool interactive) {
  ComposeStats stats;
  const geom::IntRect canvas{0, 0, static_cast<std::int32_t>(document.size.width),
                             static_cast<std::int32_t>(document.size.height)};
  const geom::IntRect area = intersect(region, canvas);
  auto plan = plan_layers(document);
  if (!plan)
    return std::unexpected(plan.error());
  // pattern_texture reads this mode, so it is set before any map or pattern is requested.
  effective_mode_ = compose::pattern_mode_for(document.mode);
  document_id_ = document.id;
  stats.steps = plan->passes.size();
  // Checked after planning, so a document that cannot be planned is reported even when nothing is
  // visible.
  if (area.empty())
    return stats;
  const auto tiles = tile_order(grid_split(area, static_cast<std::int32_t>(sizes_.tile)),
                                compose_count_ + 1, focus_);
  // All tiles are checked before a counter moves or a texture is made, so a refusal here leaves
  // the compositor as it was.
  for (const geom::IntRect &tile : tiles)
    if (auto ok = check_uniform_limits(tile, sizes_.chunk, plan->passes.size(),
                                       backend_.limits().max_buffer_size);
        !ok)
      return std::unexpected(ok.error());
  ++compose_count_;
  ++pass_stamp_;
  passes_since_submit_ = 0;
  uploaded_since_submit_ = 0;
  // The pool only grows here and is kept between composes; every slot has the chunk's full size,
  // even for smaller chunks at the edges.
  while (pool_.size() < plan->slot_count) {
    auto texture =
        backend_.create_texture("vm_compose_chunk", static_cast<std::int32_t>(sizes_.chunk),
                                static_cast<std::int32_t>(sizes_.chunk), accumulator_format_);
    if (!texture)
      return std::unexpected(texture.error());
    pool_.push_back(*texture);
  }
  stats.slot_count = plan->slot_count;
  if (timer_)
    timer_->begin(backend_, static_cast<std::uint64_t>(gpu::area(area)));
  std::optional<PrefixMark> prefix;
  if (interactive)
    prefix = prefix_.plan_prefix(backend_, document, plan->marks);
  // Maps of layers small enough to be built whole are made before the first tile; for larger ones
  // only the reach is noted.
  auto paged = build_plan_maps(document, *plan, stats);
  if (!paged) {
    if (timer_)
      timer_->end(backend_); // a measurement left armed would run on into the next compose
    return std::unexpected(paged.error());
  }
  Impl impl{*this,  document,          *plan,
            sink,   interactive,       stats,
            prefix, std::move(*paged), plan::pass_resources(*this, document, area, plan->passes)};
  uploaded_since_submit_ += stats.uploaded_bytes; // the effect maps' shapes and fields
  std::expected<void, GpuError> outcome;
  // Stops at the first failing tile. The clean-up below still runs, and the error is answered only
  // after it.
  for (const geom::IntRect &tile : tiles)
    if (outcome = impl.render_tile(tile); !outcome)
      break;
  impl.resources.textures.release(backend_);
  // Entries of removed layers go first, so the budget trimming that follows has less reason to
  // drop ones still in use.
  prune_effect_caches(document);
  stats.cache_evictions += trim_caches().evicted;
  stats.effect_cache_bytes += account_effect_caches();
  trim_pattern_cache();
  if (timer_)
    timer_->end(backend_);
  if (!outcome)
    return std::unexpected(outcome.error());
  stats.layer_cache_bytes = layer_cache_.bytes();
  return stats;
}

// Bundles what the map builder needs from the compositor. The references and callbacks point at
// this compositor and the document, so the bundle is only good for the duration of the call.
fx::MapServices GpuCompositor::map_services(const doc::Document &document) {
  return {backend_,
          [this](PassKind kind, TextureFormat format) { return map_pipeline(kind, format); },
          scratch_,
          [this, &document](const doc::Pattern &pattern) {
            return pattern_texture(pattern, document.id);
          },
          compose_count_,
          pass_stamp_};
}

namespace {

// One side over the limit is enough, however small the other is.
bool built_per_page(const EffectLayer &item, const fx::EffectLimits &limits) {
  return item.region.width() > limits.whole_layer_limit ||
         item.region.height() > limits.whole_layer_limit;
}

void add_map_counters(ComposeStats &stats, const fx::MapCounters &counters) {
  stats.shape_updates += counters.shape_updates;
  stats.effect_map_renders += counters.map_renders;
  stats.effect_pixels += counters.pixels;
  stats.uploaded_bytes += counters.uploaded_bytes;
  stats.passes += counters.passes;
}

} // namespace

std::expected<std::vector<std::optional<std::int32_t>>, GpuError>
GpuCompositor::build_plan_maps(const doc::Document &document, const PlanResult &plan,
                               ComposeStats &stats) {
  std::vector<std::optional<std::int32_t>> paged(plan.effect_layers.size());
  if (plan.effect_layers.empty())
    return paged;
  const fx::EffectLimits limits = effect_limits();
  for (std::size_t i = 0; i < plan.effect_layers.size(); ++i) {
    const EffectLayer &item = plan.effect_layers[i];
    // Larger layers are built page by page as the tiles need them, each page grown by the reach.
    if (built_per_page(item, limits)) {
      // A value here marks the layer as paged; tile_pages later grows each page by it.
      paged[i] = fx::effect_reach(document, *item.layer);
      continue;
    }
    if (auto built = render_layer_effects(document, item, {item.layer->id, 0, 0, 0, document.id},
                                          item.region, stats);
        !built)
      return std::unexpected(built.error());
  }
  return paged;
}

std::expected<void, GpuError> GpuCompositor::render_layer_effects(const doc::Document &document,
                                                                  const EffectLayer &item,
                                                                  const fx::EffectMapKey &key,
                                                                  const geom::IntRect &rect,
                                                                  ComposeStats &stats) {
  fx::MapServices services = map_services(document);
  fx::MapCounters counters;
  auto built = fx::build_effect_maps(effect_maps_, services, document, item, key, rect, counters);
  // Added before the result is answered, so work done ahead of a failure is counted too.
  add_map_counters(stats, counters);
  return built;
}

// Builds the maps of one page, found from the tile's top left corner. Tiles on the same page
// produce the same key and so share one cache entry.
std::expected<PageMaps, GpuError>
GpuCompositor::build_page_maps(const doc::Document &document, const EffectLayer &item,
                               std::int32_t reach, const geom::IntRect &tile, ComposeStats &stats) {
  const auto side = static_cast<std::int64_t>(effect_limits().page_size);
  const auto cell = [&](std::int32_t v) {
    // Rounded down in 64 bits, so negating the smallest coordinate cannot overflow. With pages of
    // 2048, -1 falls in page -1.
    return static_cast<std::int32_t>(v >= 0 ? v / side : -((-std::int64_t{v} + side - 1) / side));
  };
  const std::int32_t px = cell(tile.x0), py = cell(tile.y0);
  // Page corners can leave the 32-bit range at the far ends, so they are clamped to it.
  const auto at = [&](std::int32_t c) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{c} * side, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
  };
  const geom::IntRect page{at(px), at(py), at(px + 1), at(py + 1)};
  const auto grow = [](std::int32_t v, std::int64_t by) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v + by, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
  };
  // Pixels up to `reach` outside the page still influence it, so they are included. A page from
  // 4096 to 6144 with a reach of 100 is built from 3996 to 6244, then cut to the layer's own
  // region.
  const geom::IntRect region = intersect(
      {grow(page.x0, -reach), grow(page.y0, -reach), grow(page.x1, reach), grow(page.y1, reach)},
      item.region);
  // The 1 separates pages from maps of a whole layer, which use 0; otherwise page (0, 0) would
  // share their key.
  const fx::EffectMapKey key{item.layer->id, 1, px, py, document.id};
  if (auto built = render_layer_effects(document, item, key, region, stats); !built)
    return std::unexpected(built.error());
  return PageMaps{key, region};
}

// Collects the ids of the layers the document still has, so the caches can let go of the others.
// Scratch textures belong to no layer and go by age alone.
void GpuCompositor::prune_effect_caches(const doc::Document &document) {
  std::set<std::uint64_t> ids;
  for (const doc::FlatEntry &entry : doc::flatten_layers(document))
    ids.insert(entry.layer->id);
  effect_maps_.prune(backend_, document.id, ids, compose_count_);
  layer_cache_.purge(backend_, document.id, compose_count_, ids);
  trim_scratch_pool(backend_, scratch_, compose_count_);
}

TextureId GpuCompositor::pattern_texture(const doc::Pattern &pattern, std::uint64_t document) {
  return patterns_.texture(backend_, pattern, effective_mode_, document, compose_count_);
}

std::uint64_t GpuCompositor::effect_cache_bytes() const noexcept { return effect_maps_.bytes(); }

// Effect maps are textures of their own, so the device's side bounds them, not the tile size a
// caller chose; half of it leaves a page room for the reach around it.
fx::EffectReach GpuCompositor::effect_reach() const { return fx::effect_reach; }

// A layer is built whole up to half the device's side; pages are the largest power of two within
// that half and 2048. A side of 16384 gives 8192 and 2048, a side of 1024 gives 512 for both.
fx::EffectLimits GpuCompositor::effect_limits() const noexcept {
  const std::uint32_t side = device_max_texture_;
  const std::uint32_t whole = std::max<std::uint32_t>(side / 2, 256);
  std::uint32_t page = 256;
  while (page * 2 <= std::min<std::uint32_t>(whole, 2048))
    page *= 2;
  return {side, whole, page, effect_maps_available_};
}

// Estimates the texture memory the layers and masks of a region would take, without uploading
// anything. A document that cannot be planned counts as 0.
std::uint64_t GpuCompositor::estimate_layer_bytes(const doc::Document &document,
                                                  const geom::IntRect &region) const {
  auto plan = plan::plan_document(document);
  if (!plan)
    return 0;
  const auto tile = static_cast<std::int32_t>(sizes_.tile);
  const geom::IntRect rounded = region.empty() ? geom::IntRect{} : round_out(region, tile);
  // Rounds a side up to whole 256 tiles, so 300 gives 512. The cap is the largest multiple of 256
  // a signed 32-bit integer holds.
  auto up = [](std::uint32_t v) {
    const std::uint64_t limited = std::min<std::uint64_t>(v, 2'147'483'647);
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>((limited + 255) / 256 * 256, 2'147'483'392));
  };
  const geom::IntRect document_area{0, 0, up(document.size.width), up(document.size.height)};
  // Surfaces that share their tiles (copies of one layer) count once.
  std::set<std::pair<std::uint64_t, bool>> seen;
  std::uint64_t total = 0;
  auto count = [&](const raster::Surface *s, std::uint8_t source) {
    // Masks are kept apart because the same surface is stored in another texel format when it
    // serves as a mask.
    if (!s || !seen.insert({compose::surface_fingerprint(*s), source == kMaskSource}).second)
      return;
    // Only stored tiles that lie both in the document and in the rounded region take memory; no
    // overlap adds 0.
    const geom::IntRect r = intersect(intersect(raster::tile_bounds(*s), document_area), rounded);
    const UploadFormat format = upload_format(source, s->format);
    total += static_cast<std::uint64_t>(area(r)) * bytes_per_texel(tile_texture_format(format));
  };
  for (const PlannedPass &p : plan->passes) {
    count(p.texture.get(), p.texture.variant);
    count(p.mask ? p.mask->get() : nullptr, kMaskSource);
  }
  return total;
}

// Full floats are preferred; half floats serve devices that cannot render to the wider format.
TextureFormat choose_accumulator_format(const DeviceLimits &limits) noexcept {
  return limits.rgba32f_target ? TextureFormat::Rgba32F : TextureFormat::Rgba16F;
}

std::expected<std::unique_ptr<GpuCompositor>, GpuError>
build_compositor(Backend &backend, TextureFormat accumulator) {
  // The interface keeps one kind of error scope, so one scope catches out-of-memory, internal
  // and validation errors alike.
  backend.push_error_scope();
  auto built = GpuCompositor::create(backend, accumulator);
  // Popped before anything is returned, so the scope closes even when create() failed. An error
  // caught here outweighs a compositor that seemed to be built.
  if (auto error = backend.pop_error_scope())
    return std::unexpected(GpuError{"couldn't build the compositor's pipelines: " + *error});
  return built;
}

// Renders a region into host memory by reading back each chunk as it is finished. The image is cut
// to the canvas just as compose cuts the region, so every chunk falls inside it.
std::expected<compose::RgbaImage, GpuError> render_document_gpu(GpuCompositor &compositor,
                                                                Backend &backend,
                                                                const doc::Document &document,
                                                                const geom::IntRect &region) {
  const geom::IntRect canvas{0, 0, static_cast<std::int32_t>(document.size.width),
                             static_cast<std::int32_t>(document.size.height)};
  compose::RgbaImage image = compose::new_rgba_image(intersect(region, canvas));
  std::vector<float> chunk_pixels;
  auto sink = [&](Backend &, TextureId texture, const geom::IntRect &chunk) {
    const auto w = static_cast<std::size_t>(chunk.width());
    chunk_pixels.resize(w * static_cast<std::size_t>(chunk.height()) * 4);
    // The texture holds the chunk from its own (0, 0), so the rectangle is moved there first.
    backend.read_texture(texture, offset(chunk, -chunk.x0, -chunk.y0), chunk_pixels);
    for (std::int32_t y = chunk.y0; y < chunk.y1; ++y) {
      // The index of the chunk's first pixel in this image row: with the image starting at x =
      // 100, a chunk at 1024 starts at column 924.
      const std::size_t row = static_cast<std::size_t>(y - image.rect.y0) * image.width() +
                              static_cast<std::size_t>(chunk.x0 - image.rect.x0);
      for (std::size_t x = 0; x < w; ++x)
        for (std::size_t c = 0; c < 4; ++c)
          image.pixels[row + x][c] =
              chunk_pixels[(static_cast<std::size_t>(y - chunk.y0) * w + x) * 4 + c];
    }
  };
  auto stats = compositor.compose(document, region, sink);
  // A failure part-way drops the partly filled image.
  if (!stats)
    return std::unexpected(stats.error());
  return image;
}

} // namespace gpu
