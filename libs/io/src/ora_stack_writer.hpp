#pragma once
// The walk that turns a layer tree into the elements of "stack.xml" (and, unless it is a dry
// run, into layer files in the archive), gathering the writer's warnings as it goes.

#include "io/import_notes.hpp"
#include "io/io_error.hpp"

#include "base/cancel.hpp"
#include "doc/document.hpp"
#include "format/zip_writer.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace io {

struct OpenRasterWriter {
  OpenRasterWriter(const doc::Document &of, bool dry, base::CancelCheck check)
      : document(of), dry_run(dry), sixteen_bit(of.depth != color::SampleFormat::U8),
        cancel(std::move(check)) {}

  const doc::Document &document;
  ImportNotes notes;
  std::string stack_xml;
  format::ZipWriter archive;
  std::size_t layer_files = 0;
  bool dry_run = false;
  bool sixteen_bit = false;
  base::CancelCheck cancel;
};

inline constexpr std::string_view kModeRefusal =
    "OpenRaster holds RGB layers; convert the document to RGB or Grayscale first";

[[nodiscard]] bool openraster_mode_supported(const doc::Document &document) noexcept;

// The document-level warnings, each once.
void openraster_save_notes(const doc::Document &document, ImportNotes &notes);

// The elements of one layer list (given bottom first, written top-most first); depth 1 for the
// document's own list.
[[nodiscard]] std::expected<void, IoError>
write_openraster_stack(OpenRasterWriter &writer, const std::vector<doc::Layer> &layers,
                       std::size_t depth);

// The start of "stack.xml": the declaration, the image element and the root stack's start tag.
[[nodiscard]] std::string openraster_stack_head(const doc::Document &document);
inline constexpr std::string_view kStackTail = "</stack></image>\n";

// The attribute texts as written into "stack.xml".
[[nodiscard]] std::string escape_ora_name(std::string_view name);
[[nodiscard]] std::string shortest_float_text(float value);

} // namespace io
