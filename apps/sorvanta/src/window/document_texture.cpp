/*
 * Renders a document to PNG on the CPU, decodes that back to pixels and uploads them as a GL
 * texture. Any failure on the way gives an empty texture with id 0. Uploading and releasing need a
 * current GL context, and the caller releases what it receives.
 */
#include "document_texture.hpp"

#include "automation/headless_render.hpp"
#include "codecs/decode_bytes.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

namespace app {

DocumentTexture upload_document(const doc::Document &document) {
  auto png = automation::render_png(document, 2048);
  if (!png)
    return {};
  auto image = codecs::decode_bytes(*png);
  if (!image || image->sample_type != codecs::SampleType::U8)
    return {};
  if (image->layout == codecs::ChannelLayout::Rgb) {
    // Filling with 255 makes every pixel opaque, as only colour is copied. Pixel 2 moves bytes 6
    // to 8 into 8 to 10, and byte 11 stays 255.
    std::vector<std::uint8_t> rgba(std::size_t(image->width) * image->height * 4, 255);
    for (std::size_t i = 0, n = std::size_t(image->width) * image->height; i < n; ++i)
      std::copy_n(image->samples.begin() + std::ptrdiff_t(i * 3), 3,
                  rgba.begin() + std::ptrdiff_t(i * 4));
    image->samples = std::move(rgba);
  } else if (image->layout != codecs::ChannelLayout::Rgba) {
    return {};
  }
  return upload_rgba(image->samples, image->width, image->height);
}

DocumentTexture upload_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                            std::uint32_t height) {
  // Widening before multiplying keeps large sizes from wrapping in 32 bits and passing the check.
  if (width == 0 || height == 0 || rgba.size() < std::size_t(width) * height * 4)
    return {};
  DocumentTexture out{0, width, height};
  glGenTextures(1, &out.texture);
  glBindTexture(GL_TEXTURE_2D, out.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(out.width),
               static_cast<GLsizei>(out.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return out;
}

void release_texture(DocumentTexture &texture) {
  if (texture.texture != 0)
    glDeleteTextures(1, &texture.texture);
  // Clearing the handle makes a second release harmless.
  texture = {};
}

} // namespace app
