// Fuzzes the `.kys` shortcut file reader with arbitrary text, as it stands and wrapped in the
// file's root element so that the entries are reached: every entry that is read has a trimmed,
// non-empty name and non-empty shortcut texts, a tool has exactly its key, the tool key count
// covers the tools read, and every shortcut text converts or is refused without a fault.

#include "settings/kys_file.hpp"
#include "settings/shortcut_text.hpp"
#include "settings/unicode_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool usable_text(const std::string &text) {
  return !text.empty() && settings::trim_unicode_space(text).size() == text.size();
}

void check_entry(const settings::KysFile &file, const settings::KysFileEntry &entry) {
  if (!usable_text(entry.name) || entry.shortcuts.empty())
    __builtin_trap();
  if (entry.file_id && entry.file_id->empty())
    __builtin_trap();
  for (const std::string &shortcut : entry.shortcuts) {
    if (!usable_text(shortcut))
      __builtin_trap();
    if (const auto canonical = settings::shortcut_from_kys(file, shortcut))
      if (canonical->empty())
        __builtin_trap();
  }
  (void)settings::kys_label_key(entry.name);
}

void read(std::string_view text) {
  const auto file = settings::parse_kys(text);
  if (!file) {
    if (!file.error().starts_with("not a keyboard shortcut set (.kys): "))
      __builtin_trap();
    return;
  }
  for (const settings::KysFileEntry &entry : file->commands)
    check_entry(*file, entry);
  for (const settings::KysFileEntry &entry : file->tools) {
    check_entry(*file, entry);
    if (entry.shortcuts.size() != 1)
      __builtin_trap();
  }
  if (file->tool_key_count < file->tools.size())
    __builtin_trap();
  if (file->name && !usable_text(*file->name))
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  read(text);
  read("<photoshop-keyboard-shortcuts filename=\"$$$/a=b\">" + std::string(text) +
       "</photoshop-keyboard-shortcuts>");
  return 0;
}
