#pragma once
// The stored form of a bundle's content files ("tiles/{hash}.zst", "blobs/{hash}.zst"): one zstd
// frame at the fastest level, with the content checksum, without the content-size field and not
// single-segment, so any zstd decoder reads it.
//
// Decoding reads the first frame only and never grows its output past `max_bytes` + 1. With an
// expected length the output must be exactly that long ("{name}: expected {x} bytes, got {n}");
// without one, longer than `max_bytes` is the limit error "{name} exceeds {max} bytes". A bad
// magic number, a skippable frame or a damaged frame is "corrupt .velmar bundle: {name}: zstd:
// {decoder's message}".

#include "format/bundle_error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace format {

std::vector<std::uint8_t> encode_zstd_entry(std::span<const std::uint8_t> bytes);

[[nodiscard]] std::expected<std::vector<std::uint8_t>, BundleError>
decode_zstd_entry(std::span<const std::uint8_t> compressed, std::uint64_t max_bytes,
                  std::optional<std::uint64_t> expected_length, std::string_view name);

} // namespace format
