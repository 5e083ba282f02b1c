#pragma once
// Writing a group of export files all or nothing: every new content goes to a temporary file
// beside its target and to disk first; then the targets are replaced one by one, each previous
// file kept under a backup name until the whole group is in place, and put back when a later
// target fails. Temporary and backup names carry the process id and a number and are only
// created when free, so calls and processes never take each other's names.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace engine::prefs {

struct ExportFile {
  std::string path;
  std::string content;
};

[[nodiscard]] std::expected<void, std::string>
write_files_atomically(const std::vector<ExportFile> &files);

// A new file {path}.{pid}-{n}.lumivandre-{suffix} for the first free n in 0..999, created and
// closed; its name, or the system's error ("no free name beside it" when all are taken).
[[nodiscard]] std::expected<std::string, std::string>
create_unique_sibling_file(const std::string &path, const std::string &suffix);

struct ReplacedFile {
  std::string path;
  std::optional<std::string> backup; // none: the target is new
};
// Puts back the replaced targets, last first; the note names previous files that stayed under
// their backup names, and is empty when all went back.
std::string restore_replaced_files(const std::vector<ReplacedFile> &replaced);

} // namespace engine::prefs
