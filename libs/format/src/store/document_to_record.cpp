/*
 * Builds the manifest record of a whole document in one pass. Plain values are copied across,
 * while surfaces go through surface_to_manifest and byte payloads through register_blob, with one
 * ContentStore passed to both. Layers are converted by layer_to_manifest, which descends into
 * groups by itself, so the loop here covers just the top level. Lists keep the document's order.
 */
#include "store/document_to_record.hpp"

namespace format {

ChannelM channel_to_record(const doc::Channel &channel, ContentStore &store) {
  return ChannelM{channel.name,    surface_to_manifest(channel.surface, store),
                  channel.spot,    channel.color,
                  channel.opacity, channel.indicates};
}

namespace {

// The states are wrapped in a temporary comp so that comp_to_record can convert them; the comp's
// other fields keep their defaults. An empty list gives no record rather than a comp without
// states.
std::optional<LayerCompM> last_state_record(const doc::LastDocumentState &state,
                                            ContentStore &store) {
  if (state.states.empty())
    return std::nullopt;
  doc::LayerComp comp;
  comp.states = state.states;
  return comp_to_record(comp, store);
}

// The returned callback holds the store by reference and must not outlive it. The bytes are copied
// into a shared vector because a span owns nothing.
PutBlob blob_putter(ContentStore &store) {
  return [&store](std::span<const std::uint8_t> bytes) {
    return register_blob(
        store, std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
  };
}

} // namespace

DocM document_to_record(const doc::Document &document, ContentStore &store) {
  DocM m;
  m.id = document.id;
  m.name = document.name;
  m.size = document.size;
  m.resolution_dpi = document.resolution_dpi;
  m.mode = document.mode;
  m.depth = document.depth;
  // The profile and its byte pointer can each be unset; either way the record has no profile blob.
  if (document.icc_profile && document.icc_profile->icc_bytes)
    m.icc_profile = register_blob(store, document.icc_profile->icc_bytes);
  m.layers.reserve(document.layers.size());
  for (const doc::Layer &layer : document.layers)
    m.layers.push_back(layer_to_manifest(layer, store));
  for (const doc::Channel &channel : document.channels)
    m.channels.push_back(channel_to_record(channel, store));
  m.guides = document.guides;
  m.ruler_origin = document.ruler_origin;
  if (document.selection)
    m.selection = surface_to_manifest(document.selection->surface, store);
  m.metadata = metadata_record(document.metadata, blob_putter(store));
  m.global_light = document.global_light;
  for (const doc::NamedPath &path : document.paths)
    m.paths.push_back(NamedPathM{path.name, path.path, std::nullopt});
  m.work_path = document.work_path;
  m.clipping_path = document.clipping_path;
  if (document.quick_mask)
    m.quick_mask = channel_to_record(*document.quick_mask, store);
  m.quick_mask_unselected = document.quick_mask_unselected;
  for (const doc::Pattern &pattern : document.patterns)
    m.patterns.push_back(PatternM{pattern.id, pattern.name, pattern.width, pattern.height,
                                  surface_to_manifest(pattern.surface, store)});
  m.color_table = document.color_table;
  m.duotone = document.duotone;
  for (const doc::LayerComp &comp : document.layer_comps)
    m.layer_comps.push_back(comp_to_record(comp, store));
  // The manifest holds this index in 32 bits. No applied comp stays empty, which is distinct from
  // index 0.
  if (document.last_applied_comp)
    m.last_applied_comp = static_cast<std::uint32_t>(*document.last_applied_comp);
  m.last_document_state = last_state_record(document.last_document_state, store);
  m.variables = document.variables;
  m.timeline = document.timeline;
  m.file_encoding = document.file_encoding;
  m.measurement = document.measurement;
  m.notes = document.notes;
  m.text_styles = document.text_styles;
  m.slices = document.slices;
  return m;
}

} // namespace format
