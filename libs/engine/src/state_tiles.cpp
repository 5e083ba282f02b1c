#include "state_tiles.hpp"

#include "doc/layer.hpp"

#include <variant>

namespace engine {

void for_each_layer_surface(const doc::Layer &layer, const SurfaceVisitor &visit) {
  if (const auto *raster = std::get_if<doc::RasterContent>(&layer.content))
    visit(raster->surface);
  else if (const auto *text = std::get_if<doc::TextContent>(&layer.content); text && text->cache)
    visit(*text->cache);
  else if (const auto *shape = std::get_if<doc::ShapeContent>(&layer.content);
           shape && shape->cache)
    visit(*shape->cache);
  else if (const auto *smart = std::get_if<doc::SmartContent>(&layer.content)) {
    if (smart->cache)
      visit(*smart->cache);
    if (smart->filter_mask)
      visit(smart->filter_mask->surface);
  }
  if (layer.mask)
    visit(layer.mask->surface);
  if (layer.fill_cache)
    visit(layer.fill_cache->second);
  if (layer.video) {
    for (const auto &frame : layer.video->frames)
      visit(frame);
    if (layer.video->original_frames)
      for (const auto &frame : *layer.video->original_frames)
        visit(frame);
  }
  if (const auto *children = doc::children_of(layer))
    for (const auto &child : *children)
      for_each_layer_surface(child, visit);
}

void for_each_state_surface(const doc::Document &state, const SurfaceVisitor &visit) {
  for (const auto &layer : state.layers)
    for_each_layer_surface(layer, visit);
  for (const auto &channel : state.channels)
    visit(channel.surface);
  if (state.quick_mask)
    visit(state.quick_mask->surface);
  for (const auto &pattern : state.patterns)
    visit(pattern.surface);
  if (state.selection)
    visit(state.selection->surface);
}

namespace {
template <class L> auto *pixel_surface_of(L &layer) {
  using S = std::conditional_t<std::is_const_v<L>, const raster::Surface, raster::Surface>;
  S *out = nullptr;
  std::visit(
      [&](auto &content) {
        using C = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<C, doc::RasterContent>)
          out = &content.surface;
        else if constexpr (std::is_same_v<C, doc::TextContent> ||
                           std::is_same_v<C, doc::ShapeContent> ||
                           std::is_same_v<C, doc::SmartContent>)
          out = content.cache ? &*content.cache : nullptr;
      },
      layer.content);
  return out;
}
} // namespace

const raster::Surface *layer_pixel_surface(const doc::Layer &layer) {
  return pixel_surface_of(layer);
}
raster::Surface *layer_pixel_surface(doc::Layer &layer) { return pixel_surface_of(layer); }

} // namespace engine
