#pragma once
// The dialog facility of this platform: file dialogs drawn inside the editor's window. The file
// dialog service queues a description here from the main thread; the frame loop draws the first
// queued dialog (a folder listing filtered by the chosen filter, a name field, OK and Cancel)
// and completes it when the user closes it.

#include "app/file_dialog.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace app {

struct ShownDialog {
  DialogDescription description;
  std::function<void(DialogChoice)> done;
  std::string folder;
  std::string name;
  std::size_t filter = 0;
  std::set<std::string> picked; // several files
};

struct InWindowDialogs {
  std::mutex lock;
  std::deque<ShownDialog> queue;
};

[[nodiscard]] DialogFacility in_window_facility(std::shared_ptr<InWindowDialogs> dialogs);

// The starting state of a queued dialog: the starting folder (else the working folder) and the
// default name.
[[nodiscard]] ShownDialog show_dialog(DialogDescription description,
                                      std::function<void(DialogChoice)> done);

// True when `name` has one of the filter's extensions (compared without case); a filter
// without extensions shows every file.
[[nodiscard]] bool filter_shows(const DialogFilter &filter, const std::string &name);

// Draws the first queued dialog, if any (main thread, inside an ImGui frame).
void draw_in_window_dialog(InWindowDialogs &dialogs);

} // namespace app
