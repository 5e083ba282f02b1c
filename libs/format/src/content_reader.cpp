/*
 * Loads tiles and blobs from a bundle by content hash: reads the compressed entry, expands it, and
 * compares the result with the hash that names it. Both kinds draw on one running total of
 * expanded bytes, checked against the limit. A tile's length is known, so read_tile counts it
 * before reading; a blob is counted once expanded, then cached. OpenContext adds the map from
 * manifest layer ids to runtime ids.
 */
#include "format/open_context.hpp"

#include "base/saturating.hpp"
#include "convert/open_maps.hpp"
#include "format/blake3.hpp"
#include "format/zstd_entry.hpp"

#include <fmt/format.h>

namespace format {
namespace {

BundleError corrupt(std::string text) {
  return BundleError{BundleError::Kind::Corrupt, std::move(text), 0, 0};
}

std::expected<void, BundleError>
check_hash(std::string_view entry, std::span<const std::uint8_t> bytes, std::string_view hash) {
  if (content_hash_hex(bytes) != hash)
    return std::unexpected(corrupt(fmt::format("{}: content does not match its hash", entry)));
  return {};
}

} // namespace

// Upper-case digits are refused, so a hash has one spelling, both as cache key and in the entry
// name.
bool is_content_hash(std::string_view text) noexcept {
  if (text.size() != 64)
    return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  return true;
}

struct ContentReader::BlobCache {
  TextMap<doc::SharedBytes> by_hash;
};

ContentReader::ContentReader(const BundleSource &source, const OpenLimits &limits)
    : source_(source), limits_(limits), blobs_(std::make_unique<BlobCache>()) {}

ContentReader::~ContentReader() = default;

// The total stays raised after a failure, so later counts fail too. The saturating sum keeps a
// huge length from wrapping round to a small total.
std::expected<void, BundleError> ContentReader::count_expanded(std::uint64_t bytes) {
  expanded_ = base::saturating_add(expanded_, bytes);
  if (expanded_ > limits_.max_expanded_bytes)
    return std::unexpected(BundleError{
        BundleError::Kind::Limit,
        fmt::format("bundle expands beyond {} bytes", limits_.max_expanded_bytes), 0, 0});
  return {};
}

// Unlike count_expanded, a refusal leaves the total as it was, so a smaller amount may still fit.
bool ContentReader::try_count_expanded(std::uint64_t bytes) noexcept {
  const std::uint64_t total = base::saturating_add(expanded_, bytes);
  if (total > limits_.max_expanded_bytes)
    return false;
  expanded_ = total;
  return true;
}

std::expected<std::vector<std::uint8_t>, BundleError>
ContentReader::read_tile(std::string_view hash, std::uint64_t length) {
  if (!is_content_hash(hash))
    return std::unexpected(corrupt(fmt::format("invalid tile hash `{}`", hash)));
  if (auto counted = count_expanded(length); !counted)
    return std::unexpected(counted.error());
  return fetch_tile(hash, length);
}

// Neither checks the hash's form nor counts the length; read_tile does both first, and any other
// caller must do the same.
std::expected<std::vector<std::uint8_t>, BundleError>
ContentReader::fetch_tile(std::string_view hash, std::uint64_t length) const {
  const std::string entry = fmt::format("tiles/{}.zst", hash);
  // Leaves room for data that zstd cannot shrink: a 65536-byte tile may take 65536 + 8192 + 4096 =
  // 77824 stored bytes.
  const std::uint64_t stored_limit =
      base::saturating_add(base::saturating_add(length, length / 8), 4096);
  auto stored = source_.read_entry(entry, stored_limit);
  if (!stored)
    return std::unexpected(stored.error());
  auto bytes = decode_zstd_entry(*stored, length, length, entry);
  if (!bytes)
    return bytes;
  if (auto same = check_hash(entry, *bytes, hash); !same)
    return std::unexpected(same.error());
  return bytes;
}

std::expected<doc::SharedBytes, BundleError> ContentReader::read_blob(std::string_view hash) {
  // Only blobs that passed every check below are cached, so a hit skips them and is not counted
  // again.
  if (const auto it = blobs_->by_hash.find(hash); it != blobs_->by_hash.end())
    return it->second;
  if (!is_content_hash(hash))
    return std::unexpected(corrupt(fmt::format("invalid blob hash `{}`", hash)));
  const std::string entry = fmt::format("blobs/{}.zst", hash);
  auto stored = source_.read_entry(entry, limits_.max_blob_bytes);
  if (!stored)
    return std::unexpected(stored.error());
  auto bytes = decode_zstd_entry(*stored, limits_.max_blob_bytes, std::nullopt, entry);
  if (!bytes)
    return std::unexpected(bytes.error());
  // Comes before the hash check, so a blob that fails its hash has still used up part of the
  // total.
  if (auto counted = count_expanded(bytes->size()); !counted)
    return std::unexpected(counted.error());
  if (auto same = check_hash(entry, *bytes, hash); !same)
    return std::unexpected(same.error());
  // The cache and all callers share these bytes, hence the const vector.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  blobs_->by_hash.emplace(std::string(hash), shared);
  return shared;
}

OpenContext::OpenContext(ContentReader &content_reader, bool keep)
    : reader(content_reader), keep_ids(keep), maps(std::make_unique<Maps>()) {}

// Defaulted here because destroying the unique_ptr needs the complete Maps type.
OpenContext::~OpenContext() = default;

std::optional<std::uint64_t> OpenContext::layer_id(std::uint64_t manifest_id) const {
  const auto it = maps->layer_ids.find(manifest_id);
  if (it == maps->layer_ids.end())
    return std::nullopt;
  return it->second;
}

// Mapping the same manifest id again replaces the earlier runtime id.
void OpenContext::map_layer_id(std::uint64_t manifest_id, std::uint64_t runtime_id) {
  maps->layer_ids.insert_or_assign(manifest_id, runtime_id);
}

} // namespace format
