#pragma once
// Saving a document as a bundle directory, again and again into the same place (the autosave):
// content files already present and intact stay, everything else is written to a temporary
// file beside its target and renamed over it, "manifest.json" is replaced last, and content
// files the new manifest no longer names are deleted only after that. So a crash at any point
// leaves every file either complete and old or complete and new.
//
// The writer never follows a symbolic link inside the bundle: every path it writes, reads or
// deletes is checked first, and a link (or anything other than a plain file or directory) where
// the bundle has one fails the save with "refusing directory bundle save: {path} is a symlink or
// not a regular file" (or "... not a directory"). Only names of 64 lowercase hex digits and
// ".zst" directly inside "tiles" and "blobs" count as content files; nothing else there is read
// or deleted.
//
// A file left in place is trusted by its size and modification time as the cache last recorded
// them; besides, every save reads back and checks the least recently verified files up to the
// cache's verify budget (the first always), so over successive saves every file is checked.

#include "format/bundle_content.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>

namespace format {

[[nodiscard]] std::expected<SaveStats, BundleError>
save_directory_bundle(SaveCache &cache, const doc::Document &document,
                      const std::filesystem::path &root, const SaveOptions &options);

using DirResult = std::expected<void, BundleError>;

// The two type checks on the path's own metadata (links not followed); a missing path passes.
[[nodiscard]] DirResult check_regular_file(const std::filesystem::path &path);
[[nodiscard]] DirResult check_directory(const std::filesystem::path &path);
// `path` lies in the root or its "tiles", "blobs" or "composite" folder, with no link above it.
[[nodiscard]] DirResult check_bundle_path(const std::filesystem::path &root,
                                          const std::filesystem::path &path);
// None for a missing path.
[[nodiscard]] std::expected<std::optional<FileStamp>, BundleError>
file_stamp(const std::filesystem::path &path);
[[nodiscard]] DirResult replace_file_in_bundle(const std::filesystem::path &root,
                                               const std::filesystem::path &target,
                                               std::span<const std::uint8_t> bytes);
[[nodiscard]] DirResult remove_bundle_file(const std::filesystem::path &root,
                                           const std::filesystem::path &path);

// Whether `stored` is the stored form of `content`: it decodes within the content's length and
// hashes the same. A decoding error answers false.
bool stored_entry_matches(std::span<const std::uint8_t> content,
                          std::span<const std::uint8_t> stored, std::string_view name);

} // namespace format
