#pragma once
// A bundle source over named buffers in memory, with helpers that store content files the way
// the bundle writers do (zstd, named by the BLAKE3 hash of the uncompressed bytes).

#include "format/blake3.hpp"
#include "format/bundle_source.hpp"
#include "format/zstd_entry.hpp"

#include <fmt/format.h>

#include <map>
#include <string>

namespace format_test {

class MemorySource final : public format::BundleSource {
public:
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
  mutable int reads = 0;

  std::expected<format::EntryBytes, format::BundleError>
  read_entry(std::string_view name, std::uint64_t max_bytes) const override {
    ++reads;
    const auto it = files.find(name);
    if (it == files.end())
      return std::unexpected(format::BundleError{format::BundleError::Kind::Corrupt,
                                                 fmt::format("missing `{}`", name), 0, 0});
    if (it->second.size() > max_bytes)
      return std::unexpected(format::BundleError{format::BundleError::Kind::Limit,
                                                 fmt::format("`{}` too long", name), 0, 0});
    return it->second;
  }

  // Stores the bytes as "{dir}/{hash}.zst" and gives the hash.
  std::string put(const std::string &dir, const std::vector<std::uint8_t> &bytes) {
    const std::string hash = format::content_hash_hex(bytes);
    files[fmt::format("{}/{}.zst", dir, hash)] = format::encode_zstd_entry(bytes);
    return hash;
  }
};

} // namespace format_test
