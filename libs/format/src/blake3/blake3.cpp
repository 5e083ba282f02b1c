/*
 * Computes 32-byte BLAKE3 digests, in one call or piece by piece. Input fills 64-byte blocks,
 * sixteen blocks make a chunk, and a finished chunk is reduced to a chaining value that
 * push_chunk_cv merges into a stack of complete subtrees. The newest block and chunk stay
 * uncompressed until more input arrives, because the last ones need flags that only finalize can
 * set. finalize then folds the stack into the root.
 */
#include "format/blake3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace format {
namespace {

constexpr std::array<std::uint32_t, 8> kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                              0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
// Word i of the next round's message is word kPermutation[i] of this one, so word 0 comes from
// word 2.
constexpr std::array<std::uint8_t, 16> kPermutation = {2, 6,  3,  10, 7, 0,  4,  13,
                                                       1, 11, 12, 5,  9, 14, 15, 8};
constexpr std::size_t kBlockLen = 64;
constexpr std::size_t kChunkLen = 1024;
constexpr std::uint32_t kChunkStart = 1;
constexpr std::uint32_t kChunkEnd = 2;
constexpr std::uint32_t kParent = 4;
constexpr std::uint32_t kRoot = 8;

using Words8 = std::array<std::uint32_t, 8>;
using Words16 = std::array<std::uint32_t, 16>;

inline void mix(Words16 &s, int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
  s[a] = s[a] + s[b] + x;
  s[d] = std::rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = std::rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + y;
  s[d] = std::rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = std::rotr(s[b] ^ s[c], 7);
}

inline void round_fn(Words16 &s, const Words16 &m) {
  mix(s, 0, 4, 8, 12, m[0], m[1]);
  mix(s, 1, 5, 9, 13, m[2], m[3]);
  mix(s, 2, 6, 10, 14, m[4], m[5]);
  mix(s, 3, 7, 11, 15, m[6], m[7]);
  mix(s, 0, 5, 10, 15, m[8], m[9]);
  mix(s, 1, 6, 11, 12, m[10], m[11]);
  mix(s, 2, 7, 8, 13, m[12], m[13]);
  mix(s, 3, 4, 9, 14, m[14], m[15]);
}

Words16 compress(const Words8 &cv, const Words16 &block, std::uint64_t counter,
                 std::uint32_t block_len, std::uint32_t flags) {
  Words16 s = {cv[0],
               cv[1],
               cv[2],
               cv[3],
               cv[4],
               cv[5],
               cv[6],
               cv[7],
               kIv[0],
               kIv[1],
               kIv[2],
               kIv[3],
               static_cast<std::uint32_t>(counter),
               static_cast<std::uint32_t>(counter >> 32),
               block_len,
               flags};
  Words16 m = block;
  for (int r = 0; r < 7; ++r) {
    round_fn(s, m);
    if (r == 6)
      break;
    Words16 permuted;
    for (std::size_t i = 0; i < 16; ++i)
      permuted[i] = m[kPermutation[i]];
    m = permuted;
  }
  for (std::size_t i = 0; i < 8; ++i) {
    // The lower half must take in the upper half before the next line changes it.
    s[i] ^= s[i + 8];
    s[i + 8] ^= cv[i];
  }
  return s;
}

Words8 first_eight(const Words16 &w) {
  Words8 out;
  std::copy_n(w.begin(), 8, out.begin());
  return out;
}

// Little-endian on any host: bytes 01 02 03 04 give 0x04030201. A short block must be zero-padded,
// since all 64 bytes are read.
Words16 words_of(std::span<const std::uint8_t, kBlockLen> bytes) {
  Words16 w;
  for (std::size_t i = 0; i < 16; ++i)
    w[i] = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
           std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
  return w;
}

Words16 parent_block(const Words8 &left, const Words8 &right) {
  Words16 block;
  std::copy(left.begin(), left.end(), block.begin());
  std::copy(right.begin(), right.end(), block.begin() + 8);
  return block;
}

// What is left to compress at the end: the last block of a chunk or a parent node.
struct Output {
  Words8 cv;
  Words16 block;
  std::uint64_t counter;
  std::uint32_t block_len;
  std::uint32_t flags;
  Words8 chaining_value() const {
    return first_eight(compress(cv, block, counter, block_len, flags));
  }
};

} // namespace

Blake3::Blake3() noexcept { chunk_.cv = kIv; }

// The caller must pass no more than the chunk has room for; no chunk boundary is looked for here.
void Blake3::chunk_update(Chunk &chunk, std::span<const std::uint8_t> input) noexcept {
  while (!input.empty()) {
    // A full block is compressed only once another byte follows, so it cannot be the chunk's last
    // and needs no end flag.
    if (chunk.block_len == kBlockLen) {
      const std::uint32_t start = chunk.blocks_done == 0 ? kChunkStart : 0;
      chunk.cv =
          first_eight(compress(chunk.cv, words_of(chunk.block), chunk.counter, kBlockLen, start));
      ++chunk.blocks_done;
      chunk.block.fill(0);
      chunk.block_len = 0;
    }
    const std::size_t take = std::min(kBlockLen - chunk.block_len, input.size());
    std::memcpy(chunk.block.data() + chunk.block_len, input.data(), take);
    chunk.block_len += static_cast<std::uint32_t>(take);
    input = input.subspan(take);
  }
}

// total_chunks counts the chunk just finished and must not be 0, or the loop would find no set bit
// to stop at. With 4 (binary 100), chunk 3 joins chunk 2, that pair joins chunks 0 and 1, and one
// value is left on the stack.
void Blake3::push_chunk_cv(std::array<std::uint32_t, 8> cv, std::uint64_t total_chunks) noexcept {
  // Each trailing zero bit of the chunk count closes one complete subtree.
  while ((total_chunks & 1) == 0) {
    --stack_len_;
    cv = first_eight(compress(kIv, parent_block(stack_[stack_len_], cv), 0, kBlockLen, kParent));
    total_chunks >>= 1;
  }
  stack_[stack_len_++] = cv;
}

void Blake3::update(std::span<const std::uint8_t> input) noexcept {
  while (!input.empty()) {
    const std::size_t chunk_fill = chunk_.blocks_done * kBlockLen + chunk_.block_len;
    // Reached with 15 blocks done and 64 bytes held. Exactly 1024 bytes of input therefore stay in
    // chunk_ for finalize, and byte 1025 closes the chunk.
    if (chunk_fill == kChunkLen) {
      const Output out{chunk_.cv, words_of(chunk_.block), chunk_.counter, chunk_.block_len,
                       kChunkEnd | (chunk_.blocks_done == 0 ? kChunkStart : 0)};
      const std::uint64_t total = chunk_.counter + 1;
      push_chunk_cv(out.chaining_value(), total);
      chunk_ = Chunk{kIv, {}, total, 0, 0};
      continue;
    }
    const std::size_t take = std::min(kChunkLen - chunk_fill, input.size());
    chunk_update(chunk_, input.first(take));
    input = input.subspan(take);
  }
}

// Works on copies, so more input may follow. With no input at all, one block of length 0 is
// compressed.
Blake3Digest Blake3::finalize() const noexcept {
  Output out{chunk_.cv, words_of(chunk_.block), chunk_.counter, chunk_.block_len,
             kChunkEnd | (chunk_.blocks_done == 0 ? kChunkStart : 0)};
  // Goes from the top of the stack down, so the smallest and rightmost subtree is joined first,
  // with what has been folded so far as the right child.
  for (std::size_t i = stack_len_; i-- > 0;)
    out = Output{kIv, parent_block(stack_[i], out.chaining_value()), 0, kBlockLen, kParent};
  // Only this compression carries kRoot, which is why Output holds the inputs and not the result.
  const Words16 root = compress(out.cv, out.block, out.counter, out.block_len, out.flags | kRoot);
  Blake3Digest digest;
  for (std::size_t i = 0; i < 8; ++i)
    for (std::size_t b = 0; b < 4; ++b)
      digest[4 * i + b] = static_cast<std::uint8_t>(root[i] >> (8 * b));
  return digest;
}

Blake3Digest blake3_digest(std::span<const std::uint8_t> bytes) noexcept {
  Blake3 hasher;
  hasher.update(bytes);
  return hasher.finalize();
}

std::string content_hash_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const Blake3Digest digest = blake3_digest(bytes);
  std::string text(64, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // The high half goes first, so byte 0x3a becomes "3a".
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return text;
}

} // namespace format
