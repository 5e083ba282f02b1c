#include "doc/layer_tree.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <unordered_set>

namespace doc {
namespace {

std::unordered_set<std::string> layer_names(const Document &document) {
  std::unordered_set<std::string> names;
  for (const FlatEntry &entry : flatten_layers(document))
    names.insert(entry.layer->name);
  return names;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The source name without a trailing " copy" or " copy {digits}".
std::string_view copy_base(std::string_view name) {
  constexpr std::string_view marker = " copy";
  const auto at = name.rfind(marker);
  if (at == std::string_view::npos)
    return name;
  const std::string_view rest = name.substr(at + marker.size());
  if (rest.empty() || (rest.front() == ' ' && all_digits(rest.substr(1))))
    return name.substr(0, at);
  return name;
}

void collect_link_groups(std::span<const Layer> layers, std::vector<std::uint64_t> &out) {
  for (const Layer &layer : layers) {
    if (layer.link_group)
      out.push_back(*layer.link_group);
    if (const auto *children = children_of(layer))
      collect_link_groups(*children, out);
  }
}

} // namespace

std::string unique_layer_name(const Document &document, std::string_view base) {
  const auto names = layer_names(document);
  std::string candidate;
  for (std::size_t n = 1; n <= names.size() + 1; ++n) {
    candidate = fmt::format("{} {}", base, n);
    if (!names.contains(candidate))
      break;
  }
  return candidate;
}

std::string copy_name(const Document &document, std::string_view source_name) {
  const std::string_view base = copy_base(source_name);
  const auto names = layer_names(document);
  std::string candidate = fmt::format("{} copy", base);
  if (!names.contains(candidate))
    return candidate;
  for (std::size_t n = 2; n <= names.size() + 2; ++n) {
    candidate = fmt::format("{} copy {}", base, n);
    if (!names.contains(candidate))
      break;
  }
  return candidate;
}

std::size_t max_group_depth(const Document &document) {
  std::size_t deepest = 0;
  std::vector<std::pair<const std::vector<Layer> *, std::size_t>> stack{{&document.layers, 0}};
  while (!stack.empty()) {
    const auto [list, depth] = stack.back();
    stack.pop_back();
    if (list->empty())
      continue;
    deepest = std::max(deepest, depth);
    for (const Layer &layer : *list)
      if (const auto *children = children_of(layer); children && !children->empty())
        stack.emplace_back(children, depth + 1);
  }
  return deepest;
}

std::optional<std::uint64_t> next_link_group(const Document &document) {
  std::vector<std::uint64_t> used;
  collect_link_groups(document.layers, used);
  if (used.empty())
    return 1;
  std::ranges::sort(used);
  const auto [first, last] = std::ranges::unique(used);
  used.erase(first, last);
  constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
  if (used.back() < largest)
    return used.back() + 1;
  std::uint64_t candidate = 1;
  for (std::uint64_t v : used) {
    if (v < candidate)
      continue;
    if (v > candidate)
      return candidate;
    if (candidate == largest)
      return std::nullopt;
    ++candidate;
  }
  return candidate;
}

} // namespace doc
