#pragma once
// The services record through which the window reaches what lies outside it: files, the
// preferences file, the single-instance queue and the pointer. An empty member is a service
// that is not available. Every service runs on the thread that calls it and answers a value or
// an error text that the window shows.

#include "app/file_dialog.hpp"
#include "app/file_services.hpp"
#include "app/recovery_state.hpp"
#include "app/screen_color.hpp"
#include "app/system_services.hpp"
#include "doc/document.hpp"
#include "engine/preset_store.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

struct OpenedFile {
  doc::Document document;
  std::vector<std::string> warnings;
};

// One autosave that can be recovered, with the action that opens it (run once).
struct RecoverableAutosave {
  std::string key;
  std::string document_name;
  std::optional<std::string> original_path;
  std::function<std::expected<doc::Document, std::string>()> open;
};

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
};

// The automation services come first, present only with a control server's automation roots.
struct AppServices : AutomationServices {
  // The brush-preset loader's one result, taken by the frame loop; absent once received.
  std::optional<engine::Receiver<engine::LoadedPresets>> preset_results;
  // Starts a screen pick; present only when the window is a native window of the platform.
  std::function<ScreenPickerHandle()> screen_color_picker;
  std::function<std::expected<OpenedFile, std::string>(const std::string &path,
                                                       std::span<const std::uint8_t> bytes)>
      open_file;
  std::function<std::expected<EncodedDocument, std::string>(
      const doc::Document &document, const std::string &path, const SaveSettings &settings)>
      encode_file;
  std::function<std::expected<std::vector<std::string>, std::string>(
      const doc::Document &document, const std::string &path, const SaveSettings &settings,
      const SaveJob &job)>
      save_file;
  std::function<std::optional<std::string>(const std::string &path,
                                           std::span<const std::uint8_t> bytes)>
      write_file;
  std::function<std::optional<FileStamp>(const std::string &path)> file_stamp;
  std::function<std::expected<std::vector<std::uint8_t>, std::string>(
      std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba)>
      encode_png;
  std::function<void(FileDialogRequest, FileDialogReply)> file_dialogs;
  std::function<std::optional<std::string>(const std::string &target)> open_with_system;
  std::function<void()> beep;
  std::function<std::optional<std::string>(std::uint32_t width, std::uint32_t height,
                                           std::span<const std::uint8_t> rgba)>
      clipboard_set_image;
  std::function<std::optional<ClipboardImage>()> clipboard_get_image;
  std::function<bool()> clipboard_unavailable;
  std::function<std::optional<std::string>()> read_preferences;
  std::function<std::optional<std::string>(std::span<const std::uint8_t> bytes)> write_preferences;
  // Keeps the text of a preferences.json that cannot be read beside it, before it is replaced.
  std::function<std::optional<std::string>(std::string_view text)> set_aside_preferences;
  std::function<std::optional<std::pair<std::string, std::string>>()> find_foreign_shortcuts;
  std::function<std::optional<std::string>(const std::string &path,
                                           std::span<const std::uint8_t> bytes)>
      append_to_file;
  std::optional<std::filesystem::path> recovery_folder;
  std::function<std::vector<RecoverableAutosave>()> list_recoverable;
  std::function<std::optional<std::string>(std::shared_ptr<const doc::Document> document,
                                           std::uint64_t revision)>
      autosave_document;
  std::function<std::vector<AutosaveReport>()> autosave_reports;
  std::function<void(std::uint64_t document_id)> forget_autosave;
  std::function<void(std::uint64_t document_id, std::string path)> set_autosave_path;
  std::function<void(std::uint64_t document_id, std::string key)> adopt_recovered_autosave;
  std::function<std::vector<std::vector<std::string>>()> pending_opens;
  std::function<std::optional<std::pair<float, float>>()> pointer_position;
  std::function<bool()> caps_lock_on;
  // Keeps the window free of the system frame and fits it while maximised; run by the frame loop
  // before each frame's input is handled. Present only when the editor draws its own title bar
  // and its window is a top-level window of the desktop (window_placement.hpp).
  std::function<void()> window_frame;
};

// The record with every always-present service; the window creation adds the hooks.
[[nodiscard]] AppServices
build_services(std::optional<std::filesystem::path> recovery_folder,
               std::shared_ptr<const automation::AutomationRoots> automation_roots);

} // namespace app
