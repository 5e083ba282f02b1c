/*
 * Keeps the preset store as plain files in one folder and its `tips` subfolder. Every name,
 * whether given by a caller or found on disk, must pass valid_store_file_name before it is listed,
 * opened, written or removed, so these operations agree on which files belong to the store.
 * Failures come back as text.
 */
#include "engine/preset_store.hpp"

#include "format/atomic_write.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTipsPrefix = "tips/";
constexpr std::size_t kMaxNameBytes = 128;

bool name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '-' || c == '.' || c == '_';
}

// The regular files of `folder` with valid names, `prefix` before each; a missing folder has
// none.
std::expected<void, std::string> list_folder(const fs::path &folder, std::string_view prefix,
                                             std::vector<StoreEntry> &out) {
  std::error_code error;
  // exists() leaves `error` set when the folder could not be examined; that case goes on to the
  // iterator, which reports the cause.
  if (!fs::exists(folder, error) && !error)
    return {};
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    // A separate code for the single entry: one that fails to answer is passed over, while a
    // failure of the iteration itself, kept in `error`, fails the listing.
    std::error_code entry_error;
    if (!it->is_regular_file(entry_error))
      continue;
    const std::string name = fmt::format("{}{}", prefix, it->path().filename().string());
    if (!valid_store_file_name(name))
      continue;
    const std::uintmax_t size = it->file_size(entry_error);
    if (!entry_error)
      out.push_back({name, size});
  }
  if (error)
    return std::unexpected(fmt::format("{}: {}", folder.string(), error.message()));
  return {};
}

} // namespace

// At most one leading `tips/` is taken off, and the rest must hold no slash and not begin with a
// dot: `tips/a.vmtip` passes, `a/b` and `tips/../a` do not. The 128 bytes are counted without the
// prefix.
bool valid_store_file_name(std::string_view name) noexcept {
  if (name.starts_with(kTipsPrefix))
    name.remove_prefix(kTipsPrefix.size());
  if (name.empty() || name.size() > kMaxNameBytes || name.front() == '.')
    return false;
  for (char c : name)
    if (!name_byte(c))
      return false;
  return true;
}

std::expected<std::vector<StoreEntry>, std::string> StoreBackend::list() const {
  std::vector<StoreEntry> entries;
  if (auto top = list_folder(folder_, "", entries); !top)
    return std::unexpected(top.error());
  if (auto tips = list_folder(folder_ / "tips", kTipsPrefix, entries); !tips)
    return std::unexpected(tips.error());
  return entries;
}

std::expected<std::vector<std::uint8_t>, std::string>
StoreBackend::read(std::string_view name, std::uint64_t limit) const {
  if (!valid_store_file_name(name))
    return std::unexpected(fmt::format("invalid store file name `{}`", name));
  const fs::path path = folder_ / fs::path(std::string(name));
  std::error_code error;
  const bool exists = fs::exists(path, error);
  // missing_file in the loader looks for the words `not found`, so this message must keep them.
  if (!exists && !error)
    return std::unexpected(fmt::format("{}: not found", name));
  std::ifstream file(path, std::ios::binary);
  if (error || !file)
    return std::unexpected(
        fmt::format("{}: {}", name, error ? error.message() : std::string(std::strerror(errno))));
  std::vector<std::uint8_t> bytes;
  char buffer[65536];
  // The last read comes up short and ends the loop by setting the fail bit, but gcount() still
  // gives its bytes: 70000 bytes arrive as 65536 and 4464. The limit is tested before each append,
  // and a file of exactly `limit` bytes is accepted.
  while (file) {
    file.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(file.gcount());
    if (bytes.size() + got > limit)
      return std::unexpected(fmt::format("{}: larger than {} bytes", name, limit));
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  if (file.bad())
    return std::unexpected(fmt::format("{}: {}", name, std::strerror(errno)));
  return bytes;
}

std::expected<void, std::string> StoreBackend::write(std::string_view name,
                                                     std::span<const std::uint8_t> bytes) const {
  if (!valid_store_file_name(name))
    return std::unexpected(fmt::format("invalid store file name `{}`", name));
  const fs::path path = folder_ / fs::path(std::string(name));
  if (!path.has_parent_path())
    return std::unexpected(fmt::format("{}: no parent directory", name));
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error)
    return std::unexpected(fmt::format("{}: {}", path.parent_path().string(), error.message()));
  if (auto written = format::atomic_write_file(path.string(), bytes); !written)
    return std::unexpected(fmt::format("{}: {}", name, written.error().text));
  return {};
}

// A file that is already gone counts as removed, so a caller may drop its record of the file on
// success without checking first.
std::expected<void, std::string> StoreBackend::remove(std::string_view name) const {
  if (!valid_store_file_name(name))
    return std::unexpected(fmt::format("invalid store file name `{}`", name));
  std::error_code error;
  fs::remove(folder_ / fs::path(std::string(name)), error);
  if (error && error != std::errc::no_such_file_or_directory)
    return std::unexpected(fmt::format("{}: {}", name, error.message()));
  return {};
}

} // namespace engine
