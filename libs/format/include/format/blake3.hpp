#pragma once
// The unkeyed BLAKE3 hash (32-byte output) that names every tile and blob of a bundle.
//
// `Blake3` takes input in pieces of any size; `blake3_digest` and `content_hash_hex` hash one
// buffer. The hex text is 64 lowercase digits, the high digit of each byte first. None of these
// allocate beyond the hasher's fixed state, and none fail.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace format {

using Blake3Digest = std::array<std::uint8_t, 32>;

class Blake3 {
public:
  Blake3() noexcept;
  void update(std::span<const std::uint8_t> input) noexcept;
  Blake3Digest finalize() const noexcept;

private:
  struct Chunk {
    std::array<std::uint32_t, 8> cv;
    std::array<std::uint8_t, 64> block{};
    std::uint64_t counter = 0;
    std::uint32_t block_len = 0;
    std::uint32_t blocks_done = 0;
  };
  void push_chunk_cv(std::array<std::uint32_t, 8> cv, std::uint64_t total_chunks) noexcept;
  static void chunk_update(Chunk &chunk, std::span<const std::uint8_t> input) noexcept;

  Chunk chunk_;
  // One chaining value per level of the tree: 2^54 chunks cover any 64-bit input length.
  std::array<std::array<std::uint32_t, 8>, 54> stack_{};
  std::size_t stack_len_ = 0;
};

Blake3Digest blake3_digest(std::span<const std::uint8_t> bytes) noexcept;
std::string content_hash_hex(std::span<const std::uint8_t> bytes);

} // namespace format
