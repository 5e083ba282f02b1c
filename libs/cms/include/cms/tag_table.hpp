#pragma once
// The tag table of a profile and bounded access to its tags. A lookup finds the first entry
// with the signature in file order; a tag reaching past the profile's effective length is
// `Truncated`.

#include "cms/icc_error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace cms {

struct TagEntry {
  std::uint32_t signature = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

struct TagTable {
  std::vector<TagEntry> entries;       // in file order
  std::span<const std::uint8_t> bytes; // the profile cut to its effective length
};

// The bytes of the first tag with the signature; nothing when absent.
[[nodiscard]] std::expected<std::optional<std::span<const std::uint8_t>>, IccError>
find_tag(const TagTable &table, std::uint32_t tag_signature);

} // namespace cms
