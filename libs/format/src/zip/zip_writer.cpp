/*
 * Builds an uncompressed ZIP archive in memory. Each added entry goes straight into the archive
 * buffer, while its central directory record collects in a second buffer, because the directory
 * has to follow the last entry. Finishing joins the two and appends the end record. Time and date
 * are fixed, so the same entries in the same order give the same bytes.
 */
#include "format/zip_writer.hpp"

#include "zip/zip_layout.hpp"

#include <zlib.h>

#include <limits>

namespace format {
namespace {

constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
// Day 1 plus month 1 shifted left by 5, with year 0 standing for 1980: 1 + 32 = 0x21.
constexpr std::uint16_t kDosDate1980 = 0x0021;
constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

BundleError unsupported(const char *text) {
  return BundleError{BundleError::Kind::Unsupported, text, 0, 0};
}

// The fields from "version needed" to the name length, shared by both headers.
void put_common(std::vector<std::uint8_t> &out, std::uint32_t crc, std::uint32_t size,
                std::uint16_t name_length) {
  zip::put_u16(out, kVersion);
  zip::put_u16(out, kUtf8NameFlag);
  zip::put_u16(out, 0); // stored
  zip::put_u16(out, 0); // time
  zip::put_u16(out, kDosDate1980);
  zip::put_u32(out, crc);
  // Stored data has equal compressed and uncompressed sizes, so the same value fills both fields.
  zip::put_u32(out, size);
  zip::put_u32(out, size);
  zip::put_u16(out, name_length);
  zip::put_u16(out, 0); // extra field length
}

void put_name(std::vector<std::uint8_t> &out, std::string_view name) {
  out.insert(out.end(), name.begin(), name.end());
}

} // namespace

std::uint32_t zip_crc32(std::span<const std::uint8_t> bytes) noexcept {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    // zlib takes the length as a `uInt`, so longer input goes in pieces with the running CRC
    // carried along. Empty input gives 0.
    const std::size_t n = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
    crc = crc32(crc, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return static_cast<std::uint32_t>(crc);
}

std::expected<void, BundleError> ZipWriter::add_stored(std::string_view name,
                                                       std::span<const std::uint8_t> data) {
  // The refusals all come before the first append, so a refused entry leaves both buffers and the
  // count as they were.
  if (count_ == std::numeric_limits<std::uint16_t>::max())
    return std::unexpected(unsupported("more than 65535 zip entries (ZIP64 not supported)"));
  if (data.size() >= k4GiB)
    return std::unexpected(unsupported("zip entry over 4 GiB"));
  // Taken before the header is appended, since the directory record must point at that header.
  const std::uint64_t offset = archive_.size();
  if (offset >= k4GiB)
    return std::unexpected(unsupported("zip over 4 GiB"));
  const std::uint32_t crc = zip_crc32(data);
  const auto size = static_cast<std::uint32_t>(data.size());
  const auto name_length = static_cast<std::uint16_t>(name.size());

  zip::put_u32(archive_, zip::kLocalSignature);
  put_common(archive_, crc, size, name_length);
  put_name(archive_, name);
  archive_.insert(archive_.end(), data.begin(), data.end());

  zip::put_u32(directory_, zip::kCentralSignature);
  zip::put_u16(directory_, kVersion); // made by
  put_common(directory_, crc, size, name_length);
  zip::put_u16(directory_, 0); // comment length
  zip::put_u16(directory_, 0); // disk number start
  zip::put_u16(directory_, 0); // internal attributes
  zip::put_u32(directory_, 0); // external attributes
  zip::put_u32(directory_, static_cast<std::uint32_t>(offset));
  put_name(directory_, name);
  ++count_;
  return {};
}

std::expected<std::vector<std::uint8_t>, BundleError> ZipWriter::finish() && {
  const std::uint64_t offset = archive_.size();
  if (offset >= k4GiB) {
    archive_ = {};
    directory_ = {};
    return std::unexpected(unsupported("zip over 4 GiB"));
  }
  // Takes over the archive buffer, so the writer is spent afterwards; the `&&` makes callers say
  // so with `std::move`.
  std::vector<std::uint8_t> out = std::move(archive_);
  out.reserve(out.size() + directory_.size() + zip::kEndRecordSize);
  out.insert(out.end(), directory_.begin(), directory_.end());
  zip::put_u32(out, zip::kEndSignature);
  zip::put_u16(out, 0); // this disk
  zip::put_u16(out, 0); // disk of the central directory
  // Entries on this disk, then entries in total, which are equal in a single-disk archive.
  zip::put_u16(out, count_);
  zip::put_u16(out, count_);
  zip::put_u32(out, static_cast<std::uint32_t>(directory_.size()));
  zip::put_u32(out, static_cast<std::uint32_t>(offset));
  zip::put_u16(out, 0); // comment length
  return out;
}

} // namespace format
