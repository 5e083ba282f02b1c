#pragma once
// Number texts of the interface: grouped counts ("1,234,567", always with commas), signed
// deltas ("+2,500", "−42" with U+2212), sizes in K, M and G, trimmed decimals ("8.5", "11").

#include <cstdint>
#include <string>

namespace ui {

// Wide enough for any difference of two unsigned 64-bit counts.
__extension__ typedef __int128 WideInt;
__extension__ typedef unsigned __int128 WideUint;

[[nodiscard]] std::string group_thousands(std::uint64_t count);
[[nodiscard]] std::string signed_thousands(WideInt value);

// "0.0K", "1024.0K", "1.0M", "1.0G": one decimal, no space before the letter.
[[nodiscard]] std::string format_size(std::uint64_t bytes);

// Rounded to `decimals`, trailing zeros and a trailing point removed.
[[nodiscard]] std::string format_trimmed(double value, unsigned decimals);

} // namespace ui
