#pragma once
// Where pixel edits of a document go: the composite, one colour channel, one alpha (or spot)
// channel, the active layer's layer mask or its vector mask.

#include <cstdint>

namespace engine {

struct ChannelTarget {
  enum class Kind : std::uint8_t { Composite, Color, Alpha, LayerMask, VectorMask };
  Kind kind = Kind::Composite;
  std::uint32_t index = 0; // Color and Alpha only
  friend bool operator==(const ChannelTarget &, const ChannelTarget &) = default;
};

} // namespace engine
