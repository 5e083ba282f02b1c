/*
 * Copies raster surfaces between video layers and their stored frames, in either direction,
 * through one recursive walk that hands each matching layer's surface and frame slot to a
 * callback.
 */
#include "engine/video_frames.hpp"

#include <algorithm>

namespace engine {
namespace {

template <class Step>
void each_video_frame(std::vector<doc::Layer> &layers, std::size_t frame, Step &&step) {
  for (doc::Layer &layer : layers) {
    if (auto *children = doc::children_of(layer))
      each_video_frame(*children, frame, step);
    auto *raster = std::get_if<doc::RasterContent>(&layer.content);
    if (!layer.video || layer.video->frames.empty() || !raster)
      continue;
    // A frame past the end uses the last one: with 3 frames, frame 7 gives index 2. The empty test
    // above keeps size() - 1 from wrapping.
    step(raster->surface, layer.video->frames[std::min(frame, layer.video->frames.size() - 1)]);
  }
}

} // namespace

void video_store_frame(std::vector<doc::Layer> &layers, std::size_t frame) {
  each_video_frame(layers, frame,
                   [](const raster::Surface &content, raster::Surface &slot) { slot = content; });
}

void video_load_frame(std::vector<doc::Layer> &layers, std::size_t frame) {
  each_video_frame(layers, frame,
                   [](raster::Surface &content, const raster::Surface &slot) { content = slot; });
}

} // namespace engine
