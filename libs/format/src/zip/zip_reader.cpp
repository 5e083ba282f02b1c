/*
 * Opens a ZIP archive held in memory and hands out its entries by name. Opening searches backwards
 * for the end record, walks the central directory it points to, and checks each entry's range
 * before a bundle exists; nothing is decompressed until an entry is read. Reading then applies the
 * caller's size limit, copies or inflates the data, and checks its length and CRC. The bundle
 * keeps a view of the archive, not a copy, so the archive's bytes must outlive it.
 */
#include "format/zip_reader.hpp"

#include "base/saturating.hpp"
#include "format/keyed_hash.hpp"
#include "format/zip_writer.hpp"
#include "zip/inflate_raw.hpp"
#include "zip/lossy_name.hpp"
#include "zip/zip_layout.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace format {
namespace {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflate = 8;

BundleError corrupt(std::string text) {
  return BundleError{BundleError::Kind::Corrupt, std::move(text), 0, 0};
}

// Bounds-checked field reads for offsets that come from the archive itself.
struct Fields {
  std::span<const std::uint8_t> bytes;
  std::expected<std::uint16_t, BundleError> u16(std::uint64_t at) const {
    // Testing `at` first keeps the subtraction from wrapping: with 10 bytes, `at` 9 leaves 1 and
    // fails, and `at` 11 fails before anything is subtracted.
    if (at > bytes.size() || bytes.size() - at < 2)
      return std::unexpected(corrupt("truncated zip"));
    return zip::get_u16(bytes.data() + at);
  }
  std::expected<std::uint32_t, BundleError> u32(std::uint64_t at) const {
    if (at > bytes.size() || bytes.size() - at < 4)
      return std::unexpected(corrupt("truncated zip"));
    return zip::get_u32(bytes.data() + at);
  }
};

// Scans from the last possible position to the first, so the signature nearest the end wins. The
// caller must pass at least 22 bytes, or `last` wraps. For 100000 bytes, `last` is 99978 and
// `first` is 34443, which leaves room for the longest comment, 65535 bytes.
std::optional<std::size_t> find_end_record(std::span<const std::uint8_t> bytes) {
  const std::size_t last = bytes.size() - zip::kEndRecordSize;
  const std::size_t first = bytes.size() > zip::kEndRecordSize + zip::kMaxCommentSize
                                ? bytes.size() - zip::kEndRecordSize - zip::kMaxCommentSize
                                : 0;
  // The comparison uses `p` before the decrement, so the body sees `last` down to `first`, both
  // included, even when `first` is 0.
  for (std::size_t p = last + 1; p-- > first;)
    if (zip::get_u32(bytes.data() + p) == zip::kEndSignature)
      return p;
  return std::nullopt;
}

// Where the entry's data starts, from its local header at `local`.
std::expected<std::uint64_t, BundleError> data_start(const Fields &f, std::uint64_t local) {
  auto signature = f.u32(local);
  if (!signature)
    return std::unexpected(signature.error());
  if (*signature != zip::kLocalSignature)
    return std::unexpected(corrupt("bad zip local header"));
  // The lengths are read from the local header because its extra field may differ in length from
  // the one in the central directory.
  auto name_length = f.u16(local + 26);
  if (!name_length)
    return std::unexpected(name_length.error());
  auto extra_length = f.u16(local + 28);
  if (!extra_length)
    return std::unexpected(extra_length.error());
  return local + zip::kLocalHeaderSize + *name_length + *extra_length;
}

struct Directory {
  std::uint16_t count;
  std::uint64_t offset;
  std::uint64_t end;
};

std::expected<Directory, BundleError> find_directory(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < zip::kEndRecordSize)
    return std::unexpected(corrupt("not a zip archive (too short)"));
  const auto p = find_end_record(bytes);
  if (!p)
    return std::unexpected(corrupt("zip end-of-central-directory not found"));
  const std::uint8_t *end_record = bytes.data() + *p;
  const std::uint64_t size = zip::get_u32(end_record + 12);
  const std::uint64_t offset = zip::get_u32(end_record + 16);
  // Both are 32-bit values held in 64 bits, so the sum can't wrap. The directory has to end at or
  // before the end record.
  if (offset + size > *p)
    return std::unexpected(corrupt("zip central directory out of range"));
  return Directory{zip::get_u16(end_record + 10), offset, offset + size};
}

std::expected<std::vector<ZipEntry>, BundleError>
read_directory(std::span<const std::uint8_t> bytes, const Directory &dir) {
  const Fields f{bytes};
  std::vector<ZipEntry> entries;
  // `count` is only the archive's claim, so the reservation is also bounded by how many 46-byte
  // headers the bytes could hold: 1000 bytes allow 21 at most.
  entries.reserve(std::min<std::size_t>(bytes.size() / zip::kCentralHeaderSize, dir.count));
  std::uint64_t q = dir.offset;
  for (std::uint32_t i = 0; i < dir.count; ++i) {
    if (q + zip::kCentralHeaderSize > dir.end)
      return std::unexpected(corrupt("truncated zip central directory entry"));
    const std::uint8_t *h = bytes.data() + q;
    if (zip::get_u32(h) != zip::kCentralSignature)
      return std::unexpected(corrupt("bad zip central directory entry"));
    const std::uint16_t flags = zip::get_u16(h + 8);
    const std::uint16_t name_length = zip::get_u16(h + 28);
    // A 13-byte name with no extra field or comment puts the next header 59 bytes further on.
    const std::uint64_t next =
        q + zip::kCentralHeaderSize + name_length + zip::get_u16(h + 30) + zip::get_u16(h + 32);
    if (q + zip::kCentralHeaderSize + name_length > dir.end)
      return std::unexpected(corrupt("zip entry name out of range"));
    ZipEntry entry;
    // Different stored names can turn into the same text here; the index then keeps the first.
    entry.name = zip::lossy_utf8_name(
        {reinterpret_cast<const char *>(h + zip::kCentralHeaderSize), name_length});
    if (flags & 1)
      return std::unexpected(
          BundleError{BundleError::Kind::Unsupported, "encrypted zip entries", 0, 0});
    if (next > dir.end)
      return std::unexpected(corrupt("zip central directory entry out of range"));
    const auto start = data_start(f, zip::get_u32(h + 42));
    if (!start)
      return std::unexpected(start.error());
    // Sizes and CRC are taken from the central directory; the local header serves only to find
    // where the data starts.
    entry.method = zip::get_u16(h + 10);
    entry.crc32 = zip::get_u32(h + 16);
    entry.compressed_size = zip::get_u32(h + 20);
    entry.uncompressed_size = zip::get_u32(h + 24);
    entry.data_offset = *start;
    if (entry.data_offset + entry.compressed_size > bytes.size())
      return std::unexpected(corrupt(fmt::format("zip entry `{}` out of range", entry.name)));
    entries.push_back(std::move(entry));
    q = next;
  }
  return entries;
}

} // namespace

struct ZipBundle::Index {
  std::unordered_map<std::string_view, std::size_t, RandomKeyedHash> by_name;
};

ZipBundle::ZipBundle(std::span<const std::uint8_t> bytes, std::vector<ZipEntry> entries)
    : bytes_(bytes), entries_(std::move(entries)), index_(std::make_unique<Index>()) {
  index_->by_name.reserve(entries_.size());
  // The entries' strings stay where they are for the bundle's life (a moved vector keeps its
  // elements), so the index can hold views of them. The first entry of a name wins.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    index_->by_name.try_emplace(entries_[i].name, i);
}

// Defaulted here, where `Index` is a complete type, as deleting one requires.
ZipBundle::~ZipBundle() = default;
ZipBundle::ZipBundle(ZipBundle &&) noexcept = default;

bool ZipBundle::contains(std::string_view name) const noexcept {
  return index_->by_name.contains(name);
}

std::expected<ZipBundle, BundleError> zip_bundle_reader(std::span<const std::uint8_t> bytes) {
  const auto dir = find_directory(bytes);
  if (!dir)
    return std::unexpected(dir.error());
  auto entries = read_directory(bytes, *dir);
  if (!entries)
    return std::unexpected(entries.error());
  return ZipBundle(bytes, std::move(*entries));
}

std::expected<EntryBytes, BundleError> ZipBundle::read_entry(std::string_view name,
                                                             std::uint64_t max_bytes) const {
  const auto it = index_->by_name.find(name);
  if (it == index_->by_name.end())
    return std::unexpected(corrupt(fmt::format("missing `{}`", name)));
  const ZipEntry &e = entries_[it->second];
  // Judged by the declared size, before any buffer for the entry is allocated.
  if (e.uncompressed_size > max_bytes)
    return std::unexpected(BundleError{
        BundleError::Kind::Limit,
        fmt::format("zip entry `{}` is {} bytes (max {})", e.name, e.uncompressed_size, max_bytes),
        0, 0});
  if (e.data_offset > bytes_.size() || bytes_.size() - e.data_offset < e.compressed_size)
    return std::unexpected(corrupt(fmt::format("zip entry `{}` out of range", e.name)));
  const auto data = bytes_.subspan(e.data_offset, e.compressed_size);

  EntryBytes out;
  if (e.method == kStored) {
    out.assign(data.begin(), data.end());
  } else if (e.method == kDeflate) {
    // Deflate expands by at most about 1032 to 1, so the first reservation is the least of that
    // bound, the declared size and 64 MiB. For 1000 compressed bytes declared as 5000000, it is
    // 1032000.
    const std::uint64_t first = std::min<std::uint64_t>(
        {base::saturating_mul(e.compressed_size, 1032), e.uncompressed_size, 64u << 20});
    // One byte past the limit is enough to show an overlong stream: the declared size is within
    // the limit, so the length check below then fails.
    auto inflated = zip::inflate_raw(data, first, base::saturating_add(max_bytes, 1));
    if (!inflated)
      return std::unexpected(corrupt(fmt::format("zip entry `{}`: {}", e.name, inflated.error())));
    out = std::move(*inflated);
  } else {
    return std::unexpected(
        BundleError{BundleError::Kind::Unsupported,
                    fmt::format("zip compression method {} for `{}`", e.method, e.name), 0, 0});
  }
  if (out.size() != e.uncompressed_size || out.size() > max_bytes)
    return std::unexpected(corrupt(fmt::format("zip entry `{}` has wrong size", e.name)));
  if (zip_crc32(out) != e.crc32)
    return std::unexpected(corrupt(fmt::format("zip entry `{}` failed its CRC check", e.name)));
  return out;
}

bool looks_like_bundle(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || zip::get_u32(bytes.data()) != zip::kLocalSignature)
    return false;
  constexpr std::string_view kManifest = "manifest.json";
  // The name length is at 26 and the name starts at 30, so 43 bytes settle the answer when the
  // manifest comes first. The directory isn't looked at in that case.
  if (bytes.size() >= 30 && zip::get_u16(bytes.data() + 26) == kManifest.size() &&
      bytes.size() >= 30 + kManifest.size() &&
      std::memcmp(bytes.data() + 30, kManifest.data(), kManifest.size()) == 0)
    return true;
  // With the manifest elsewhere, the whole directory has to be read; an archive that can't be
  // opened gives false.
  const auto bundle = zip_bundle_reader(bytes);
  return bundle && bundle->contains(kManifest);
}

} // namespace format
