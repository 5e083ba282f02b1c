/*
 * Opens an OpenRaster archive as a document. The mimetype is checked first, then `stack.xml` is
 * parsed, its canvas size read and its layer stack walked into records, while the context collects
 * the decoded images and the notes. The document's sample depth depends on those images, so the
 * document is created only after the walk, and the layers are then built from the records. A
 * failing step ends the open with its error. A separate test recognizes the format from the first
 * bytes without opening the archive.
 */
#include "io/openraster_read.hpp"

#include "ora_attributes.hpp"
#include "ora_read_context.hpp"

#include "base/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace io {
namespace {

constexpr std::string_view kMimetype = "image/openraster";
constexpr std::uint64_t kMimetypeLimit = 256;
constexpr std::uint64_t kStackLimit = 16777216;
// At eight bytes a pixel this is 134217728 x 8, the 1 GiB that the canvas error names.
constexpr std::uint64_t kMaxCanvasPixels = 134217728;
constexpr double kMaxResolution = 1000000;

IoError error(std::string text) { return IoError::open_raster(std::move(text)); }

// The detail alone is preferred, as the caller wraps it in an OpenRaster error; the full display
// serves a failure without one.
std::string archive_message(const format::BundleError &failure) {
  return failure.detail.empty() ? failure.display() : failure.detail;
}

std::expected<format::EntryBytes, IoError> read_named(const format::ZipBundle &archive,
                                                      std::string_view name, std::uint64_t limit) {
  if (!archive.contains(name))
    return std::unexpected(error(fmt::format("missing `{}`", name)));
  auto bytes = archive.read_entry(name, limit);
  if (!bytes)
    return std::unexpected(error(archive_message(bytes.error())));
  return std::move(*bytes);
}

std::expected<void, IoError> check_mimetype(const format::ZipBundle &archive) {
  auto bytes = read_named(archive, "mimetype", kMimetypeLimit);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  std::string_view text(reinterpret_cast<const char *>(bytes->data()), bytes->size());
  constexpr std::string_view space = " \t\n\f\r";
  const auto first = text.find_first_not_of(space);
  // Blank text is handled apart because `substr` throws when its start is past the end.
  text = first == std::string_view::npos
             ? std::string_view()
             : text.substr(first, text.find_last_not_of(space) - first + 1);
  if (text != kMimetype)
    return std::unexpected(error("the archive's mimetype is not image/openraster"));
  return {};
}

// "stack.xml" parsed; a document type declaration is refused, so no entity is ever defined.
std::expected<void, IoError> parse_stack(const format::EntryBytes &bytes, pugi::xml_document &xml) {
  const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  if (!base::is_valid_utf8(text))
    return std::unexpected(error("stack.xml is not UTF-8"));
  // `parse_default` leaves document type nodes out of the tree, so without `parse_doctype` the
  // loop below would find nothing to refuse.
  const pugi::xml_parse_result parsed = xml.load_buffer(
      bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!parsed)
    return std::unexpected(error(fmt::format("stack.xml: {}", parsed.description())));
  for (const pugi::xml_node &node : xml.children())
    if (node.type() == pugi::node_doctype)
      return std::unexpected(error("stack.xml: document type declarations are not allowed"));
  return {};
}

// The deepest kind of sample found decides for the whole document: one U16 image among U8 ones
// gives U16, and one float image, F16 or F32, gives F32. Without images it is U8.
color::SampleFormat chosen_depth(const std::vector<codecs::FlatImage> &images, ImportNotes &notes) {
  const auto has = [&](auto test) { return std::any_of(images.begin(), images.end(), test); };
  if (has([](const codecs::FlatImage &image) {
        return image.sample_type == codecs::SampleType::F16 ||
               image.sample_type == codecs::SampleType::F32;
      })) {
    push_unique_warning(notes.notes, "float layer images open as a 32-bit float document");
    return color::SampleFormat::F32;
  }
  if (has([](const codecs::FlatImage &image) {
        return image.sample_type == codecs::SampleType::U16;
      }))
    return color::SampleFormat::U16;
  return color::SampleFormat::U8;
}

// Only `xres` reaches the document; `yres` is read to be compared and, like `xres`, fails the open
// when it is not a number.
std::expected<void, IoError> read_resolution(const pugi::xml_node &image, doc::Document &document,
                                             ImportNotes &notes) {
  auto x = ora_number_attribute(image, "xres", 72.0);
  if (!x)
    return std::unexpected(std::move(x.error()));
  auto y = ora_number_attribute(image, "yres", 72.0);
  if (!y)
    return std::unexpected(std::move(y.error()));
  // An `xres` out of range leaves the new document's own resolution in place, without a note.
  if (!(*x > 0 && *x < kMaxResolution))
    return {};
  document.resolution_dpi = static_cast<float>(*x);
  if (std::abs(*x - *y) >= 0.01)
    push_unique_warning(notes.notes,
                        fmt::format("the vertical resolution ({:.2f} ppi) differs from the "
                                    "horizontal ({:.2f} ppi); the document keeps {:.2f} ppi for "
                                    "both",
                                    *y, *x, *x));
  return {};
}

// Reported once every layer image is read, before the layers are built.
constexpr float kLayerImagesRead = 0.8F;

struct Canvas {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::expected<Canvas, IoError> read_canvas(const pugi::xml_node &image) {
  auto width = ora_pixel_dimension(image, "w");
  if (!width)
    return std::unexpected(std::move(width.error()));
  auto height = ora_pixel_dimension(image, "h");
  if (!height)
    return std::unexpected(std::move(height.error()));
  // Widened to 64 bits before multiplying: two sides of 300000 give 90000000000, past 32 bits.
  if (std::uint64_t{*width} * *height > kMaxCanvasPixels)
    return std::unexpected(error("the canvas exceeds the 1 GiB pixel limit"));
  return Canvas{*width, *height};
}

// The search goes depth first through all descendants, so a stack need not be a direct child of
// the image.
pugi::xml_node first_stack(const pugi::xml_node &image) {
  return image.find_node([](const pugi::xml_node &node) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), "stack") == 0;
  });
}

} // namespace

std::expected<OpenResult, IoError> read_openraster(const std::string &name,
                                                   std::span<const std::uint8_t> bytes,
                                                   const base::CancelCheck &cancel,
                                                   const base::ProgressSink &progress) {
  auto archive = format::zip_bundle_reader(bytes);
  if (!archive)
    return std::unexpected(error(archive_message(archive.error())));
  if (auto mimetype = check_mimetype(*archive); !mimetype)
    return std::unexpected(std::move(mimetype.error()));
  auto stack_bytes = read_named(*archive, "stack.xml", kStackLimit);
  if (!stack_bytes)
    return std::unexpected(std::move(stack_bytes.error()));
  pugi::xml_document xml;
  if (auto parsed = parse_stack(*stack_bytes, xml); !parsed)
    return std::unexpected(std::move(parsed.error()));

  const pugi::xml_node image = xml.document_element();
  if (std::strcmp(image.name(), "image") != 0)
    return std::unexpected(error("stack.xml has no <image> root"));
  auto canvas = read_canvas(image);
  if (!canvas)
    return std::unexpected(std::move(canvas.error()));
  const pugi::xml_node stack = first_stack(image);
  if (!stack)
    return std::unexpected(error("stack.xml has no <image> root"));

  OraReadContext context{*archive, cancel, false, 0, std::uint64_t{1} << 30, {}, {}};
  context.since_0_0_6 = ora_version_since_0_0_6(image.attribute("version").value());
  auto records = read_ora_stack(context, stack, 1);
  if (!records)
    return std::unexpected(std::move(records.error()));
  base::report(progress, kLayerImagesRead);

  const color::SampleFormat depth = chosen_depth(context.images, context.notes);
  doc::Document document =
      doc::new_document(name, canvas->width, canvas->height, color::ColorMode::Rgb, depth);
  auto layers = build_ora_layers(std::move(*records), context.images,
                                 {color::ColorMode::Rgb, depth, true}, cancel);
  if (!layers)
    return std::unexpected(std::move(layers.error()));
  document.layers = std::move(*layers);
  if (auto resolution = read_resolution(image, document, context.notes); !resolution)
    return std::unexpected(std::move(resolution.error()));
  // An empty stack still opens, as a document without layers and with a note.
  if (document.layers.empty())
    push_unique_warning(context.notes.notes, "the OpenRaster file has no layers");
  return OpenResult{std::move(document), finish_import_notes(context.notes)};
}

// Reads the ZIP local header at the start: the first entry must be `mimetype`, stored, and its
// data must begin with the expected text. `check_mimetype` differs in that it looks the entry up
// by name in the opened archive and trims blanks around its text.
bool looks_like_openraster(std::span<const std::uint8_t> bytes) noexcept {
  constexpr std::size_t kHeader = 30;
  constexpr std::string_view kName = "mimetype";
  if (bytes.size() < kHeader + kName.size() || bytes[0] != 'P' || bytes[1] != 'K' ||
      bytes[2] != 3 || bytes[3] != 4)
    return false;
  // ZIP numbers are little-endian; the lambda checks no range, so the size test above has to come
  // first.
  const auto u16 = [&](std::size_t at) {
    return unsigned(bytes[at]) | unsigned(bytes[at + 1]) << 8;
  };
  // Offset 8 is the compression method, 0 meaning stored, and offset 26 the name's length;
  // compressed text could not be compared directly.
  if (u16(8) != 0 || u16(26) != kName.size())
    return false;
  // The text follows the name and the extra field, whose length is at offset 28. With no extra
  // field it starts at 30 + 8 = 38, and the file needs at least 38 + 16 = 54 bytes.
  const std::size_t data = kHeader + kName.size() + u16(28);
  if (std::memcmp(bytes.data() + kHeader, kName.data(), kName.size()) != 0 ||
      bytes.size() < data + kMimetype.size())
    return false;
  return std::memcmp(bytes.data() + data, kMimetype.data(), kMimetype.size()) == 0;
}

} // namespace io
