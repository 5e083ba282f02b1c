/*
 * Picks the writer for a save from the path's lowercased extension and returns its output.
 * Import-only and unavailable formats are refused with a message, formats with their own writers
 * come next, and whatever remains is looked up among the image codecs. Cancellation is checked
 * before and after the chosen writer runs.
 */
#include "io/save_document.hpp"

#include "io/flat_save.hpp"
#include "io/openraster_write.hpp"
#include "save_document_routes.hpp"

#include "base/ascii.hpp"

#include <array>

namespace io {
namespace {

// Lower case and without the dot, as save_extension returns them, because the comparison is exact.
constexpr std::array<std::string_view, 4> kAffinityExtensions = {"af", "afpub", "afphoto",
                                                                 "afdesign"};
constexpr std::string_view kAffinityRefusal =
    "Affinity export is not implemented; save a new PSD, PNG or .velmar copy";
constexpr std::string_view kPdnRefusal =
    "PDN is import-only; save as .velmar to preserve all layers and blend modes";
constexpr std::string_view kKritaRefusal = "Krita files are import-only; save as .ora to open the "
                                           "layers in Krita, or .velmar to keep everything";
constexpr std::string_view kPdfMissing = "PDF export is not part of this build yet";

std::unexpected<IoError> refuse(std::string_view text) {
  return std::unexpected(IoError::unsupported(std::string(text)));
}

bool is_affinity(std::string_view extension) {
  for (std::string_view known : kAffinityExtensions)
    if (extension == known)
      return true;
  return false;
}

std::expected<SaveOutput, IoError>
save_codec_format(const doc::Document &document, std::string_view path, std::string_view extension,
                  const SaveOptions &options, const ProgressToken &progress) {
  const std::uint8_t code = codecs::format_from_path(extension);
  // An unknown code must be turned away before the cast below, which would otherwise make an
  // invalid format value.
  if (extension.empty() || code == codecs::kUnknownFormat)
    return std::unexpected(IoError{IoError::Kind::UnknownFormat, std::string(path)});
  const auto format = static_cast<codecs::ImageFormat>(code);
  // TIFF has its own writer; the other codec formats share the flat one.
  if (format == codecs::ImageFormat::Tiff)
    return save_tiff(document, options, progress);
  return save_flat(document, format, options, progress);
}

std::expected<SaveOutput, IoError> run_route(const doc::Document &document, std::string_view path,
                                             const SaveOptions &options,
                                             const ProgressToken &progress) {
  // The tests below compare against lowercase names, so this has to be the lowered extension and
  // not the raw end of the path.
  const std::string extension = save_extension(path);
  if (is_affinity(extension))
    return refuse(kAffinityRefusal);
  if (extension == "pdn")
    return refuse(kPdnRefusal);
  if (extension == "kra" || extension == "krz")
    return refuse(kKritaRefusal);
  if (extension == "ora")
    return write_openraster(document, progress.cancel);
  if (extension == "pdf")
    return refuse(kPdfMissing);
  if (extension == "psd" || extension == "psb")
    return save_psd(document, extension, options, progress);
  if (extension == "velmar")
    return save_native_bundle(document, path, progress);
  return save_codec_format(document, path, extension, options, progress);
}

} // namespace

std::string save_extension(std::string_view path) {
  // Cutting at separators as well as dots keeps a dot in a folder name from counting: "a.b/Photo"
  // gives "photo", and "a/Photo.PNG" gives "png". A path with no separator or dot is returned
  // whole, and one ending in a dot gives an empty string.
  const auto cut = path.find_last_of("./\\");
  return base::ascii_lowered(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Codec errors, and unsupported errors for a path that names a codec format, show their bare text.
// Others use the error's full display form.
std::string save_error_text(const IoError &error, std::string_view path) {
  const bool flat = error.kind == IoError::Kind::Codec ||
                    (error.kind == IoError::Kind::Unsupported &&
                     codecs::format_from_path(save_extension(path)) != codecs::kUnknownFormat);
  return flat ? error.text : error.display();
}

std::expected<SaveOutput, IoError> save_document(const doc::Document &document,
                                                 std::string_view path, const SaveOptions &options,
                                                 const ProgressToken &progress) {
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());
  auto saved = run_route(document, path, options, progress);
  if (!saved)
    return saved;
  // A cancel that arrives while the writer runs discards the finished output, so the caller gets a
  // cancelled error and full progress is never reported.
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());
  progress.report(1.0F);
  return saved;
}

} // namespace io
