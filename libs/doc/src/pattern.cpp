#include "doc/pattern.hpp"

#include "base/ascii.hpp"

#include <algorithm>

namespace doc {
namespace {

// Trailing NULs dropped; a "$$$/key=Text" resource name reduced to the text after the "=".
std::string_view normalised_name(std::string_view name) {
  while (!name.empty() && name.back() == '\0')
    name.remove_suffix(1);
  if (name.starts_with("$$$/")) {
    const auto eq = name.find('=', 4);
    if (eq != std::string_view::npos)
      name.remove_prefix(eq + 1);
  }
  return name;
}

} // namespace

const Pattern *find_pattern(std::span<const Pattern> patterns, std::string_view id,
                            std::string_view name) {
  if (!id.empty())
    if (const auto it = std::ranges::find(patterns, id, &Pattern::id); it != patterns.end())
      return &*it;
  if (name.empty())
    return nullptr;
  if (const auto it = std::ranges::find(patterns, name, &Pattern::name); it != patterns.end())
    return &*it;
  const std::string_view wanted = normalised_name(name);
  const auto it = std::ranges::find_if(patterns, [&](const Pattern &p) {
    return base::ascii_iequals(normalised_name(p.name), wanted);
  });
  return it == patterns.end() ? nullptr : &*it;
}

} // namespace doc
