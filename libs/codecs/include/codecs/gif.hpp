#pragma once
// GIF reading beyond the flat first-frame decode: counting the frames of a file and decoding
// every frame of an animation as it is shown (each frame composed onto the logical screen).

#include "codecs/decode.hpp"

#include <vector>

namespace codecs {

struct GifFrameCount {
  std::uint32_t count = 0;
  bool trailer = false; // the walk reached the GIF trailer
};

struct GifFrame {
  FlatImage image; // Rgba U8, the size of the logical screen
  std::uint32_t delay_ms = 0;
};

// Counts image descriptors by walking the block structure; never fails.
GifFrameCount count_gif_frames(Bytes bytes);

// Every frame, composed; a file that breaks after the first frame gives the frames so far with
// a data-ends-early warning on the first one.
[[nodiscard]] CodecResult<std::vector<GifFrame>> decode_gif_frames(Bytes bytes,
                                                                   const DecodeLimits &limits);

} // namespace codecs
