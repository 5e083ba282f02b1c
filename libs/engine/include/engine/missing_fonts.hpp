#pragma once
// The font families a document's type layers name that this machine has no font for. A run
// misses its font when its family is not empty and the shared font library does not know that
// family by name; the families come in the order they are first met (layers depth first,
// hidden and locked ones included, runs in text order), each once, compared byte for byte.
// Asking waits for the font library when a type layer names a family at all, and holds its lock
// for the whole walk; a document without such a layer never touches the library.

#include "doc/document.hpp"

#include <string>
#include <vector>

namespace engine {

[[nodiscard]] std::vector<std::string> missing_fonts_of_document(const doc::Document &document);

// One text per family, in the same order: "font '{}' is not installed; text may render using a
// fallback face".
[[nodiscard]] std::vector<std::string>
missing_font_warnings(const std::vector<std::string> &families);

} // namespace engine
