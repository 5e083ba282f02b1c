#pragma once
// Cryptomatte layers of an OpenEXR file, from its headers alone: each layer's name, id, the
// channel groups carrying its ID hashes, and the object names and hashes of its manifest.
// Irregular layers or manifest entries are dropped silently; only a header the OpenEXR parser
// rejects, or a part over the limits, fails the read.

#include "codecs/decode.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace codecs {

struct CryptomatteManifestEntry {
  std::uint32_t hash = 0;
  std::string name;
  friend bool operator==(const CryptomatteManifestEntry &,
                         const CryptomatteManifestEntry &) = default;
};

struct CryptomatteLayer {
  std::string name;
  std::string id;
  std::vector<CryptomatteManifestEntry> manifest; // by key bytes
  std::vector<std::string> id_groups;             // by group number, then name
  std::optional<std::string> conversion;
  std::optional<std::string> manif_file;
  std::size_t part = 0;
};

[[nodiscard]] CodecResult<std::vector<CryptomatteLayer>>
read_cryptomatte_layers(Bytes bytes, const DecodeLimits &limits);

} // namespace codecs
