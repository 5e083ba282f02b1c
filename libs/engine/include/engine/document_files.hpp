#pragma once
// What saving and opening decide from a file's path: the name a template opens under, whether a
// format keeps the layers, and the bookkeeping of a document saved to (or opened from) a path.

#include "engine/document_entry.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Engine;

// For a path whose lower-cased extension is psdt (a template), the first "Untitled-N" (N = 1,
// 2, ...) that no open document bears, so a template always opens as a new, unsaved document;
// none for any other path.
std::optional<std::string> template_document_name(const Engine &engine, std::string_view path);

// True for the formats that hold the whole layered document: the native bundle, PSD and PSB
// (`format` lower-cased, as "psd").
bool is_layered_format(std::string_view format) noexcept;

// The same test on the lower-cased extension of the path's last component.
bool is_layered_format_path(const doc::Document &document, std::string_view path);

// After a save to (or an open from) `path`: a document whose name differs from the path's last
// component (split at '/' and '\') gets that name, in a state of its own; the path becomes the
// entry's file and the current history position the saved one.
void set_document_file(DocumentEntry &entry, std::string_view path);

} // namespace engine
