/*
 * Reads and writes lists of blocks made of a signature, key, length, data and padding. The reader
 * finds each block's padding by looking ahead for the next signature, and stores it only if it
 * differs from the usual form. Bytes that don't start a block go to the list's tail. Reader and
 * writer share one rule for whether a length takes 4 or 8 bytes, so the key must be known before
 * the length.
 */
#include "psd/psd_tagged_blocks.hpp"

#include "psd/psd_bytes.hpp"

#include <algorithm>
#include <array>

namespace psd {
namespace {

// In a PSB file these keys have an 8-byte length; others keep the 4-byte one.
constexpr std::array<const char *, 21> kLongKeys = {
    "LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2", "lnk3",
    "lnkE", "FEid", "FXid", "PxSD", "FELS", "artd", "extd", "cinf", "extn", "pths"};

bool is_block_signature(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<FourCC, 4> kSignatures = {fourcc("8BIM"), fourcc("8B64"),
                                                        fourcc("MIB8"), fourcc("46B8")};
  if (bytes.size() < 4)
    return false;
  const FourCC code{bytes[0], bytes[1], bytes[2], bytes[3]};
  return std::find(kSignatures.begin(), kSignatures.end(), code) != kSignatures.end();
}

// The padding count after a block's data: up to the next signature, else the even rule.
std::size_t padding_after(std::span<const std::uint8_t> rest, std::uint64_t length) {
  if (rest.size() < 4)
    return rest.size();
  // With 5 bytes of data followed by 00 and then 8BIM, count 0 finds no signature and count 1
  // does, so one byte is padding.
  for (std::size_t count = 0; count <= 3; ++count)
    if (rest.size() >= count + 4 && is_block_signature(rest.subspan(count)))
      return count;
  // No signature is near, so an odd length claims a byte only if that byte is zero.
  if (length % 2 == 1)
    return rest[0] == 0 ? 1 : 0;
  return 0;
}

} // namespace

bool is_long_length_key(bool psb, const FourCC &key) noexcept {
  if (!psb)
    return false;
  // Compares as many characters as the key has, so each table entry must be at least that long.
  return std::any_of(kLongKeys.begin(), kLongKeys.end(),
                     [&](const char *k) { return std::equal(key.begin(), key.end(), k); });
}

PsdResult<TaggedBlockList> read_tagged_block_list(PsdCursor &cursor, bool psb) {
  TaggedBlockList list;
  // 12 bytes are the smallest block: signature, key and a 4-byte length.
  while (cursor.remaining() >= 12) {
    auto ahead = cursor.read_bytes(4);
    if (!ahead)
      return std::unexpected(std::move(ahead.error()));
    // Not an error: the list ends here, and the four bytes already taken go first into the tail.
    if (!is_block_signature(*ahead)) {
      list.tail.assign(ahead->begin(), ahead->end());
      auto left = cursor.read_bytes(cursor.remaining());
      list.tail.insert(list.tail.end(), left->begin(), left->end());
      return list;
    }
    TaggedBlock block;
    std::copy(ahead->begin(), ahead->end(), block.signature.begin());
    auto key = read_fourcc(cursor);
    if (!key)
      return std::unexpected(std::move(key.error()));
    block.key = *key;
    auto length = read_length(cursor, is_long_length_key(psb, block.key));
    if (!length)
      return std::unexpected(std::move(length.error()));
    // Compared as 64-bit values before the cast. A length of 100 with 60 bytes left reports 40
    // missing.
    if (*length > cursor.remaining())
      return std::unexpected(PsdError::eof(cursor.position(), *length - cursor.remaining()));
    auto data = cursor.read_bytes(static_cast<std::size_t>(*length));
    block.data.assign(data->begin(), data->end());
    std::size_t pad_count = 0;
    {
      // A copy of the cursor looks ahead, so the real one moves only by the padding found.
      PsdCursor peek = cursor;
      auto remaining_bytes = peek.read_bytes(peek.remaining());
      pad_count = padding_after(*remaining_bytes, *length);
    }
    auto pad = cursor.read_bytes(pad_count);
    // Usual padding is one zero byte after odd data and none after even data. Two zeros after 6
    // bytes are stored, and so is missing padding after 5, as an empty value that makes the writer
    // add none.
    const bool standard =
        pad->size() == *length % 2 &&
        std::all_of(pad->begin(), pad->end(), [](std::uint8_t b) { return b == 0; });
    if (!standard)
      block.padding = Bytes(pad->begin(), pad->end());
    list.blocks.push_back(std::move(block));
  }
  auto left = cursor.read_bytes(cursor.remaining());
  list.tail.assign(left->begin(), left->end());
  return list;
}

PsdResult<void> write_tagged_block(Bytes &out, const TaggedBlock &block, bool psb,
                                   std::size_t alignment) {
  put_bytes(out, block.signature);
  put_bytes(out, block.key);
  const bool wide = is_long_length_key(psb, block.key);
  if (!wide && block.data.size() > 0xFFFFFFFFULL)
    return std::unexpected(section_too_large());
  if (wide)
    put_u64(out, block.data.size());
  else
    put_u32(out, static_cast<std::uint32_t>(block.data.size()));
  put_bytes(out, block.data);
  if (block.padding) {
    put_bytes(out, *block.padding);
  } else if (alignment > 1) {
    // With alignment 4, 6 bytes get 2 zeros. The outer modulo turns the 4 that 8 bytes would get
    // into 0.
    out.insert(out.end(), (alignment - block.data.size() % alignment) % alignment, 0);
  }
  return {};
}

PsdResult<void> write_tagged_blocks(Bytes &out, const std::vector<TaggedBlock> &blocks, bool psb) {
  for (const TaggedBlock &block : blocks)
    if (auto written = write_tagged_block(out, block, psb, 4); !written)
      return written;
  return {};
}

} // namespace psd
