#pragma once
// Video layers keep their frames beside their content. Storing copies every video layer's
// current content into its frame list, loading puts one of its frames into its content; groups
// are followed, a frame index past a layer's last frame means its last frame, and a layer
// without frames is left alone. Surfaces share their tiles, so neither copies pixels.

#include "doc/layer.hpp"

#include <cstddef>
#include <vector>

namespace engine {

void video_store_frame(std::vector<doc::Layer> &layers, std::size_t frame);
void video_load_frame(std::vector<doc::Layer> &layers, std::size_t frame);

} // namespace engine
