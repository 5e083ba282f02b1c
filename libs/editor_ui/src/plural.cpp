/*
 * Maps a count to the zero-based index of a plural form, with one function for each family of
 * languages.
 */
#include "editor_ui/plural.hpp"

namespace ui {

unsigned plural_none(std::uint64_t) { return 0; }

unsigned plural_one_other(std::uint64_t n) { return n == 1 ? 0 : 1; }

unsigned plural_french(std::uint64_t n) { return n <= 1 ? 0 : 1; }

unsigned plural_east_slavic(std::uint64_t n) {
  const std::uint64_t tens = n % 100;
  // The teens take the last form whatever their final digit: 21 gives 0 and 22 gives 1, but 11 and
  // 12 give 2.
  const bool teen = tens >= 11 && tens <= 19;
  if (n % 10 == 1 && !teen)
    return 0;
  if (n % 10 >= 2 && n % 10 <= 4 && !teen)
    return 1;
  return 2;
}

unsigned plural_polish(std::uint64_t n) {
  if (n == 1)
    return 0;
  const std::uint64_t tens = n % 100;
  // Only 1 itself is singular, so 21 gives 2; 22 gives 1 and 12 gives 2.
  if (n % 10 >= 2 && n % 10 <= 4 && !(tens >= 12 && tens <= 14))
    return 1;
  return 2;
}

unsigned plural_czech(std::uint64_t n) {
  if (n == 1)
    return 0;
  return n >= 2 && n <= 4 ? 1 : 2;
}

} // namespace ui
