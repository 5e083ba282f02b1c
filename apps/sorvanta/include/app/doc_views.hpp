#pragma once
// The window's view of each open document: its picture size, its zoom (1.0 = 100 %) and
// whether the canvas fits the picture into the room it has. The status bar's zoom field edits
// the zoom and clears the fit; the canvas shows a fitted picture and records the zoom it used.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace engine {
struct Engine;
}

namespace app {

struct DocView {
  std::uint64_t document = 0; // the engine document's id
  std::array<std::uint32_t, 2> image_size{};
  float zoom = 1.0f;
  bool fit = true;
};

// One view per open document, in the engine's order: a document keeps its view (zoom and fit)
// for as long as it is open, whatever opens or closes around it; a new one starts fitted.
void sync_doc_views(std::vector<DocView> &views, const engine::Engine &engine);

[[nodiscard]] DocView *find_doc_view(std::vector<DocView> &views, std::uint64_t document);

// The scale the canvas draws a width x height picture at in the room it has: fitted into the
// room and never enlarged while the view fits (the view then records that zoom), else the
// view's own zoom. Without a view, fitted.
[[nodiscard]] float canvas_scale(DocView *view, float room_width, float room_height,
                                 std::uint32_t width, std::uint32_t height);

} // namespace app
