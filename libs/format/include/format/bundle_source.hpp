#pragma once
// The open side's view of a bundle, whatever holds it (a ZIP archive in memory or a directory):
// one named file at a time. `read_entry` gives a new buffer owned by the caller, or an error;
// every implementation refuses an entry whose uncompressed length would exceed `max_bytes`,
// before it reserves room for it.

#include "format/bundle_error.hpp"

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace format {

using EntryBytes = std::vector<std::uint8_t>;

class BundleSource {
public:
  virtual ~BundleSource() = default;
  [[nodiscard]] virtual std::expected<EntryBytes, BundleError>
  read_entry(std::string_view name, std::uint64_t max_bytes) const = 0;
};

} // namespace format
