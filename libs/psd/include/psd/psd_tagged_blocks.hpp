#pragma once
// Tagged blocks (a layer's additional information and the global blocks): signature, key, a
// length of 4 bytes (8 in PSB for the long-length keys), the data, then padding that the length
// does not count. Reading keeps unusual padding so that writing reproduces it.

#include "psd/cursor.hpp"
#include "psd/psd_file.hpp"

namespace psd {

// True only in PSB files for "LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph",
// "FMsk", "lnk2", "lnk3", "lnkE", "FEid", "FXid", "PxSD", "FELS", "artd", "extd", "cinf", "extn"
// and "pths".
[[nodiscard]] bool is_long_length_key(bool psb, const FourCC &key) noexcept;

struct TaggedBlockList {
  std::vector<TaggedBlock> blocks;
  Bytes tail; // the bytes where no further block starts
};

// Blocks until fewer than 12 bytes remain or the next 4 bytes are no block signature.
[[nodiscard]] PsdResult<TaggedBlockList> read_tagged_block_list(PsdCursor &cursor, bool psb);

// Signature, key, length, data, then the stored padding or zeros to a multiple of `alignment`.
[[nodiscard]] PsdResult<void> write_tagged_block(Bytes &out, const TaggedBlock &block, bool psb,
                                                 std::size_t alignment);
// Every block with alignment 4, as the global blocks are written.
[[nodiscard]] PsdResult<void> write_tagged_blocks(Bytes &out,
                                                  const std::vector<TaggedBlock> &blocks, bool psb);

} // namespace psd
