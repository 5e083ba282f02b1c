#pragma once
// Reading `.kys` keyboard shortcut files (XML with the root "photoshop-keyboard-shortcuts",
// at most 4 MiB, no document type declarations) and turning their shortcut notation into the
// system's, and the label key under which their names are matched to commands.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

inline constexpr std::size_t kMaxKysBytes = 4194304;

struct KysFileEntry {
  std::string name;
  std::vector<std::string> shortcuts; // as written, trimmed, never empty
  std::optional<std::string> file_id; // "vm-id"
};

struct KysFile {
  std::optional<std::string> name;
  std::vector<KysFileEntry> commands;
  std::vector<KysFileEntry> tools;
  std::size_t tool_key_count = 0;
  bool windows = false; // Ctrl is the file's primary modifier
};

[[nodiscard]] std::expected<KysFile, std::string> parse_kys(std::string_view text);
// The canonical text of a shortcut as the file writes it; a Windows file's Ctrl is Cmd.
std::optional<std::string> shortcut_from_kys(const KysFile &file, std::string_view text);
// Trimmed, "..." as "…", trailing "…" removed, lower case: "Save As..." gives "save as".
std::string kys_label_key(std::string_view text);

} // namespace settings
