#pragma once
// What the OpenRaster reader keeps while it walks "stack.xml": the archive, the decoded layer
// images and their budget, the element counter and the notes; and the walked records, from
// which the layer tree is built once the document's depth is known.

#include "io/import_notes.hpp"
#include "io/io_error.hpp"

#include "base/cancel.hpp"
#include "codecs/flat_image.hpp"
#include "doc/layer.hpp"
#include "format/zip_reader.hpp"

#include <pugixml.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace io {

struct OraRecord {
  doc::Layer layer;
  std::optional<std::size_t> image; // index into the decoded images
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::vector<OraRecord> children; // a group's, in file order (top-most first)
};

struct OraReadContext {
  const format::ZipBundle &archive;
  const base::CancelCheck &cancel;
  bool since_0_0_6 = false;
  std::uint64_t elements = 0;
  std::uint64_t decode_budget = std::uint64_t{1} << 30;
  std::vector<codecs::FlatImage> images;
  ImportNotes notes;
};

// The records of one stack's child elements; the top stack's children are at depth 1.
[[nodiscard]] std::expected<std::vector<OraRecord>, IoError>
read_ora_stack(OraReadContext &context, const pugi::xml_node &stack, std::size_t depth);

// The layer list, bottom first, each picture converted to `format` at its offset.
[[nodiscard]] std::expected<std::vector<doc::Layer>, IoError>
build_ora_layers(std::vector<OraRecord> records, const std::vector<codecs::FlatImage> &images,
                 const color::PixelFormat &format, const base::CancelCheck &cancel);

} // namespace io
