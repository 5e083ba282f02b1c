/*
 * Fills an AppServices table with callables for files, images, preferences, the clipboard and
 * crash recovery, so callers reach them through one object. Helpers turn lower-level errors into
 * plain text; those that write return an empty optional on success. Stateful groups share one
 * object: the three clipboard entries a ClipboardState, the autosave entries a RecoveryState.
 * build_services also sweeps the recovery folder, when given one, before the table can be used to
 * list it or autosave there.
 */
#include "app/app_services.hpp"

#include "app/app_dirs.hpp"
#include "app/foreign_shortcuts.hpp"
#include "app/text.hpp"
#include "automation/headless_session.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"
#include "format/atomic_write.hpp"
#include "format/open_bundle.hpp"
#include "format/recovery_records.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace app {

namespace fs = std::filesystem;

namespace {

// Also handed to save_document as its writer, so document saves and write_file take the same
// route.
std::optional<std::string> write_atomically(const std::string &path,
                                            std::span<const std::uint8_t> bytes) {
  if (auto written = format::atomic_write_file(path, bytes); !written)
    return written.error().display();
  return std::nullopt;
}

std::optional<std::string> append_bytes(const std::string &path,
                                        std::span<const std::uint8_t> bytes) {
  // O_APPEND puts each write at the file's current end, even if another process has added to it.
  // 0644 matters only when the file is created, and the umask narrows it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return fmt::format("{}: {}", path, std::strerror(errno));
  std::size_t done = 0;
  // write may accept only part: after 300 of 1,000 bytes, the next pass offers the remaining 700.
  // An interrupted call is repeated from the same place. On failure, bytes already appended stay
  // in the file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // Saved first, because close can overwrite errno.
      const int error = errno;
      ::close(fd);
      return fmt::format("{}: {}", path, std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return std::nullopt;
}

std::optional<FileStamp> stamp_of(const std::string &path) {
  struct stat info {};
  // A missing file and an unreachable one both give no stamp. Symbolic links are followed.
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  // Seconds and nanoseconds form one count: 5 s and 7 ns give 5,000,000,007. With the size beside
  // it, a change of length shows even if the time stays equal.
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                       info.st_mtim.tv_nsec};
}

std::expected<std::vector<std::uint8_t>, std::string>
encode_rgba_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  auto image = codecs::new_flat_image(width, height, codecs::ChannelLayout::Rgba,
                                      {codecs::SampleType::U8, {rgba.begin(), rgba.end()}});
  if (!image)
    return std::unexpected(image.error().display());
  auto png = codecs::save_image(*image, codecs::ImageFormat::Png, {});
  if (!png)
    return std::unexpected(png.error().display());
  return std::move(*png);
}

// A missing folder, a file that can't be opened and text that isn't UTF-8 give the same empty
// result, so callers can't tell them apart.
std::optional<std::string> read_preferences_text() {
  const auto path = preferences_path();
  if (!path)
    return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (in.bad() || !is_utf8(text))
    return std::nullopt;
  return text;
}

std::optional<std::string> write_preferences_bytes(std::span<const std::uint8_t> bytes) {
  const auto path = preferences_path();
  if (!path)
    return "no config directory";
  return write_atomically(path->string(), bytes);
}

// Writes the given text, not the file on disk, beside the preferences: a path "p.json" would yield
// "p.json.unreadable". The name is fixed, so each call targets the same file.
std::optional<std::string> set_aside_preferences_text(std::string_view text) {
  const auto path = preferences_path();
  if (!path)
    return "no config directory";
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
  return write_atomically(path->string() + ".unreadable", {bytes, text.size()});
}

} // namespace

AppServices build_services(std::optional<fs::path> recovery_folder,
                           std::shared_ptr<const automation::AutomationRoots> automation_roots) {
  AppServices services;
  services.encode_file = [](const doc::Document &document, const std::string &path,
                            const SaveSettings &settings) {
    return guarded<EncodedDocument>("Export",
                                    [&] { return encode_document(document, path, settings); });
  };
  services.save_file = [](const doc::Document &document, const std::string &path,
                          const SaveSettings &settings, const SaveJob &job) {
    return guarded<std::vector<std::string>>(
        "Save", [&] { return save_document(document, path, settings, job, write_atomically); });
  };
  // Assigns only the AutomationServices base part, leaving the other members alone. Without roots,
  // that part stays as constructed.
  if (automation_roots)
    static_cast<AutomationServices &>(services) = automation_services(std::move(automation_roots));
  services.open_file = [](const std::string &path, std::span<const std::uint8_t> bytes) {
    return guarded<OpenedFile>("Open", [&]() -> std::expected<OpenedFile, std::string> {
      // Only the last path component is passed on, "b.png" for "/a/b.png"; the contents come from
      // bytes.
      auto opened = automation::open_bytes(fs::path(path).filename().string(), bytes);
      if (!opened)
        return std::unexpected(opened.error().display());
      return OpenedFile{std::move(opened->document), std::move(opened->warnings)};
    });
  };
  services.write_file = write_atomically;
  services.file_stamp = stamp_of;
  services.encode_png = encode_rgba_png;
  services.read_preferences = read_preferences_text;
  services.write_preferences = write_preferences_bytes;
  services.set_aside_preferences = set_aside_preferences_text;
  services.find_foreign_shortcuts = [] { return import_foreign_shortcuts(); };
  services.append_to_file = append_bytes;
  services.open_with_system = open_with_system;
  services.beep = system_beep;
  // Copying a std::function copies its captures, so the shared pointer keeps all copies on one
  // ClipboardState, alive as long as one of them remains.
  auto clipboard = std::make_shared<ClipboardState>();
  services.clipboard_set_image = [clipboard](std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba) {
    return clipboard->set_image(width, height, rgba);
  };
  services.clipboard_get_image = [clipboard] { return clipboard->get_image(); };
  services.clipboard_unavailable = [clipboard] { return clipboard->unavailable(); };
  if (recovery_folder)
    format::sweep_recovery_folder(*recovery_folder, {86'400, 0});
  // Holds its own copy of the folder and lists it anew on each call.
  services.list_recoverable = [folder = recovery_folder] {
    std::vector<RecoverableAutosave> out;
    if (!folder)
      return out;
    for (auto &entry : format::list_recoveries(*folder)) {
      // open_bundle runs only when the caller invokes this closure. It copies the bundle path
      // because entry ends with the loop pass.
      auto open = [bundle = entry.bundle]() -> std::expected<doc::Document, std::string> {
        auto document = format::open_bundle(bundle);
        if (!document)
          return std::unexpected(document.error().display());
        return std::move(*document);
      };
      out.push_back({entry.info.key, entry.info.document_name, entry.info.original_path, open});
    }
    return out;
  };
  auto recovery = std::make_shared<RecoveryState>(recovery_folder);
  services.autosave_document = [recovery](std::shared_ptr<const doc::Document> document,
                                          std::uint64_t revision) {
    return recovery->autosave_document(std::move(document), revision);
  };
  services.autosave_reports = [recovery] { return recovery->reports(); };
  services.forget_autosave = [recovery](std::uint64_t id) { recovery->forget(id); };
  services.set_autosave_path = [recovery](std::uint64_t id, std::string path) {
    recovery->set_path(id, std::move(path));
  };
  services.adopt_recovered_autosave = [recovery](std::uint64_t id, std::string key) {
    recovery->adopt(id, std::move(key));
  };
  // Moved last, once the sweep, the listing closure and RecoveryState have used or copied it.
  services.recovery_folder = std::move(recovery_folder);
  return services;
}

} // namespace app
