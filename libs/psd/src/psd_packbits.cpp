/*
 * Compresses one channel's decoded samples as a plain copy, PackBits rows, a zlib stream, or a
 * zlib stream over delta-coded samples. The entry point checks the sample count against the
 * derived layout before choosing the method. For RLE it splits the rows into chunks that are
 * encoded in parallel, each into its own length table and packed buffer. The chunks are then
 * joined in row order, all tables first and all packed rows after, so the number of chunks doesn't
 * affect the bytes produced.
 */
#include "psd/psd_compression.hpp"

#include "psd_layout.hpp"
#include "psd_zlib.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <optional>

namespace psd {
namespace {

// Upper clamp on the reported pool concurrency, and so on the number of row chunks.
constexpr std::size_t kMaxChunks = 32;

// Stops at 128 because one PackBits header can't describe a longer run. The index must lie inside
// the row, since the count starts at 1.
std::size_t equal_run(std::span<const std::uint8_t> row, std::size_t i) {
  std::size_t count = 1;
  while (count < 128 && i + count < row.size() && row[i + count] == row[i])
    ++count;
  return count;
}

// False when fewer than three bytes are left, so a literal can run on to the end of the row.
bool three_equal_at(std::span<const std::uint8_t> row, std::size_t i) {
  return i + 2 < row.size() && row[i] == row[i + 1] && row[i] == row[i + 2];
}

struct EncodedChunk {
  std::vector<std::uint8_t> table;
  std::vector<std::uint8_t> packed;
  std::optional<PsdError> error;
};

// The rows [first, first + count) of the shared samples, with their byte-count table.
EncodedChunk encode_rows(std::span<const std::uint8_t> samples, std::uint64_t row_length,
                         std::size_t entry_width, std::uint64_t first, std::uint64_t count) {
  EncodedChunk chunk;
  chunk.table.assign(static_cast<std::size_t>(count) * entry_width, 0);
  // Room for one header byte per 128 literal bytes plus one, so a 300-byte row reserves 303.
  chunk.packed.reserve(static_cast<std::size_t>(count * (row_length + row_length / 128 + 1)));
  for (std::uint64_t r = 0; r < count; ++r) {
    const std::size_t before = chunk.packed.size();
    packbits_encode_row(samples.subspan(static_cast<std::size_t>((first + r) * row_length),
                                        static_cast<std::size_t>(row_length)),
                        chunk.packed);
    const std::uint64_t length = chunk.packed.size() - before;
    // The length must fit its table entry. The byte loop below would drop the high bits of a
    // larger one.
    if (entry_width == 2 && length > 0xFFFF) {
      chunk.error = PsdError::limit("RLE row exceeds 65535 bytes (use PSB)");
      return chunk;
    }
    if (length > 0xFFFFFFFFULL) {
      chunk.error = PsdError::limit("RLE row too large");
      return chunk;
    }
    // Stores the length high byte first: 0x0123 at width 2 is shifted by 8, then by 0, giving 01
    // 23.
    for (std::size_t b = 0; b < entry_width; ++b)
      chunk.table[static_cast<std::size_t>(r) * entry_width + b] =
          static_cast<std::uint8_t>(length >> (8 * (entry_width - 1 - b)));
  }
  return chunk;
}

std::expected<std::vector<std::uint8_t>, PsdError>
encode_rle(std::span<const std::uint8_t> samples, const DerivedLayout &derived, bool psb) {
  if (derived.rows == 0)
    return std::vector<std::uint8_t>{};
  const std::size_t entry_width = psb ? 4 : 2;
  const std::uint64_t workers = std::clamp<std::uint64_t>(base::pool_concurrency(), 1, kMaxChunks);
  // Both divisions round up. With 100 rows and 8 workers a chunk takes 13 rows, which makes 8
  // chunks, the last with 9 rows.
  const std::uint64_t per_chunk =
      std::max<std::uint64_t>(1, (derived.rows + workers - 1) / workers);
  const std::uint64_t chunk_count = (derived.rows + per_chunk - 1) / per_chunk;
  // Sized before the parallel part, so each task assigns only its own elements and needs no lock.
  std::vector<EncodedChunk> chunks(static_cast<std::size_t>(chunk_count));
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(chunk_count), 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t k = begin; k < end; ++k) {
          const auto first = static_cast<std::uint64_t>(k) * per_chunk;
          const auto count = std::min(per_chunk, derived.rows - first);
          chunks[static_cast<std::size_t>(k)] =
              encode_rows(samples, derived.row_length, entry_width, first, count);
        }
      });
  std::size_t total = 0;
  // Errors are examined in row order, so the one reported doesn't depend on which task finished
  // first.
  for (const EncodedChunk &chunk : chunks) {
    if (chunk.error)
      return std::unexpected(*chunk.error);
    total += chunk.table.size() + chunk.packed.size();
  }
  std::vector<std::uint8_t> out;
  out.reserve(total);
  for (const EncodedChunk &chunk : chunks)
    out.insert(out.end(), chunk.table.begin(), chunk.table.end());
  for (const EncodedChunk &chunk : chunks)
    out.insert(out.end(), chunk.packed.begin(), chunk.packed.end());
  return out;
}

} // namespace

// Appends to the output without clearing it; encode_rows relies on that to pack many rows into one
// buffer. The row 5 5 5 1 2 becomes FE 05 for the run, then 01 01 02 for the literal.
void packbits_encode_row(std::span<const std::uint8_t> row, std::vector<std::uint8_t> &out) {
  std::size_t i = 0;
  while (i < row.size()) {
    const std::size_t run = equal_run(row, i);
    if (run >= 2) {
      out.push_back(static_cast<std::uint8_t>(1 - static_cast<int>(run)));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    std::size_t length = 1;
    // A pair inside a literal stays there, because splitting it off costs more: 1 2 2 3 takes five
    // bytes as one literal, but six as literal, run, literal.
    while (length < 128 && i + length < row.size() && !three_equal_at(row, i + length))
      ++length;
    out.push_back(static_cast<std::uint8_t>(length - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i),
               row.begin() + static_cast<std::ptrdiff_t>(i + length));
    i += length;
  }
}

std::expected<std::vector<std::uint8_t>, PsdError>
packbits_encode_parallel(const Compression &compression, std::span<const std::uint8_t> samples,
                         const ChannelLayout &layout) {
  auto derived = derive_layout(layout);
  if (!derived)
    return std::unexpected(std::move(derived.error()));
  // encode_rows slices rows by offset, so the buffer has to match the layout before any method
  // runs.
  if (samples.size() != derived->size)
    return std::unexpected(PsdError::invalid(fmt::format(
        "decoded buffer has {} bytes, layout requires {}", samples.size(), derived->size)));
  switch (compression.kind) {
  case Compression::Kind::Raw:
    return std::vector<std::uint8_t>(samples.begin(), samples.end());
  case Compression::Kind::Rle:
    return encode_rle(samples, *derived, layout.psb);
  case Compression::Kind::Zip:
    return deflate_samples(samples);
  case Compression::Kind::ZipPrediction: {
    // Prediction works in place and the caller's samples are read-only, so it needs its own copy.
    std::vector<std::uint8_t> copy(samples.begin(), samples.end());
    if (auto applied = apply_prediction(copy, layout); !applied)
      return std::unexpected(std::move(applied.error()));
    return deflate_samples(copy);
  }
  case Compression::Kind::Unknown:
    break;
  }
  return std::unexpected(
      PsdError::unsupported(fmt::format("compression method {}", compression.code)));
}

} // namespace psd
