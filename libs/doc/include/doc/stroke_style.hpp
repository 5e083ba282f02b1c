#pragma once
// How a stroke sits on its path and how its ends and corners are drawn.

#include <cstdint>

namespace doc {

enum class StrokeAlign : std::uint8_t { Inside = 0, Center = 1, Outside = 2 };
enum class LineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : std::uint8_t { Miter = 0, Round = 1, Bevel = 2 };

} // namespace doc
