#pragma once
// The options the next Quick Mask mode starts with: kept by the engine for as long as it lives,
// never part of a document, a history step or a saved file.

#include "color/color_value.hpp"
#include "doc/document_records.hpp"

namespace engine {

struct QuickMaskOptions {
  color::Color color{color::ColorMode::Rgb, {1, 0, 0, 0}, 1}; // red
  float opacity = 0.5f;
  doc::ChannelIndicates indicates = doc::ChannelIndicates::MaskedAreas;
};

} // namespace engine
