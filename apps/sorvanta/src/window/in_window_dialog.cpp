/*
 * Offers a file dialog drawn with ImGui inside the editor's window. in_window_facility returns a
 * function that queues a request, and draw_in_window_dialog draws the dialog at the front of the
 * queue once per call until OK or Cancel answers it through its callback. Only the queue is
 * guarded by the lock; a dialog being drawn is taken out of it first. The folder is read again
 * each time the dialog is drawn, so the list follows changes on disk.
 */
#include "app/in_window_dialog.hpp"

#include "base/ascii.hpp"
#include "editor_ui/fonts.hpp"
#include "editor_ui/translate.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace app {

namespace fs = std::filesystem;

namespace {

struct Listing {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

// Uses the error-code forms, so a folder that cannot be read gives an empty or shortened list
// instead of an exception. An entry whose kind cannot be told counts as a file, and a folder
// dialog lists no files. dialog.filter must be a valid index whenever there are filters.
Listing list_folder(const ShownDialog &dialog) {
  Listing out;
  std::error_code ec;
  for (fs::directory_iterator it(dialog.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (it->is_directory(kind))
      out.folders.push_back(name);
    else if (dialog.description.operation != DialogOperation::Folder &&
             (dialog.description.filters.empty() ||
              filter_shows(dialog.description.filters[dialog.filter], name)))
      out.files.push_back(name);
  }
  // Plain byte order: "Zoo" comes before "apple".
  std::sort(out.folders.begin(), out.folders.end());
  std::sort(out.files.begin(), out.files.end());
  return out;
}

// The choice that OK reports, or none while nothing is chosen.
DialogChoice chosen(const ShownDialog &dialog) {
  const fs::path folder(dialog.folder);
  if (dialog.description.operation == DialogOperation::Folder)
    return std::vector<std::string>{(dialog.name.empty() ? folder : folder / dialog.name).string()};
  if (dialog.description.operation == DialogOperation::OpenMany && !dialog.picked.empty()) {
    std::vector<std::string> paths;
    for (const auto &name : dialog.picked)
      paths.push_back((folder / name).string());
    return paths;
  }
  if (dialog.name.empty())
    return std::nullopt;
  return std::vector<std::string>{(folder / dialog.name).string()};
}

void draw_entries(ShownDialog &dialog) {
  // The list is taken once before drawing, so a click that changes the folder does not disturb the
  // loops; the new folder's entries appear on the next frame.
  const Listing listing = list_folder(dialog);
  ImGui::BeginChild("entries", ImVec2(0, -ImGui::GetFrameHeightWithSpacing() * 2), true);
  if (ImGui::Selectable(".."))
    dialog.folder = fs::path(dialog.folder).parent_path().string();
  for (const auto &name : listing.folders) {
    ui::note_shown_text(name);
    if (ImGui::Selectable((name + "/").c_str())) {
      dialog.folder = (fs::path(dialog.folder) / name).string();
      // In a folder dialog a name left here would be joined to the new path, so OK would report a
      // subfolder instead of the folder just entered.
      dialog.name.clear();
    }
  }
  for (const auto &name : listing.files) {
    ui::note_shown_text(name);
    const bool selected = dialog.picked.contains(name) || dialog.name == name;
    if (ImGui::Selectable(name.c_str(), selected)) {
      dialog.name = name;
      // Toggles the pick: erase returns 0 when the name was not picked, and only then is it
      // inserted.
      if (dialog.description.operation == DialogOperation::OpenMany && !dialog.picked.erase(name))
        dialog.picked.insert(name);
    }
  }
  ImGui::EndChild();
}

// A translated label with an identifier that stays the same in every language.
std::string label(std::string_view text, std::string_view id) {
  return std::string(ui::tr(text)) + "###" + std::string(id);
}

void draw_filter_choice(ShownDialog &dialog) {
  if (dialog.description.filters.empty())
    return;
  const auto &current = dialog.description.filters[dialog.filter];
  if (!ImGui::BeginCombo(label("Type", "type").c_str(), current.name.c_str()))
    return;
  for (std::size_t i = 0; i < dialog.description.filters.size(); ++i)
    if (ImGui::Selectable(dialog.description.filters[i].name.c_str(), i == dialog.filter))
      dialog.filter = i;
  ImGui::EndCombo();
}

// True when the dialog closed.
bool draw_dialog(ShownDialog &dialog) {
  ImGui::SetNextWindowSize(ImVec2(640, 420), ImGuiCond_FirstUseEver);
  ImGui::Begin(label("Choose a file", "choose-file").c_str(), nullptr, ImGuiWindowFlags_NoCollapse);
  ui::note_shown_text(dialog.folder);
  ImGui::TextUnformatted(dialog.folder.c_str());
  draw_entries(dialog);
  char name[1024] = {};
  // At most 1023 bytes are copied into the zeroed buffer, so it stays terminated. dialog.name is
  // written back only after an edit, so a longer name is not cut merely by being shown.
  std::strncpy(name, dialog.name.c_str(), sizeof name - 1);
  if (ImGui::InputText(label("Name", "name").c_str(), name, sizeof name))
    dialog.name = name;
  draw_filter_choice(dialog);
  bool closed = false;
  // Worked out after the entries and the name field, so OK reports what was changed in this same
  // frame.
  const DialogChoice choice = chosen(dialog);
  ImGui::BeginDisabled(!choice.has_value());
  if (ImGui::Button(label("OK", "ok").c_str())) {
    dialog.done(choice);
    closed = true;
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button(label("Cancel", "cancel").c_str())) {
    dialog.done(std::nullopt);
    closed = true;
  }
  ImGui::End();
  return closed;
}

} // namespace

// Compares the part after the last dot without regard to ASCII case: "photo.JPG" matches "jpg",
// and "a.tar.gz" matches "gz" but not "tar.gz". A name without a dot passes only a filter that
// lists no extensions.
bool filter_shows(const DialogFilter &filter, const std::string &name) {
  if (filter.extensions.empty())
    return true;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos)
    return false;
  const std::string extension = base::ascii_lowered(name.substr(dot + 1));
  return std::any_of(filter.extensions.begin(), filter.extensions.end(),
                     [&](const std::string &e) { return base::ascii_lowered(e) == extension; });
}

ShownDialog show_dialog(DialogDescription description, std::function<void(DialogChoice)> done) {
  ShownDialog dialog;
  std::error_code ec;
  dialog.folder = description.starting_folder.value_or(fs::current_path(ec).string());
  dialog.name = description.default_name.value_or("");
  // Moved only after the starting folder and default name were read from it.
  dialog.description = std::move(description);
  dialog.done = std::move(done);
  return dialog;
}

// The returned function shares ownership of the queue, so it may outlive the caller's pointer. It
// returns at once; the answer comes later through done.
DialogFacility in_window_facility(std::shared_ptr<InWindowDialogs> dialogs) {
  return [dialogs](DialogDescription description, std::function<void(DialogChoice)> done) {
    std::lock_guard guard(dialogs->lock);
    dialogs->queue.push_back(show_dialog(std::move(description), std::move(done)));
  };
}

void draw_in_window_dialog(InWindowDialogs &dialogs) {
  std::unique_lock guard(dialogs.lock);
  if (dialogs.queue.empty())
    return;
  ShownDialog dialog = std::move(dialogs.queue.front());
  dialogs.queue.pop_front();
  // Drawing runs unlocked because done may ask for another dialog, which takes the same lock. A
  // dialog that stays open goes back to the front, ahead of requests queued meanwhile.
  guard.unlock();
  if (draw_dialog(dialog))
    return;
  guard.lock();
  dialogs.queue.push_front(std::move(dialog));
}

} // namespace app
