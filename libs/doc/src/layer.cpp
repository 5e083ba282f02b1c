#include "doc/layer.hpp"

#include "doc/ids.hpp"

namespace doc {

Layer new_layer(std::string name, LayerContent content) {
  Layer layer;
  layer.id = next_id();
  layer.name = std::move(name);
  layer.content = std::move(content);
  return layer;
}

const std::vector<Layer> *children_of(const Layer &layer) noexcept {
  const auto *group = std::get_if<GroupContent>(&layer.content);
  return group ? &group->children : nullptr;
}

std::vector<Layer> *children_of(Layer &layer) noexcept {
  auto *group = std::get_if<GroupContent>(&layer.content);
  return group ? &group->children : nullptr;
}

std::optional<LabelColor> parse_label_color(std::string_view text) noexcept {
  for (std::size_t i = 0; i < label_color_command_names.size(); ++i)
    if (label_color_command_names[i] == text)
      return static_cast<LabelColor>(i);
  return std::nullopt;
}

} // namespace doc
