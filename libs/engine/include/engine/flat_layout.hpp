#pragma once
// The flat-image layout of a document's composite lives with the save dispatcher in io; the
// engine's encoders name it here.

#include "io/flat_layout.hpp"

namespace engine {

using io::flat_channel_layout;
using io::flat_sample_type;

} // namespace engine
