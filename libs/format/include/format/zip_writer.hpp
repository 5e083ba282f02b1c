#pragma once
// A stored (uncompressed) ZIP archive built in memory, for the native bundle and the OpenRaster
// export. Every entry has the same fixed header values (version 20, UTF-8 name flag 0x0800,
// method 0, time 0, date 1 January 1980, no extra field or comment), so the same entries in the
// same order always give the same bytes. Whatever compression an entry needs is applied by the
// caller before it is added.
//
// There is no ZIP64: more than 65535 entries, an entry of 4 GiB or more, or a local header or
// central directory starting at 4 GiB or beyond is refused as "unsupported .velmar feature",
// before anything of the refused entry is written.

#include "format/bundle_error.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace format {

class ZipWriter {
public:
  ZipWriter() = default;

  // Appends one entry; the name's bytes are written unchanged.
  [[nodiscard]] std::expected<void, BundleError> add_stored(std::string_view name,
                                                            std::span<const std::uint8_t> data);
  // The whole archive: the entries, the central directory and the end record.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, BundleError> finish() &&;

  std::uint16_t count() const noexcept { return count_; }

private:
  std::vector<std::uint8_t> archive_;
  std::vector<std::uint8_t> directory_;
  std::uint16_t count_ = 0;
};

// The CRC-32 of ZIP and zlib (reflected, initial value and final XOR all ones).
std::uint32_t zip_crc32(std::span<const std::uint8_t> bytes) noexcept;

} // namespace format
