#pragma once
// A raw deflate stream (RFC 1951, no zlib header) decoded into a buffer that starts with room
// for `first_reserve` bytes and stops growing at `stop_after` bytes even if the stream goes on.
// The error is the decoder's message.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace format::zip {

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string>
inflate_raw(std::span<const std::uint8_t> input, std::uint64_t first_reserve,
            std::uint64_t stop_after);

} // namespace format::zip
