/*
 * Decides how typing, the mouse wheel, arrow keys and pointer position pick an item from a list,
 * without drawing anything. type_ahead folds the typed characters and passes the collected buffer
 * to search, which compares it with the labels as they are, so callers must supply them
 * lowercased, as lowercase_label does. The buffer and its time stay in the caller's TypeAhead
 * between calls, and PressGuard remembers one origin. The remaining functions work from their
 * arguments alone.
 */
#include "editor_ui/combo.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

bool is_control(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

char32_t lower(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

bool starts_with(const std::u32string &label, std::u32string_view needle) {
  return label.size() >= needle.size() &&
         std::u32string_view(label).substr(0, needle.size()) == needle;
}

// Tests the labels from reference onward and wraps round. A buffer of one repeated character is
// cut to that character and starts one item later, so pressing "a" again moves to the next match;
// with 3 labels and reference 2 the order is 0, 1, 2.
std::optional<std::size_t> search(const std::u32string &buffer,
                                  const std::vector<std::u32string> &labels,
                                  std::size_t reference) {
  if (labels.empty() || buffer.empty())
    return std::nullopt;
  const bool repeated =
      std::all_of(buffer.begin(), buffer.end(), [&](char32_t c) { return c == buffer[0]; });
  const std::u32string_view needle =
      repeated ? std::u32string_view(buffer).substr(0, 1) : std::u32string_view(buffer);
  const std::size_t start = repeated ? reference + 1 : reference;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const std::size_t i = (start + k) % labels.size();
    if (starts_with(labels[i], needle))
      return i;
  }
  return std::nullopt;
}

} // namespace

std::u32string lowercase_label(std::string_view utf8) {
  std::string lowered;
  icu::UnicodeString::fromUTF8(utf8).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  std::u32string out;
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(lowered);
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    out += static_cast<char32_t>(c);
    i += U16_LENGTH(c);
  }
  return out;
}

std::optional<std::size_t> type_ahead(TypeAhead &state, std::u32string_view typed, double now,
                                      const std::vector<std::u32string> &labels,
                                      std::optional<std::size_t> current) {
  std::u32string buffer = now - state.last_time <= 1.0 ? state.buffer : std::u32string();
  std::optional<std::size_t> matched;
  for (const char32_t ch : typed) {
    if (is_control(ch))
      continue;
    const bool space = u_isUWhiteSpace(static_cast<UChar32>(ch));
    if (space && buffer.empty())
      continue;
    buffer += lower(ch);
    // Later characters of the same call search from the item that earlier ones matched.
    const std::size_t reference = matched.value_or(current.value_or(0));
    auto hit = search(buffer, labels, reference);
    if (!hit) {
      // If the longer buffer matches nothing, this character starts a new search alone, while a
      // space just clears the buffer.
      buffer = space ? U"" : std::u32string(1, lower(ch));
      if (!buffer.empty())
        hit = search(buffer, labels, reference);
    }
    if (hit)
      matched = hit;
  }
  if (!typed.empty()) {
    state.buffer = buffer;
    state.last_time = now;
  }
  return matched;
}

// Fractions of a notch are dropped, so 0.9 gives no step. At an end the index repeats: 2 notches
// up from item 1 give 0, 0.
std::vector<std::size_t> wheel_steps(std::optional<std::size_t> current, float notches,
                                     std::size_t count) {
  std::vector<std::size_t> steps;
  if (!current || count == 0)
    return steps;
  std::size_t i = *current;
  const auto repeats = std::min<std::size_t>(static_cast<std::size_t>(std::fabs(notches)), count);
  for (std::size_t k = 0; k < repeats; ++k) {
    i = notches >= 0 ? (i == 0 ? 0 : i - 1) : std::min(i + 1, count - 1);
    steps.push_back(i);
  }
  return steps;
}

// Without a selection, down gives item 1, or 0 in a one-item list, and up gives nothing. Down wins
// if both are set.
std::optional<std::size_t> arrow_step(std::optional<std::size_t> current, bool down, bool up,
                                      std::size_t count) {
  if (count == 0 || (!down && !up))
    return std::nullopt;
  const std::size_t i = current.value_or(0);
  const std::size_t next = down ? std::min(i + 1, count - 1) : (i == 0 ? 0 : i - 1);
  if (next == i && current)
    return std::nullopt;
  if (next == i && !down)
    return std::nullopt;
  return next;
}

std::optional<std::size_t> nearest_item(const std::vector<std::pair<float, float>> &rows, float y) {
  std::optional<std::size_t> best;
  float best_distance = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const float d =
        y < rows[i].first ? rows[i].first - y : (y > rows[i].second ? y - rows[i].second : 0.0f);
    // The strict comparison keeps the earlier row on a tie.
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// Once armed, this stays true while the same origin is passed; a missing or different origin
// clears it until it is armed again.
bool PressGuard::check(bool arm, std::optional<std::pair<float, float>> origin) {
  if (arm && origin) {
    recorded = origin;
    return true;
  }
  if (!origin) {
    recorded.reset();
    return false;
  }
  if (recorded && *recorded == *origin)
    return true;
  recorded.reset();
  return false;
}

} // namespace ui
