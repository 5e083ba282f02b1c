/*
 * Turns stored channels and layer comps into document values. Pixels and effects go through the
 * same converters that layers use, and the first failure is returned in place of a partly filled
 * result. Comps name layers by manifest id, so their states are translated through the id map that
 * layer conversion fills, which means the layers must be converted first.
 */
#include "format/comp_from_record.hpp"

#include "format/layer_from_record.hpp"
#include "format/surface_from_record.hpp"

namespace format {

std::uint64_t translated_layer_ref(const OpenContext &context, std::uint64_t manifest_id) {
  if (const auto mapped = context.layer_id(manifest_id))
    return *mapped;
  // An unmapped id is capped and inverted, which sets the top bit: 5 becomes 2^64 - 6, and
  // anything from 2^63 - 1 upward becomes 2^63. Smaller ids stay distinct from each other.
  constexpr std::uint64_t kCap = (std::uint64_t{1} << 63) - 1;
  return ~std::min(manifest_id, kCap);
}

std::expected<doc::Channel, BundleError> channel_from_record(const ChannelM &record,
                                                             OpenContext &context) {
  auto surface = surface_from_record(record.surface, context);
  if (!surface)
    return std::unexpected(surface.error());
  return doc::Channel{record.name,  std::move(*surface), record.spot,
                      record.color, record.opacity,      record.indicates};
}

std::expected<doc::LayerComp, BundleError> layer_comp_from_record(const LayerCompM &record,
                                                                  OpenContext &context) {
  doc::LayerComp comp;
  comp.states.reserve(record.states.size());
  for (const CompStateM &state : record.states) {
    doc::CompState out;
    if (state.appearance) {
      auto effects = effects_from_record(state.appearance->effects, context);
      if (!effects)
        return std::unexpected(effects.error());
      out.appearance = doc::CompAppearance{state.appearance->blend, state.appearance->opacity,
                                           state.appearance->fill_opacity, std::move(*effects)};
    }
    out.id = translated_layer_ref(context, state.layer);
    // A state that stores no visibility counts as visible.
    out.visible = state.visible.value_or(true);
    out.position = state.position;
    comp.states.push_back(std::move(out));
  }
  comp.name = record.name;
  if (!record.comment.empty())
    comp.comment = record.comment;
  comp.id = record.id;
  comp.apply_visibility = record.apply_visibility;
  comp.apply_position = record.apply_position;
  comp.apply_appearance = record.apply_appearance;
  return comp;
}

} // namespace format
