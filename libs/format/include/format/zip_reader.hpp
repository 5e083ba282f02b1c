#pragma once
// Reading a ZIP archive held in memory: the native bundle's stored archives and the deflated
// entries of other editors' ZIP-based formats.
//
// `zip_bundle_reader` parses the central directory only; the archive's bytes are borrowed and
// must stay alive and unchanged while the `ZipBundle` lives. Sizes, CRC and method come from the
// central directory alone. Not supported: ZIP64, split archives, encryption (refused when the
// archive is opened) and methods other than stored (0) and deflate (8) (refused when such an
// entry is read). Entry names are never used as paths: an entry is only ever found by the exact
// name asked for, so names such as "../x" or "/x" cannot reach the file system. Of several
// entries with one name the first is found.
//
// Every reservation is bounded by what the input can produce, and no output grows past the
// caller's limit + 1 bytes. The texts are the bundle error's ("corrupt .velmar bundle: ...").

#include "format/bundle_source.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace format {

struct ZipEntry {
  std::string name; // stored bytes as UTF-8, every invalid byte replaced by U+FFFD
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t data_offset = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;
};

class ZipBundle final : public BundleSource {
public:
  ~ZipBundle() override;
  ZipBundle(ZipBundle &&) noexcept;

  [[nodiscard]] std::expected<EntryBytes, BundleError>
  read_entry(std::string_view name, std::uint64_t max_bytes) const override;

  const std::vector<ZipEntry> &entries() const noexcept { return entries_; }
  bool contains(std::string_view name) const noexcept;

private:
  struct Index;
  friend std::expected<ZipBundle, BundleError>
  zip_bundle_reader(std::span<const std::uint8_t> bytes);
  ZipBundle(std::span<const std::uint8_t> bytes, std::vector<ZipEntry> entries);

  std::span<const std::uint8_t> bytes_;
  std::vector<ZipEntry> entries_;
  std::unique_ptr<Index> index_;
};

[[nodiscard]] std::expected<ZipBundle, BundleError>
zip_bundle_reader(std::span<const std::uint8_t> bytes);

// True when the bytes hold a ZIP archive with a "manifest.json" entry: at once when the first
// local header names it (the native writer puts it first), else after a full parse. Never fails.
bool looks_like_bundle(std::span<const std::uint8_t> bytes);

} // namespace format
