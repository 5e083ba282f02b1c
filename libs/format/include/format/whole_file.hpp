#pragma once
// Reading a whole file into memory with one reservation of its exact size, so a large bundle is
// never copied while it grows. Running out of memory is the I/O error "not enough memory to read
// the whole file ({size})", the size in decimal units ("999 bytes", "1.50 MB", at most "TB").

#include "format/atomic_write.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace format {

// Reads at most `chunk_bytes` per call (0 counts as 1) until a read gives nothing.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, IoError>
read_whole_file(const std::string &path, std::uint64_t chunk_bytes);

// An empty buffer with room for exactly `size` bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, IoError>
reserve_for_file(std::uint64_t size);

std::string decimal_size_text(std::uint64_t size);

} // namespace format
