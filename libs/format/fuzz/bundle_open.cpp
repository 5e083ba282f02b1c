// Fuzzes the manifest-to-document road: the input is opened as a ZIP bundle when it parses as
// one, and is also taken as the text of "manifest.json" beside one stored tile and one blob.
// Every open either fails with its error or gives a document; nothing may crash or run away.

#include "format/blake3.hpp"
#include "format/open_bundle.hpp"
#include "format/zip_reader.hpp"
#include "format/zstd_entry.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <map>

namespace {

class FuzzSource final : public format::BundleSource {
public:
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
  std::expected<format::EntryBytes, format::BundleError>
  read_entry(std::string_view name, std::uint64_t max_bytes) const override {
    const auto it = files.find(name);
    if (it == files.end() || it->second.size() > max_bytes)
      return std::unexpected(format::BundleError{format::BundleError::Kind::Corrupt,
                                                 fmt::format("missing `{}`", name), 0, 0});
    return it->second;
  }
};

format::OpenLimits small_limits() {
  format::OpenLimits limits;
  limits.max_expanded_bytes = 64 << 20;
  limits.max_blob_bytes = 1 << 20;
  return limits;
}

const FuzzSource &content_files() {
  static const FuzzSource source = [] {
    FuzzSource s;
    const std::vector<std::uint8_t> tile(256 * 256 * 4, 7);
    s.files[fmt::format("tiles/{}.zst", format::content_hash_hex(tile))] =
        format::encode_zstd_entry(tile);
    const std::vector<std::uint8_t> blob = {1, 2, 3};
    s.files[fmt::format("blobs/{}.zst", format::content_hash_hex(blob))] =
        format::encode_zstd_entry(blob);
    return s;
  }();
  return source;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto zip = format::zip_bundle_reader(bytes))
    (void)format::bundle_to_document(*zip, small_limits());
  FuzzSource source = content_files();
  source.files["manifest.json"].assign(bytes.begin(), bytes.end());
  (void)format::bundle_to_document(source, small_limits());
  return 0;
}
