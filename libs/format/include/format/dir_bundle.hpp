#pragma once
// A bundle kept as a plain directory (the crash-recovery autosaves), read one file at a time.
// A name is joined onto the directory: a file that cannot be found or opened is "missing `{}`",
// a directory or a link that leads nowhere "`{}` is not a regular file", and a file longer than
// the limit "`{}` exceeds {} bytes"; the reservation never exceeds the file's size.
// The names asked for are the bundle's fixed names and names built from checked hashes.

#include "format/bundle_source.hpp"

#include <filesystem>

namespace format {

class DirectorySource final : public BundleSource {
public:
  explicit DirectorySource(std::filesystem::path root) : root_(std::move(root)) {}

  [[nodiscard]] std::expected<EntryBytes, BundleError>
  read_entry(std::string_view name, std::uint64_t max_bytes) const override;

private:
  std::filesystem::path root_;
};

} // namespace format
