#pragma once
// What saving and opening decide from a file's path: the name a template opens under, whether a
// format keeps the layers, and the bookkeeping of a document saved to (or opened from) a path.

#include "engine/document_entry.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Engine;

// The lower-cased text after the last '.' of the path's last component; empty when it has none
// or when its only '.' starts the name (".psd" is a hidden file, not a PSD).
std::string file_extension_lower(std::string_view path);

// For a path whose lower-cased extension is psdt (a template), the first "Untitled-N" (N = 1,
// 2, ...) that no open document bears, so a template always opens as a new, unsaved document;
// none for any other path.
std::optional<std::string> template_document_name(const Engine &engine, std::string_view path);

// True for the formats that hold any layered document whole: the native bundle, PSD and PSB
// (`format` lower-cased, as "psd").
bool is_layered_format(std::string_view format) noexcept;

// The same for this document, and also true for "ora" when the OpenRaster writer would lose
// nothing of it.
bool is_layered_format(const doc::Document &document, std::string_view format);

// The document test on the lower-cased extension of the path's last component.
bool is_layered_format_path(const doc::Document &document, std::string_view path);

// After a save to (or an open from) `path`: a document whose name differs from the path's last
// component (split at '/' and '\') gets that name, in a state of its own; the path becomes the
// entry's file and the current history position the saved one.
void set_document_file(DocumentEntry &entry, std::string_view path);

} // namespace engine
