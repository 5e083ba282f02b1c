#include "format/layer_m.hpp"

#include "records/layer_specs.hpp"

namespace format {

namespace {

using nlohmann::json;

// The "children" array held in a layer's content object. It is taken out and read whatever the
// kind, so a broken child fails the read even under a layer that is no group.
json *content_children(json &layer) {
  if (!layer.is_object())
    return nullptr;
  const auto content = layer.find("content");
  if (content == layer.end() || !content->is_object())
    return nullptr;
  const auto children = content->find("children");
  if (children == content->end() || !children->is_array())
    return nullptr;
  return &*children;
}

} // namespace

std::expected<std::vector<LayerM>, ReadError> take_layers(json &list) {
  if (!list.is_array())
    return std::unexpected(codec::invalid_type(list, "a sequence").error());
  std::vector<LayerM> layers;
  layers.reserve(list.size());
  for (json &value : list) {
    std::vector<LayerM> children;
    if (json *held = content_children(value)) {
      json taken = std::exchange(*held, json::array());
      auto read = take_layers(taken);
      if (!read)
        return std::unexpected(std::move(read.error()));
      children = std::move(*read);
    }
    LayerM layer;
    if (auto status = codec::decode(value, layer); !status)
      return std::unexpected(std::move(status.error()));
    if (auto *group = std::get_if<GroupContentM>(&layer.content))
      group->children = std::move(children);
    layers.push_back(std::move(layer));
  }
  return layers;
}

namespace {

bool too_deep(const std::vector<LayerM> &layers, std::size_t depth) noexcept {
  for (const LayerM &layer : layers) {
    const auto *group = std::get_if<GroupContentM>(&layer.content);
    if (group == nullptr || group->children.empty())
      continue;
    if (depth > kMaxLayerDepth || too_deep(group->children, depth + 1))
      return true;
  }
  return false;
}

} // namespace

bool layer_depth_exceeded(const std::vector<LayerM> &layers) noexcept {
  return too_deep(layers, 1);
}

} // namespace format
