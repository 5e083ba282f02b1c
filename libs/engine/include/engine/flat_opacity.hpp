#pragma once
// Whether a flat image shows every pixel at full opacity lives with the save dispatcher in io;
// the engine's encoders name it here.

#include "io/flat_opacity.hpp"

namespace engine {

using io::fully_opaque;

} // namespace engine
