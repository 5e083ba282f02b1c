/*
 * Formats counts, signed differences, byte sizes and decimals as text without consulting the
 * locale. The two thousands functions share one digit routine.
 */
#include "editor_ui/number_text.hpp"

#include <fmt/format.h>

namespace ui {
namespace {

std::string grouped(WideUint magnitude) {
  std::string digits;
  // The loop body runs before the test so that zero yields "0" and not an empty string.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: 1234567 gets a comma with 6 left and again with 3 left,
    // giving 1,234,567.
    if (i != 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return out;
}

} // namespace

std::string group_thousands(std::uint64_t count) { return grouped(count); }

std::string signed_thousands(WideInt value) {
  if (value >= 0)
    return "+" + grouped(static_cast<WideUint>(value));
  // One is added before negating because the lowest WideInt has no positive counterpart. For -5
  // this is 4, then 5.
  return "\u2212" + grouped(static_cast<WideUint>(-(value + 1)) + 1);
}

std::string format_size(std::uint64_t bytes) {
  const auto b = static_cast<double>(bytes);
  if (bytes >= 1'073'741'824ull)
    return fmt::format("{:.1f}G", b / 1'073'741'824.0);
  // Anything below one mebibyte is shown in K, so 512 bytes reads 0.5K.
  if (bytes < 1'048'576ull)
    return fmt::format("{:.1f}K", b / 1024.0);
  return fmt::format("{:.1f}M", b / 1'048'576.0);
}

std::string format_trimmed(double value, unsigned decimals) {
  std::string text = fmt::format("{:.{}f}", value, decimals);
  // Only text with a decimal point is trimmed; otherwise 100 with no decimals would shrink to 1.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0')
      text.pop_back();
    if (text.back() == '.')
      text.pop_back();
  }
  // A tiny negative value rounds to zero but keeps its sign: -0.001 with two decimals is "-0.00",
  // trimmed to "-0".
  if (text == "-0")
    text = "0";
  return text;
}

} // namespace ui
