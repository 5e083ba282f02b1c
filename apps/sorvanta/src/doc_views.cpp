/*
 * Keeps one view per open document, in the engine's order, and works out the canvas scale from it.
 */
#include "app/doc_views.hpp"

#include "engine/engine.hpp"

#include <doc/document.hpp>

#include <algorithm>

namespace app {

// A known document keeps its view state, a new one starts from defaults, and closed ones drop out.
// Pointers from find_doc_view don't survive this call.
void sync_doc_views(std::vector<DocView> &views, const engine::Engine &engine) {
  std::vector<DocView> synced;
  synced.reserve(engine.documents.size());
  for (const auto &entry : engine.documents) {
    const doc::Document &document = *entry.state;
    DocView view;
    if (const DocView *kept = find_doc_view(views, document.id))
      view = *kept;
    view.document = document.id;
    view.image_size = {document.size.width, document.size.height};
    synced.push_back(view);
  }
  views = std::move(synced);
}

DocView *find_doc_view(std::vector<DocView> &views, std::uint64_t document) {
  const auto hit = std::find_if(views.begin(), views.end(),
                                [&](const DocView &v) { return v.document == document; });
  return hit == views.end() ? nullptr : &*hit;
}

float canvas_scale(DocView *view, float room_width, float room_height, std::uint32_t width,
                   std::uint32_t height) {
  // Fitting never enlarges: 2000 x 1000 in a 1000 x 800 room gives min(1, 0.5, 0.8) = 0.5.
  const float fitted = std::min(
      {1.0f, room_width / static_cast<float>(width), room_height / static_cast<float>(height)});
  if (view == nullptr)
    return fitted;
  // The fitted scale is stored, so leaving fit mode continues from it.
  if (view->fit)
    view->zoom = fitted;
  return view->zoom;
}

} // namespace app
