/*
 * Builds layers and documents in memory from a few plain values, so that a test states its input
 * in a line or two. Pixels start in solid_layer, group_of nests finished layers, and document_of
 * puts the list under a canvas of matching depth. archive_of packs named byte runs into a ZIP and
 * entry_text reads one entry back as text. Layers are taken by value and moved onward, so a test
 * that compares with its input later must keep the document or a copy.
 */
#pragma once
// Small documents for the OpenRaster tests, archives read back through our ZIP reader, and
// whether the outside tools they compare with (python3, ImageMagick) are there.

#include "doc/document.hpp"
#include "format/zip_reader.hpp"
#include "format/zip_writer.hpp"
#include "raster/region.hpp"
#include "raster/surface.hpp"
#include "support/tool_scratch.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ora_test {

// A raster layer whose rectangle holds one RGBA colour (8-bit samples of an 8-bit document,
// or the same values scaled to 16 bits).
inline doc::Layer solid_layer(std::string name, const geom::IntRect &rect,
                              std::array<std::uint8_t, 4> rgba,
                              color::SampleFormat depth = color::SampleFormat::U8) {
  const color::PixelFormat format{color::ColorMode::Rgb, depth, true};
  raster::Surface surface = raster::new_surface(format);
  // Right and bottom edges are exclusive: {1, 1, 5, 4} holds 4 x 3 = 12 pixels.
  const std::size_t pixels = std::size_t(rect.width() * rect.height());
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < pixels; ++i)
    for (const std::uint8_t sample : rgba) {
      // Doubling the byte multiplies by 257, the exact 8 to 16 bit scaling (200 becomes 0xC8C8),
      // and reads alike in either byte order. Float surfaces are converted afterwards.
      if (depth == color::SampleFormat::U16) {
        bytes.push_back(sample);
        bytes.push_back(sample);
      } else {
        bytes.push_back(sample);
      }
    }
  raster::write_rect_interleaved(surface, rect, bytes);
  return doc::new_layer(std::move(name), doc::RasterContent{std::move(surface)});
}

inline doc::Layer group_of(std::string name, std::vector<doc::Layer> children) {
  return doc::new_layer(std::move(name), doc::GroupContent{std::move(children), false, {}});
}

inline doc::Document document_of(std::vector<doc::Layer> layers, std::uint32_t width = 8,
                                 std::uint32_t height = 6,
                                 color::SampleFormat depth = color::SampleFormat::U8) {
  doc::Document document =
      doc::new_document("test.ora", width, height, color::ColorMode::Rgb, depth);
  document.layers = std::move(layers);
  return document;
}

inline std::string entry_text(const format::ZipBundle &archive, std::string_view name) {
  auto bytes = archive.read_entry(name, 1 << 24);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

inline std::vector<std::uint8_t>
archive_of(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> &entries) {
  format::ZipWriter writer;
  for (const auto &[name, data] : entries)
    (void)writer.add_stored(name, data);
  return std::move(writer).finish().value();
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline bool have_tools() {
  // A static local, so the tools are probed once per test program.
  static const bool found = testing_support::run_tool("python3 -c 'import zipfile'") == 0 &&
                            testing_support::have_imagemagick();
  return found;
}

} // namespace ora_test
