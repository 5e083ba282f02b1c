#pragma once
// The notes an import or the OpenRaster writer gathers: plain texts kept once each, and texts
// about layers grouped by message, each layer named once per message. `finish_import_notes`
// renders them for the user: the plain texts in order, then one text per group, the message
// followed by up to five quoted layer names and " and N more" for the rest.

#include <string>
#include <string_view>
#include <vector>

namespace io {

struct LayerNoteGroup {
  std::string message;
  std::vector<std::string> layers;
};

struct ImportNotes {
  std::vector<std::string> notes;
  std::vector<LayerNoteGroup> layer_notes;
};

void push_unique_warning(std::vector<std::string> &notes, std::string_view text);
void note_for_layer(ImportNotes &notes, std::string_view layer_name, std::string_view message);
[[nodiscard]] std::vector<std::string> finish_import_notes(const ImportNotes &notes);

} // namespace io
