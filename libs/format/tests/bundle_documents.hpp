/*
 * Builds documents in memory with pixels that depend only on a seed, so a test can save one, open
 * it again and compare bytes. Each tile is filled by a pseudo-random generator, each surface hands
 * consecutive seeds to its tiles, and the sample document gives its surfaces seeds far enough
 * apart that no two tiles are filled from the same one.
 */
#pragma once
// Small documents for the bundle tests: layers whose tiles hold distinct byte patterns at 8, 16
// and 32 bits, a group, a mask, a channel, a comp and a slice that refer to layers.

#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "raster/surface.hpp"

#include <cstring>

namespace format_test {

inline raster::TilePtr patterned_tile(const color::PixelFormat &format, std::uint32_t seed) {
  auto tile = raster::Tile::try_allocate(format.bytes_per_pixel() * raster::kTilePixels);
  auto bytes = tile->bytes();
  // The shifts below would keep a zero state at zero for good, so the added 1 lets seed 0 start
  // from 1.
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto &b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return tile;
}

inline raster::Surface patterned_surface(const color::PixelFormat &format,
                                         std::initializer_list<std::pair<int, int>> keys,
                                         std::uint32_t seed) {
  raster::Surface surface = raster::new_surface(format);
  for (std::size_t i = 0; i < surface.default_pixel.size(); ++i)
    surface.default_pixel[i] = static_cast<std::uint8_t>(seed + i);
  // The seed rises by one per key: seed 1 with two keys fills tiles from 1 and 2, while an 8-bit
  // RGBA default pixel holds 1, 2, 3, 4.
  for (const auto &[tx, ty] : keys)
    surface.tiles.emplace(raster::TileKey{tx, ty}, patterned_tile(format, seed++));
  return surface;
}

inline doc::Document sample_document(color::SampleFormat depth) {
  doc::Document d = doc::new_document("sample.velmar", 600, 400, color::ColorMode::Rgb, depth);
  const color::PixelFormat rgba{color::ColorMode::Rgb, depth, true};
  const color::PixelFormat grey{color::ColorMode::Grayscale, depth, false};
  doc::Layer background = doc::new_layer(
      "Background", doc::RasterContent{patterned_surface(rgba, {{0, 0}, {1, 1}}, 1)});
  doc::Layer inner =
      doc::new_layer("Inner", doc::RasterContent{patterned_surface(rgba, {{-1, 0}, {2, 1}}, 7)});
  inner.mask = doc::Mask{true, patterned_surface(grey, {{0, 0}}, 30), false, 0.75f, 2.5f};
  inner.opacity = 0.5f;
  inner.blend = color::BlendMode::Multiply;
  doc::Layer group = doc::new_layer("Group", doc::GroupContent{{}, true, std::nullopt});
  doc::children_of(group)->push_back(std::move(inner));
  d.layers.push_back(std::move(background));
  d.layers.push_back(std::move(group));
  d.channels.push_back(doc::Channel{"Alpha 1", patterned_surface(grey, {{1, 0}}, 50), std::nullopt,
                                    doc::Color{}, 0.5f, doc::ChannelIndicates::MaskedAreas});
  doc::LayerComp comp;
  comp.id = 3;
  comp.name = "Comp";
  comp.states.push_back(doc::CompState{d.layers[0].id, false, std::pair{4, 5}, {}});
  // No layer has this id. The round trip test relies on that to see how a dangling state is
  // opened.
  comp.states.push_back(doc::CompState{12345678901ull, true, std::nullopt, {}});
  d.layer_comps.push_back(comp);
  doc::Slice slice;
  slice.id = 1;
  slice.origin = doc::SliceOrigin::Layer;
  slice.layer = d.layers[0].id;
  d.slices.list.push_back(slice);
  return d;
}

} // namespace format_test
