#pragma once
// Replacing a file so that no reader ever sees it half written: the content goes into a
// temporary file beside the target, is forced to disk, and is then renamed over the target in
// one step. A failure at any point leaves the old file as it was and removes the temporary file
// where it can; every error text ends with "the original file was not changed".
//
// Every file-system step goes through AtomicFs, so that tests can fail any one of them; callers
// pass RealFs. Symbolic links at the target are followed, so the link stays a link and the file
// it names is replaced.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace format {

struct [[nodiscard]] IoError {
  std::errc kind = std::errc::io_error;
  std::string text;
  const std::string &display() const noexcept { return text; }
  friend bool operator==(const IoError &, const IoError &) = default;
};

using IoResult = std::expected<void, IoError>;
using Progress = std::function<void(float)>;

struct AtomicFs {
  virtual ~AtomicFs() = default;
  virtual bool is_read_only_file(const std::string &path) = 0;
  // write_new_with_progress without progress reports.
  virtual IoResult write_new(const std::string &path, std::span<const std::uint8_t> content) {
    return write_new_with_progress(path, content, {});
  }
  // Creates the file exclusively (already exists when the name is taken) and fills it.
  virtual IoResult write_new_with_progress(const std::string &path,
                                           std::span<const std::uint8_t> content,
                                           const Progress &progress) = 0;
  virtual IoResult rename(const std::string &from, const std::string &to) = 0;
  virtual IoResult remove_file(const std::string &path) = 0;
  virtual IoResult sync_dir(const std::string &folder) = 0;
  virtual IoResult copy_permissions(const std::string &from, const std::string &to) = 0;
  virtual IoResult replace(const std::string &replacement, const std::string &target) = 0;
};

// The real file system. Writes end with fsync, the folder is synced after the rename, and
// replacing is rename(2), which is atomic on POSIX.
struct RealFs final : AtomicFs {
  bool is_read_only_file(const std::string &path) override;
  IoResult write_new_with_progress(const std::string &path, std::span<const std::uint8_t> content,
                                   const Progress &progress) override;
  IoResult rename(const std::string &from, const std::string &to) override;
  IoResult remove_file(const std::string &path) override;
  IoResult sync_dir(const std::string &folder) override;
  IoResult copy_permissions(const std::string &from, const std::string &to) override;
  IoResult replace(const std::string &replacement, const std::string &target) override;
};

// ".{name}.{pid}-{n}.vmsave.tmp": the name cut to 64 characters, n from one process-wide counter.
std::string temp_sibling_name(std::string_view file_name);

[[nodiscard]] IoResult atomic_write_file(AtomicFs &fs, std::uint64_t backoff_ms,
                                         std::uint32_t retries, const std::string &target,
                                         std::span<const std::uint8_t> content,
                                         const Progress &progress = {});

// The usual call: the real file system, a first back-off of 10 ms and 7 retries.
[[nodiscard]] IoResult atomic_write_file(const std::string &target,
                                         std::span<const std::uint8_t> content);

// A failed placement of the temporary file as the caller reads it, of the same kind: a
// different volume, a locked or read-only target, or the system's text, each with the target.
IoError replace_failure_error(const IoError &error, std::string_view target);

// The same kind, the text "{context}: {error text}".
IoError save_error_with_context(const IoError &error, std::string_view context);

} // namespace format
