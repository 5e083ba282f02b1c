/*
 * Walks a stack element of stack.xml depth first and turns its layers and groups into records in
 * file order. read_ora_stack hands each element to read_layer, read_group or skip_element, and
 * read_group calls read_ora_stack again one level deeper. The context is shared by the whole walk:
 * the element count and the decode budget span all groups, and decoded images collect in one list
 * that records refer to by index. Recoverable oddities become notes; an error or a cancellation
 * ends the walk.
 */
#include "ora_attributes.hpp"
#include "ora_read_context.hpp"

#include "codecs/decode.hpp"
#include "codecs/image_format.hpp"

#include <fmt/format.h>

namespace io {
namespace {

// The top list is at depth 1 and a group's list one deeper, so 99 nested groups pass and the
// hundredth is refused, even when empty. This also bounds the recursion.
constexpr std::size_t kMaxGroupDepth = 100;
constexpr std::uint64_t kMaxElements = 8192;
constexpr std::uint64_t kMaxImageBytes = 536870912;
// Charged per pixel whatever the picture's own depth. A 4000 x 3000 image costs 96000000 bytes, so
// eleven fit into the 1 GiB budget and a twelfth does not.
constexpr std::uint64_t kBytesPerPixel = 8;
constexpr std::uint32_t kMaxImageSide = 300000;

std::string archive_message(const format::BundleError &error) {
  return error.detail.empty() ? error.display() : error.detail;
}

// The layer's picture, decoded within what is left of the budget; none when it has no image.
std::expected<void, IoError> read_layer_image(OraReadContext &context, const pugi::xml_node &node,
                                              OraRecord &record) {
  const pugi::xml_attribute src = node.attribute("src");
  if (!src) {
    note_for_layer(context.notes, record.layer.name, "the layer has no image; it opens empty");
    return {};
  }
  const std::string_view path = src.value();
  if (!context.archive.contains(path)) {
    note_for_layer(context.notes, record.layer.name,
                   "the layer's image is missing from the archive; the layer opens empty");
    return {};
  }
  auto bytes = context.archive.read_entry(path, kMaxImageBytes);
  if (!bytes)
    return std::unexpected(
        IoError::open_raster(fmt::format("{}: {}", path, archive_message(bytes.error()))));
  codecs::DecodeLimits limits;
  limits.max_pixels = std::uint64_t{1} << 30;
  limits.max_alloc = context.decode_budget;
  limits.max_width = kMaxImageSide;
  limits.max_height = kMaxImageSide;
  auto image = codecs::decode_detected(*bytes, limits);
  if (!image)
    return std::unexpected(
        IoError::open_raster(fmt::format("{}: {}", path, image.error().display())));
  const std::uint64_t cost = std::uint64_t{image->width} * image->height * kBytesPerPixel;
  // Checked before the subtraction, since the unsigned budget would otherwise wrap to a huge
  // value.
  if (cost > context.decode_budget)
    return std::unexpected(IoError::open_raster("decoded layers exceed the 1 GiB limit"));
  context.decode_budget -= cost;
  if (codecs::detect_format(*bytes) != static_cast<std::uint8_t>(codecs::ImageFormat::Png))
    push_unique_warning(
        context.notes.notes,
        "some layer images are not PNG, as OpenRaster expects; they were read anyway");
  // The index has to be taken before the push. Two layers with the same src are decoded and
  // charged twice.
  record.image = context.images.size();
  context.images.push_back(std::move(*image));
  return {};
}

std::expected<OraRecord, IoError> read_layer(OraReadContext &context, const pugi::xml_node &node) {
  OraRecord record{doc::new_layer({}, doc::RasterContent{}), {}, 0, 0, {}};
  // Comes first because the image notes use the layer's name. The ordinal is the element count,
  // which includes groups and skipped elements: an unnamed layer, a skipped element and another
  // unnamed layer give "Layer 1" and "Layer 3".
  if (auto read = ora_layer_attributes(node, record.layer, context.elements, context.notes); !read)
    return std::unexpected(std::move(read.error()));
  auto x = ora_offset_attribute(node, "x");
  if (!x)
    return std::unexpected(std::move(x.error()));
  auto y = ora_offset_attribute(node, "y");
  if (!y)
    return std::unexpected(std::move(y.error()));
  record.x = *x;
  record.y = *y;
  if (auto image = read_layer_image(context, node, record); !image)
    return std::unexpected(std::move(image.error()));
  return record;
}

// Files before 0.0.6 had no isolation switch: a Normal group there passed its layers through.
void apply_isolation(const OraReadContext &context, const pugi::xml_node &node, doc::Layer &group) {
  const std::string_view isolation = node.attribute("isolation").value();
  // From 0.0.6 on, "auto" alone means pass-through, and it overrides the group's blend mode. A
  // missing attribute reads as an empty string and leaves the mode as it was.
  if (context.since_0_0_6) {
    if (isolation == "auto")
      group.blend = doc::BlendMode::PassThrough;
  } else if (group.blend == doc::BlendMode::Normal && isolation != "isolate") {
    group.blend = doc::BlendMode::PassThrough;
  }
}

std::expected<OraRecord, IoError> read_group(OraReadContext &context, const pugi::xml_node &node,
                                             std::size_t depth) {
  OraRecord record{doc::new_layer({}, doc::GroupContent{}), {}, 0, 0, {}};
  if (auto read = ora_layer_attributes(node, record.layer, context.elements, context.notes); !read)
    return std::unexpected(std::move(read.error()));
  // Needs the blend mode that ora_layer_attributes has just set.
  apply_isolation(context, node, record.layer);
  auto children = read_ora_stack(context, node, depth + 1);
  if (!children)
    return std::unexpected(std::move(children.error()));
  record.children = std::move(*children);
  return record;
}

void skip_element(OraReadContext &context, const pugi::xml_node &node) {
  const std::string_view name = node.attribute("name").value();
  note_for_layer(
      context.notes, name.empty() ? std::string_view(node.name()) : name,
      fmt::format("OpenRaster <{}> elements are not supported and were skipped", node.name()));
}

} // namespace

std::expected<std::vector<OraRecord>, IoError>
read_ora_stack(OraReadContext &context, const pugi::xml_node &stack, std::size_t depth) {
  if (depth > kMaxGroupDepth)
    return std::unexpected(
        IoError::unsupported(fmt::format("layer groups nested deeper than {}", kMaxGroupDepth)));
  std::vector<OraRecord> records;
  for (const pugi::xml_node &node : stack.children()) {
    if (node.type() != pugi::node_element)
      continue;
    if (base::cancelled(context.cancel))
      return std::unexpected(IoError::cancelled());
    // Counts at every depth and before the tag is looked at, so the 8193rd element fails even if
    // it would have been skipped.
    if (++context.elements > kMaxElements)
      return std::unexpected(
          IoError::open_raster(fmt::format("more than {} layers", kMaxElements)));
    const std::string_view tag = node.name();
    if (tag == "layer" || tag == "stack") {
      auto record = tag == "layer" ? read_layer(context, node) : read_group(context, node, depth);
      if (!record)
        return std::unexpected(std::move(record.error()));
      records.push_back(std::move(*record));
    } else {
      skip_element(context, node);
    }
  }
  return records;
}

} // namespace io
