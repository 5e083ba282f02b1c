/*
 * Turns a blend mode's written name into its enum value by comparing simplified spellings.
 */
#include "engine/blend_mode_param.hpp"

#include "color/blend_mode_names.hpp"

#include <string>

namespace engine {
namespace {

// Drops spaces, hyphens, underscores and parentheses and lowers ASCII letters: \"Linear Dodge
// (Add)\" becomes \"lineardodgeadd\".
std::string normalised(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == ' ' || c == '-' || c == '_' || c == '(' || c == ')')
      continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

} // namespace

std::optional<color::BlendMode> parse_blend_mode(std::string_view text) {
  const std::string wanted = normalised(text);
  for (int i = 0; i < color::kBlendModeCount; ++i) {
    const auto mode = static_cast<color::BlendMode>(i);
    // Both sides are simplified, and the first mode in enum order wins.
    if (normalised(color::blend_mode_display_name(mode)) == wanted ||
        normalised(color::blend_mode_name(mode)) == wanted)
      return mode;
  }
  return std::nullopt;
}

} // namespace engine
