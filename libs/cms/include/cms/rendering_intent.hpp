#pragma once
// Rendering intents as the bytes profiles and transform flags carry them.

#include <cstdint>

namespace cms {

enum RenderingIntent : std::uint8_t {
  kPerceptual = 0,
  kRelativeColorimetric = 1,
  kSaturation = 2,
  kAbsoluteColorimetric = 3,
};

} // namespace cms
