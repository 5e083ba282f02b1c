#pragma once
// The picture of an open document as a GL texture for the window: the CPU composite, reduced to
// at most 2048 pixels on its longer side.

#include "doc/document.hpp"

#include <cstdint>
#include <span>

namespace app {

struct DocumentTexture {
  unsigned texture = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Renders and uploads; an empty texture when the document cannot be rendered.
[[nodiscard]] DocumentTexture upload_document(const doc::Document &document);
// Uploads rows of 8-bit RGBA from the top (the app icon as the title bar's brand mark).
[[nodiscard]] DocumentTexture upload_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                          std::uint32_t height);
void release_texture(DocumentTexture &texture);

} // namespace app
