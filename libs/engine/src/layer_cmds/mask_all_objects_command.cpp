/*
 * Builds a layer mask from the subject found in an image and commits it on a copy of the document.
 * The image is the layer's own raster surface or, for other content, the rendered document read
 * through DocumentSegmentSource. The detector's byte coverage becomes float mask samples, and its
 * bounds are returned to the caller.
 */
#include "layer_cmds/mask_all_objects_command.hpp"

#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "algo/select_subject.hpp"
#include "compose/render_entry.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "doc/mask.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// The document as the compositor renders it, one requested rectangle at a time, so that a
// large canvas is never held whole in float RGBA.
class DocumentSegmentSource final : public algo::SegmentSource {
public:
  // Keeps a reference, so the document must outlive this object.
  explicit DocumentSegmentSource(const doc::Document &document) : document_(document) {}
  algo::RgbImage read_full(const geom::IntRect &rect) const override {
    const compose::RgbaImage image = compose::render_document(document_, rect);
    // Views the rendered pixels as a flat run of four floats each without copying them. `image`
    // owns that memory, so it must stay alive until the read below returns.
    const std::span<const float> rgba(image.pixels.empty() ? nullptr : image.pixels.data()->data(),
                                      image.pixels.size() * 4);
    return algo::RgbaSegmentSource(rgba, image.rect).read_full(rect);
  }

private:
  const doc::Document &document_;
};

std::unique_ptr<algo::SegmentSource> segment_source(const doc::Document &document,
                                                    const doc::Layer &layer) {
  if (const auto *raster = std::get_if<doc::RasterContent>(&layer.content))
    return std::make_unique<algo::SurfaceSegmentSource>(raster->surface);
  return std::make_unique<DocumentSegmentSource>(document);
}

// Maps bytes 0 to 255 onto 0 to 1, so 51 becomes 0.2. Samples outside the found rectangle keep the
// new mask's default.
doc::Mask coverage_mask(const algo::RegionMask &found) {
  doc::Mask mask = doc::new_mask();
  std::vector<float> values(found.coverage.size());
  std::transform(found.coverage.begin(), found.coverage.end(), values.begin(),
                 [](std::uint8_t b) { return float(b) / 255.0f; });
  raster::write_rect_f32_parallel(mask.surface, found.rect, values);
  raster::prune_default_tiles(mask.surface);
  return mask;
}

} // namespace

EngineResult<json> mask_all_objects(Engine &engine, const json &params) {
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // This shared pointer keeps the document alive for `layer` and `source`, which refer to it
  // during the search and the copy.
  const std::shared_ptr<const doc::Document> state = entry->state;
  const doc::Layer *layer = doc::find_layer_by_id(state->layers, *target);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*target));

  const auto source = segment_source(*state, *layer);
  const auto outcome = algo::select_subject(*source, doc::canvas_rect(*state), {});
  // Any outcome other than a region ends the command before a copy is made, so the document gets
  // no history step.
  const auto *found = std::get_if<algo::RegionMask>(&outcome);
  if (!found)
    return std::unexpected(EngineError::message("no objects were found"));

  doc::Document next = *state;
  doc::Layer *changed = doc::layer_by_index_path(next, *target);
  if (!changed)
    return std::unexpected(EngineError::no_such_layer(*target));
  // A mask the layer already had is replaced, not combined with the new one.
  changed->mask = coverage_mask(*found);
  commit_document_state(engine, std::move(next), "Mask All Objects");
  const geom::IntRect &r = found->rect;
  // Width and height are clamped at 0, so an inverted rectangle is not reported with negative
  // sizes.
  return json{
      {"bounds",
       {r.x0, r.y0, std::max<std::int64_t>(0, r.width()), std::max<std::int64_t>(0, r.height())}}};
}

} // namespace engine::layer_cmds
