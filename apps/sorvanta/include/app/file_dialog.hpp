#pragma once
// The file dialog service behind the `file_dialogs` slot: it turns the window's request into a
// dialog description (filters, starting folder, default file name), hands it to the dialog
// facility and waits for the answer on a thread of its own ("file dialog"), so the frame loop
// never blocks. This platform has no native dialog here, so the facility is a small dialog
// drawn inside the editor's window (in_window_dialog.hpp).

#include "engine/channel.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace app {

struct OpenRequest {
  std::optional<std::string> directory;
  std::optional<std::vector<std::string>> extensions;
  bool multiple = false;
};
struct FolderRequest {
  std::optional<std::string> directory;
};
struct SaveRequest {
  std::string path;
};
using FileDialogRequest = std::variant<OpenRequest, FolderRequest, SaveRequest>;

struct Cancelled {
  friend bool operator==(const Cancelled &, const Cancelled &) = default;
};
struct Paths {
  std::vector<std::string> paths;
  friend bool operator==(const Paths &, const Paths &) = default;
};
struct SavePath {
  std::string path;
  friend bool operator==(const SavePath &, const SavePath &) = default;
};
struct Folder {
  std::string path;
  friend bool operator==(const Folder &, const Folder &) = default;
};
using FileDialogAnswer = std::variant<Cancelled, Paths, SavePath, Folder>;

// The window's reply object: its answer channel and a wake-up of its frame loop.
struct FileDialogReply {
  engine::Sender<FileDialogAnswer> answers;
  std::function<void()> repaint;
};
// Queues the answer (dropped when the window is gone) and wakes the frame loop.
void send_file_dialog_answer(FileDialogReply reply, FileDialogAnswer answer);

enum class DialogOperation { OpenOne, OpenMany, Save, Folder };

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
  friend bool operator==(const DialogFilter &, const DialogFilter &) = default;
};

struct DialogDescription {
  DialogOperation operation = DialogOperation::OpenOne;
  std::vector<DialogFilter> filters;
  std::optional<std::string> starting_folder;
  std::optional<std::string> default_name;
};

[[nodiscard]] DialogDescription describe_dialog(const FileDialogRequest &request);

// What a facility reports when its dialog closes: nothing, or the chosen paths.
using DialogChoice = std::optional<std::vector<std::string>>;
// Shows the dialog and calls the completion once, from any thread.
using DialogFacility =
    std::function<void(DialogDescription, std::function<void(DialogChoice)> completion)>;

// The service: builds the description, starts the facility's dialog and answers from the
// "file dialog" thread once it closes.
void file_dialog_service(const DialogFacility &facility, FileDialogRequest request,
                         FileDialogReply reply);

} // namespace app
