#pragma once
// What every open of a file into a document gives: the document, the import notes in the order
// they are to be shown, and two flags. `import_only` marks a document read from another editor's
// own format, which is never written back; `preview_only` a document that holds only the file's
// embedded preview or merged image, none of its layers.

#include "doc/document.hpp"

#include <string>
#include <vector>

namespace io {

struct OpenResult {
  doc::Document document;
  std::vector<std::string> notes;
  bool import_only = false;
  bool preview_only = false;
};

} // namespace io
