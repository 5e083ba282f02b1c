// Our own reader of OpenEXR deep chunks. The header section was parsed already; this walks the
// offset table and the chunks of the first deep part. Nothing is sized from a count in the file
// alone: capacities are bounded, and the sample memory is checked before it is allocated.

#include "codecs/exr_deep.hpp"

#include "exr_stream.hpp"
#include "exr_support.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <new>

namespace codecs {
namespace {

using Stored = ExrPartLayout::Stored;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

CodecError malformed(std::string text) { return detail::exr_malformed(std::move(text)); }

// Clamping at the maximum keeps an oversized result large, so later range checks refuse it; a
// wrapped sum could land on a small, plausible value.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? kU64Max : r;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? kU64Max : r;
}

// The sum is formed in 64 bits and clamped to the 32-bit range, so window edges near the limit
// compare without wrapping.
std::int32_t saturating_add_i32(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{a} + b, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// The bytes are little-endian. The top byte is widened to unsigned before the shift, since
// shifting a value of 128 or more by 24 would not fit a signed int.
std::uint32_t load_u32(const std::uint8_t *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
}

// Reads the file from an absolute position; every read is bounded by the file.
class ChunkCursor {
public:
  explicit ChunkCursor(Bytes data) : data_(data) {}

  CodecResult<Bytes> take(std::uint64_t n, std::string_view what) {
    // Comparing n with the bytes left, instead of adding it to the position, keeps a huge n from
    // the file from overflowing. On failure the cursor stays where it was.
    if (position_ > data_.size() || data_.size() - position_ < n)
      return fail(malformed(fmt::format("truncated file while reading {}", what)));
    const Bytes out =
        data_.subspan(static_cast<std::size_t>(position_), static_cast<std::size_t>(n));
    position_ += n;
    return out;
  }
  CodecResult<std::int32_t> read_i32() {
    auto b = take(4, "an i32");
    if (!b)
      return fail(b.error());
    return static_cast<std::int32_t>(load_u32(b->data()));
  }
  CodecResult<std::uint64_t> read_u64() {
    auto b = take(8, "a u64");
    if (!b)
      return fail(b.error());
    return load_u32(b->data()) | std::uint64_t{load_u32(b->data() + 4)} << 32;
  }
  // Offsets are absolute. The end of the file itself is accepted, and the next read of one byte or
  // more then fails in take.
  CodecResult<void> seek(std::uint64_t offset) {
    if (offset > data_.size())
      return fail(
          malformed(fmt::format("chunk offset {} points past the end of the file", offset)));
    position_ = offset;
    return {};
  }
  std::uint64_t position() const { return position_; }
  std::uint64_t length() const { return data_.size(); }

private:
  Bytes data_;
  std::uint64_t position_ = 0;
};

// One chunk, kept between the two passes. The block's pixels are the rows y0 .. y0 + rows - 1
// and columns x0 .. x0 + row_width - 1 of the data window (a row, or a tile clipped to it).
struct DeepChunkRecord {
  // Has one entry more than the block has pixels, so pixel i owns the samples from entry i up to
  // entry i + 1. Counts 2, 0, 3 are held as 0, 2, 2, 5.
  std::vector<std::uint32_t> sample_offsets; // 0, then the block's running sample total
  std::uint64_t x0 = 0;
  std::uint64_t y0 = 0;
  // Used as a divisor by pixel_index; read_block_position leaves it at 1 or more.
  std::uint64_t row_width = 0;
  // Lets the second pass seek back to the same chunk and read its header again.
  std::uint64_t chunk_offset = 0;
  std::uint64_t packed_data_size = 0;
  std::uint64_t unpacked_data_size = 0;

  // Valid only after read_block_position has sized sample_offsets; on an empty vector the
  // subtraction would wrap.
  std::uint64_t pixel_count() const { return sample_offsets.size() - 1; }
  // The data-window index of the block's pixel i.
  std::uint64_t pixel_index(std::uint64_t i, std::uint64_t width) const {
    // With x0 = 4, y0 = 2, row_width 4 and an image width of 10, pixel 5 of the block is row 3,
    // column 5, so index 35.
    return saturating_add(saturating_mul(y0 + i / row_width, width), x0 + i % row_width);
  }
};

// Used for error text only. The position in the table is the compression code, so the order of the
// names matters.
const char *compression_name(std::uint8_t code) {
  static constexpr const char *kNames[] = {"NONE", "RLE",  "ZIPS", "ZIP16", "PIZ",      "PXR24",
                                           "B44",  "B44A", "DWAA", "DWAB",  "HTJ2K256", "HTJ2K32"};
  return code < std::size(kNames) ? kNames[code] : "unknown";
}

std::uint64_t sample_size(Stored s) { return s == Stored::Half ? 2 : 4; }

// The part being read and the state shared by both passes.
struct DeepRead {
  // These three are references, so the headers and limits must outlive the read.
  const ExrPartInfo &info;
  const ExrPartLayout &layout;
  const DecodeLimits &limits;
  std::uint32_t part_index = 0;
  bool multipart = false;
  // The sizes from here on start out empty: read_deep fills in the window size and the bytes per
  // sample, set_up_blocks the block grid.
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  bool tiled = false;
  std::uint64_t block_width = 0;
  std::uint64_t block_height = 1;
  // Stays 0 for scan line parts, which do not use it.
  std::uint64_t tiles_across = 0;
  std::uint64_t block_count = 0;
  // Summed over the channels at their stored sizes: one half and one 32-bit float channel give 6.
  std::uint64_t bytes_per_sample = 0;
};

// The image counts as placed only if the display window is at most 32768 on each side, passes the
// decode limits and contains the whole data window. Otherwise no offsets are set here, and the
// display size is still recorded.
void place_in_display_window(const ExrPartLayout &l, const DecodeLimits &limits, DeepImage &deep) {
  const std::int64_t dw = std::max<std::int64_t>(l.display_width, 1);
  const std::int64_t dh = std::max<std::int64_t>(l.display_height, 1);
  deep.display_width = static_cast<std::uint32_t>(std::min<std::int64_t>(dw, 0xFFFFFFFF));
  deep.display_height = static_cast<std::uint32_t>(std::min<std::int64_t>(dh, 0xFFFFFFFF));
  deep.placed_in_display_window =
      dw <= 32768 && dh <= 32768 &&
      check_decode_limits(limits, deep.display_width, deep.display_height, 4).has_value() &&
      l.data_x >= l.display_x && l.data_y >= l.display_y &&
      saturating_add_i32(l.display_x, dw) >= saturating_add_i32(l.data_x, deep.width) &&
      saturating_add_i32(l.display_y, dh) >= saturating_add_i32(l.data_y, deep.height);
  if (deep.placed_in_display_window) {
    // The difference is taken in 64 bits. The containment test above has already bounded it by the
    // display size, so the narrowing loses nothing.
    deep.x_offset = static_cast<std::int32_t>(std::int64_t{l.data_x} - l.display_x);
    deep.y_offset = static_cast<std::int32_t>(std::int64_t{l.data_y} - l.display_y);
  }
}

// Reads the block coordinates of the chunk at the cursor into the record; answers the block's
// index.
CodecResult<std::uint64_t> read_block_position(const DeepRead &r, ChunkCursor &cursor,
                                               DeepChunkRecord &record) {
  // A scan line chunk names its row in file coordinates, which may be negative, so data_y is
  // subtracted first: y = 5 with data_y = -3 is row 8. One chunk holds one row, so the row is also
  // the block index.
  if (!r.tiled) {
    auto y = cursor.read_i32();
    if (!y)
      return fail(y.error());
    std::int32_t row = 0;
    if (__builtin_sub_overflow(*y, r.layout.data_y, &row) || row < 0 ||
        static_cast<std::uint64_t>(row) >= r.height)
      return fail(malformed(fmt::format("scan line block y={} is outside the data window", *y)));
    record.x0 = 0;
    record.y0 = static_cast<std::uint64_t>(row);
    record.row_width = r.width;
    // The extra first entry stays 0; count_samples fills in the others.
    record.sample_offsets.assign(static_cast<std::size_t>(r.width) + 1, 0);
    return record.y0;
  }
  std::int32_t coords[4] = {};
  for (auto &c : coords) {
    auto v = cursor.read_i32();
    if (!v)
      return fail(v.error());
    c = *v;
  }
  const auto [tx, ty, lx, ly] = coords;
  if (lx != 0 || ly != 0)
    return fail(malformed(fmt::format(
        "deep tile at level ({},{}); only level 0 exists in a single-level file", lx, ly)));
  // These tests put the tile's first pixel inside the window, so the clipped width and height
  // computed below are at least 1 and their subtractions cannot wrap.
  if (tx < 0 || ty < 0 || static_cast<std::uint64_t>(tx) >= r.tiles_across ||
      saturating_mul(static_cast<std::uint64_t>(ty), r.block_height) >= r.height)
    return fail(malformed(fmt::format("tile ({},{}) is outside the data window", tx, ty)));
  record.y0 = static_cast<std::uint64_t>(ty) * r.block_height;
  record.x0 = static_cast<std::uint64_t>(tx) * r.block_width;
  // Edge tiles are cut to the window: with height 10 and tiles 4 rows high, tile row 2 starts at
  // row 8 and keeps 2 rows.
  const std::uint64_t rows = std::min(r.height, record.y0 + r.block_height) - record.y0;
  record.row_width = std::min(r.width, record.x0 + r.block_width) - record.x0;
  record.sample_offsets.assign(static_cast<std::size_t>(rows * record.row_width) + 1, 0);
  // Tiles are numbered row by row from the top left, the order that the seen flags use.
  return saturating_add(saturating_mul(static_cast<std::uint64_t>(ty), r.tiles_across),
                        static_cast<std::uint64_t>(tx));
}

// Decompresses a block's sample-count table: at the clipped size, or for an edge tile stored at
// the full tile size, at that size when the limits allow it.
CodecResult<std::vector<std::uint8_t>> unpack_count_table(const DeepRead &r, Bytes packed,
                                                          std::uint64_t pixels) {
  static constexpr std::string_view kWhat = "the sample-count table";
  const std::uint64_t clipped = 4 * pixels;
  const std::uint64_t max_alloc = r.limits.max_alloc;
  // A table of exactly the clipped size is copied raw. Any other size has to be unpacked, and
  // undoing the byte reordering needs a second buffer of the same size, hence 8 bytes a pixel
  // instead of 4.
  const std::uint64_t need = packed.size() == clipped ? clipped : 8 * pixels;
  if (need > max_alloc)
    return fail(CodecError::limit(
        fmt::format("{} needs {} bytes including decompression scratch, exceeding max_alloc {}",
                    kWhat, need, max_alloc)));
  std::uint64_t area = 0;
  // The bound on the area keeps area * 4 within 64 bits.
  const bool known = !__builtin_mul_overflow(r.block_width, r.block_height, &area) &&
                     area < (std::uint64_t{1} << 62);
  const std::uint64_t full = known ? area * 4 : 0;
  const std::uint8_t compression = r.layout.compression;
  // Scan lines and tiles that are not clipped have only one possible size, so there is nothing to
  // try twice.
  if (known && full <= clipped)
    return decompress_deep_block(compression, packed, clipped, kWhat);
  // For a clipped tile the full size is tried first and the clipped size second. Either result
  // will do, since count_samples reads only the first 4 * pixels bytes.
  if (known && max_alloc >= saturating_mul(2, full)) {
    auto whole = decompress_deep_block(compression, packed, full, kWhat);
    if (whole)
      return whole;
    return decompress_deep_block(compression, packed, clipped, kWhat);
  }
  // The full size is too big for the limits here, so only the clipped size is tried. If that fails
  // too, the error names the limit, because the table may simply be stored at the full size.
  auto table = decompress_deep_block(compression, packed, clipped, kWhat);
  if (table)
    return table;
  // clang-format off
  static constexpr const char *kNoSize = "{} of a {}x{} deep tile does not decode at the clipped size, and at the full tile size it needs {} bytes with its scratch copy, exceeding max_alloc {}";
  // clang-format on
  return fail(CodecError::limit(
      fmt::format(kNoSize, kWhat, r.block_width, r.block_height,
                  saturating_mul(saturating_mul(r.block_width, r.block_height), 8), max_alloc)));
}

// clang-format off
constexpr const char *kDeclared = "the chunk declares {} bytes of sample data, the count table implies {}";
// clang-format on

// Turns the row-wise cumulative table into the block's running totals and each pixel's count
// (stored at counts[pixel + 1], to become the image's offsets).
CodecResult<void> count_samples(const DeepRead &r, const std::vector<std::uint8_t> &table,
                                DeepChunkRecord &record, std::vector<std::uint64_t> &counts) {
  // The table restarts its running total on each row, while the block's totals go on. With rows of
  // 3, the table 2 2 5, 1 4 4 gives the totals 0 2 2 5 6 9 9 and the pixel counts 2 0 3 1 3 0.
  const std::uint64_t n = record.pixel_count();
  std::uint32_t base = 0;
  std::uint32_t previous = 0;
  const auto overflows = [] { return fail(malformed("the block's sample count overflows")); };
  for (std::uint64_t i = 0; i < n; ++i) {
    if (4 * i + 3 >= table.size())
      return fail(malformed("the count table is short"));
    const std::uint32_t v = load_u32(table.data() + 4 * i);
    // At a row start, previous still holds the last entry of the row before, which is that row's
    // total. It moves into base before the count starts again from 0; for the first row it adds
    // nothing.
    if (i % record.row_width == 0) {
      if (__builtin_add_overflow(base, previous, &base))
        return overflows();
      previous = 0;
    } else if (v < previous) {
      return fail(malformed("the sample-count table decreases (malformed cumulative counts)"));
    }
    const std::uint64_t pixel = record.pixel_index(i, r.width);
    // A saturated or out-of-range pixel index fails this test and writes nothing.
    if (pixel < counts.size() - 1)
      counts[static_cast<std::size_t>(pixel) + 1] = v - previous;
    if (__builtin_add_overflow(base, v, &record.sample_offsets[static_cast<std::size_t>(i) + 1]))
      return overflows();
    previous = v;
  }
  std::uint64_t implied = 0;
  // The table must account for exactly the declared data size: 9 samples at 6 bytes each need 54.
  // The second pass unpacks to that declared size, so the two have to agree before it runs.
  if (__builtin_mul_overflow(std::uint64_t{record.sample_offsets.back()}, r.bytes_per_sample,
                             &implied))
    return fail(malformed("the sample data size overflows"));
  if (implied != record.unpacked_data_size)
    return fail(malformed(fmt::format(kDeclared, record.unpacked_data_size, implied)));
  return {};
}

// First pass over one chunk: its header and sample-count table.
CodecResult<void> scan_chunk(const DeepRead &r, ChunkCursor &cursor, std::uint64_t chunk_area,
                             std::uint64_t offset, std::vector<std::uint8_t> &seen,
                             std::vector<std::uint64_t> &counts, DeepChunkRecord &record) {
  // An offset below chunk_area would point back into the headers or offset tables.
  if (offset < chunk_area || offset >= cursor.length())
    return fail(
        malformed(fmt::format("chunk offset {} is outside the chunk area of the file", offset)));
  if (auto ok = cursor.seek(offset); !ok)
    return ok;
  record.chunk_offset = offset;
  // Only multi-part files put a part number in front of each chunk.
  if (r.multipart) {
    auto part = cursor.read_i32();
    if (!part)
      return fail(part.error());
    if (*part < 0 || static_cast<std::uint32_t>(*part) != r.part_index)
      return fail(
          malformed(fmt::format("chunk declares part {}, expected {}", *part, r.part_index)));
  }
  auto block = read_block_position(r, cursor, record);
  if (!block)
    return fail(block.error());
  // The range test comes first so that the index into seen is valid. Refusing a second chunk for a
  // block also keeps the pixel counts of the first from being overwritten.
  if (*block >= r.block_count || seen[static_cast<std::size_t>(*block)])
    return fail(malformed(fmt::format("two chunks cover block {}", *block)));
  seen[static_cast<std::size_t>(*block)] = 1;
  std::uint64_t sizes[3] = {};
  for (auto &s : sizes) {
    auto v = cursor.read_u64();
    if (!v)
      return fail(v.error());
    s = *v;
  }
  const auto [table_size, data_size, unpacked_size] = sizes;
  const std::uint64_t left =
      cursor.length() > cursor.position() ? cursor.length() - cursor.position() : 0;
  // The sizes are subtracted one after the other from what is left, since the sum of two file
  // values could wrap.
  if (left < table_size || left - table_size < data_size)
    return fail(malformed("deep chunk sizes point past the end of the file"));
  record.packed_data_size = data_size;
  record.unpacked_data_size = unpacked_size;
  auto packed = cursor.take(table_size, "the sample-count table");
  if (!packed)
    return fail(packed.error());
  auto table = unpack_count_table(r, *packed, record.pixel_count());
  if (!table)
    return fail(table.error());
  return count_samples(r, *table, record, counts);
}

float widen_sample(Stored type, const std::uint8_t *p) {
  if (type == Stored::Half)
    return half_to_float(static_cast<std::uint16_t>(p[0] | p[1] << 8));
  const std::uint32_t bits = load_u32(p);
  // Integers are converted by value, so those above 2^24 may be rounded: 16777217 becomes
  // 16777216. Float samples keep their exact bits.
  if (type == Stored::Uint)
    return static_cast<float>(bits);
  return std::bit_cast<float>(bits);
}

// Second pass over one chunk: its sample data into the channels.
CodecResult<void> read_chunk_samples(const DeepRead &r, ChunkCursor &cursor,
                                     const DeepChunkRecord &record, DeepImage &deep) {
  static constexpr std::string_view kWhat = "the deep sample data";
  if (auto ok = cursor.seek(record.chunk_offset); !ok)
    return ok;
  // The fields before the sizes are a part number in multi-part files, then one row coordinate or
  // four tile coordinates. The first pass has checked them, so they are only stepped over.
  const int skipped = (r.multipart ? 1 : 0) + (r.tiled ? 4 : 1);
  for (int i = 0; i < skipped; ++i)
    if (auto v = cursor.read_i32(); !v)
      return fail(v.error());
  std::uint64_t table_size = 0;
  for (int i = 0; i < 3; ++i) {
    auto v = cursor.read_u64();
    if (!v)
      return fail(v.error());
    // The record holds the other two sizes; the table size is needed again only to skip the table.
    if (i == 0)
      table_size = *v;
  }
  if (auto t = cursor.take(table_size, "the sample-count table"); !t)
    return fail(t.error());
  auto packed = cursor.take(record.packed_data_size, kWhat);
  if (!packed)
    return fail(packed.error());
  auto data =
      decompress_deep_block(r.layout.compression, *packed, record.unpacked_data_size, kWhat);
  if (!data)
    return fail(data.error());

  const auto short_data = [] { return fail(malformed("the sample data is short")); };
  const std::vector<std::uint32_t> &so = record.sample_offsets;
  const std::uint64_t n = record.pixel_count();
  std::uint64_t consumed = 0;
  // Samples are stored row by row, and within a row channel by channel. A row with counts 2 and 1
  // in a half and a float channel holds 3 halves (6 bytes) and then 3 floats (12 bytes), so
  // consumed goes from 0 to 6 to 18.
  for (std::uint64_t s = 0; s < n; s += record.row_width) {
    const std::uint64_t m = std::min(record.row_width, n - s);
    const std::uint64_t row_base = so[static_cast<std::size_t>(s)];
    const std::uint64_t row_samples = so[static_cast<std::size_t>(s + m)] - row_base;
    for (std::size_t c = 0; c < deep.channels.size(); ++c) {
      const Stored type = r.layout.channel_types[c];
      const std::uint64_t size = sample_size(type);
      std::uint64_t part_size = 0;
      std::uint64_t end = 0;
      if (__builtin_mul_overflow(row_samples, size, &part_size) ||
          __builtin_add_overflow(consumed, part_size, &end))
        return fail(malformed("channel size overflows"));
      if (end > data->size())
        return short_data();
      const std::uint8_t *row = data->data() + consumed;
      std::vector<float> &samples = deep.channels[c].samples;
      for (std::uint64_t i = 0; i < m; ++i) {
        // The block's totals run across rows, so the row's base is taken off to get a sample index
        // within this channel's stretch.
        const std::uint64_t first = so[static_cast<std::size_t>(s + i)] - row_base;
        const std::uint64_t count =
            so[static_cast<std::size_t>(s + i + 1)] - so[static_cast<std::size_t>(s + i)];
        const std::uint64_t pixel = record.pixel_index(s + i, r.width);
        if (pixel + 1 >= deep.pixel_offsets.size())
          continue; // excluded by the block checks
        // The source position counts within the block, the destination within the whole image, so
        // the pixel offsets must already be running totals.
        const std::uint64_t dest = deep.pixel_offsets[static_cast<std::size_t>(pixel)];
        // Checks both ends of the copy: the source must stay in this channel's part of the row,
        // the destination in the channel's buffer.
        if ((first + count) * size > part_size || dest + count > samples.size())
          return short_data();
        for (std::uint64_t k = 0; k < count; ++k)
          samples[static_cast<std::size_t>(dest + k)] =
              widen_sample(type, row + (first + k) * size);
      }
      // Moves to the next channel by the full size of this one, whatever the pixel loop skipped.
      consumed = end;
    }
  }
  return {};
}

CodecResult<void> set_up_blocks(DeepRead &r) {
  if (!r.tiled) {
    r.block_width = r.width;
    r.block_height = 1;
    r.block_count = r.height;
    return {};
  }
  if (r.layout.level_mode != 0)
    return fail(detail::exr_unsupported(
        "deep mip-map or rip-map tiles (single-level tiles are supported)"));
  // At least 1, because both sizes are divisors below.
  r.block_width = std::max<std::uint64_t>(r.layout.tile_width, 1);
  r.block_height = std::max<std::uint64_t>(r.layout.tile_height, 1);
  // Rounds up so that a partial tile at the edge counts: width 10 with tiles 4 wide gives 3.
  r.tiles_across = (r.width + r.block_width - 1) / r.block_width;
  const std::uint64_t down = (r.height + r.block_height - 1) / r.block_height;
  if (__builtin_mul_overflow(r.tiles_across, down, &r.block_count))
    return fail(malformed("tile count overflows"));
  return {};
}

CodecResult<DeepImage> read_deep(DeepRead &r, const ExrHeaders &headers, Bytes bytes) {
  const ExrPartLayout &l = r.layout;
  if (l.data_width <= 0 || l.data_height <= 0)
    return fail(malformed("the data window is empty"));
  // The image keeps its size in 32-bit fields, so a larger window would be cut short by the casts
  // below.
  if (l.data_width > 0xFFFFFFFF || l.data_height > 0xFFFFFFFF)
    return fail(malformed("the data window is too large"));
  DeepImage deep;
  deep.width = static_cast<std::uint32_t>(l.data_width);
  deep.height = static_cast<std::uint32_t>(l.data_height);
  r.width = deep.width;
  r.height = deep.height;
  const std::size_t channel_count = l.channel_types.size();
  // Each pixel is charged 4 bytes per channel, and at least 4 when the part has no channels.
  if (auto ok = check_decode_limits(r.limits, deep.width, deep.height,
                                    4 * std::max<std::uint64_t>(channel_count, 1));
      !ok)
    return fail(ok.error());
  place_in_display_window(l, r.limits, deep);
  for (Stored s : l.channel_types)
    r.bytes_per_sample += sample_size(s);

  // The offset tables follow the header section, one per part in part order.
  auto header_end = detail::exr_check_header_section(bytes);
  if (!header_end)
    return fail(header_end.error());
  std::uint64_t table_at = *header_end;
  // Each table holds one 8-byte offset per chunk, so earlier parts with 10 and 20 chunks move the
  // start by 240 bytes. The caller has checked that part_index is within layouts.
  for (std::uint32_t p = 0; p < r.part_index; ++p)
    table_at = saturating_add(
        table_at, std::min<std::uint64_t>(headers.layouts[p].chunk_count, 16777216) * 8);
  ChunkCursor cursor(bytes);
  if (auto ok = cursor.seek(table_at); !ok)
    return fail(ok.error());
  std::vector<std::uint64_t> offsets;
  // The reservation is capped because the count comes from the file; a count that is too high runs
  // into the end of the file in the loop below.
  offsets.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(l.chunk_count, 1048576)));
  for (std::uint64_t i = 0; i < l.chunk_count; ++i) {
    auto offset = cursor.read_u64();
    if (!offset)
      return fail(offset.error());
    offsets.push_back(*offset);
  }
  const std::uint64_t chunk_area = cursor.position();
  if (auto ok = set_up_blocks(r); !ok)
    return fail(ok.error());

  // First pass: chunk headers and sample-count tables. Each pixel's count lands at
  // pixel_offsets[pixel + 1], and becomes the running total below.
  const std::size_t pixels = std::size_t{deep.width} * deep.height;
  deep.pixel_offsets.assign(pixels + 1, 0);
  // One flag per block. Every block covers at least one pixel, so there are never more flags than
  // pixels.
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(r.block_count), 0);
  std::vector<DeepChunkRecord> records;
  records.reserve(offsets.size());
  for (std::uint64_t offset : offsets) {
    DeepChunkRecord &record = records.emplace_back();
    if (auto ok = scan_chunk(r, cursor, chunk_area, offset, seen, deep.pixel_offsets, record); !ok)
      return fail(ok.error());
  }
  // scan_chunk refuses duplicates, so with no flag left at 0 each block was read exactly once and
  // every pixel has its count.
  const auto unseen = static_cast<std::uint64_t>(std::count(seen.begin(), seen.end(), 0));
  if (unseen > 0)
    return fail(malformed(
        fmt::format("{} of {} chunks are missing from the offset table", unseen, r.block_count)));
  // Sums in place, which works because entry p is already a total when entry p + 1 is reached: 0 2
  // 0 3 becomes 0 2 2 5.
  for (std::size_t p = 0; p < pixels; ++p)
    if (__builtin_add_overflow(deep.pixel_offsets[p], deep.pixel_offsets[p + 1],
                               &deep.pixel_offsets[p + 1]))
      return fail(malformed("the total sample count overflows"));
  const std::uint64_t total = deep.pixel_offsets.back();
  std::uint64_t memory = 0;
  // Samples are kept as 4-byte floats whatever their stored type, so half channels take twice
  // their size in the file. The limit is tested before any sample buffer exists.
  if (__builtin_mul_overflow(total, std::uint64_t{channel_count} * 4, &memory))
    return fail(malformed("the sample buffer size overflows"));
  if (memory > r.limits.max_alloc)
    return fail(CodecError::limit(fmt::format("deep samples need {} bytes, exceeding max_alloc {}",
                                              memory, r.limits.max_alloc)));
  const ExrPartInfo &info = r.info;
  for (std::size_t c = 0; c < channel_count; ++c) {
    DeepChannel &channel = deep.channels.emplace_back();
    channel.name = c < info.channels.size() ? info.channels[c].name : std::string{};
    // Integer channels are labelled F32 as well, since widen_sample turns them into floats.
    channel.source_kind = l.channel_types[c] == Stored::Half ? SampleType::F16 : SampleType::F32;
    // The buffers get their final size here, because read_chunk_samples writes by index and never
    // grows them.
    channel.samples.assign(static_cast<std::size_t>(total), 0.0f);
  }

  // Second pass: one chunk's sample data at a time.
  for (const DeepChunkRecord &record : records)
    if (auto ok = read_chunk_samples(r, cursor, record, deep); !ok)
      return fail(ok.error());
  return deep;
}

} // namespace

CodecResult<DeepImage> read_exr_deep(const ExrHeaders &headers, bool multipart, Bytes bytes,
                                     const DecodeLimits &limits) {
  const auto it = std::find_if(headers.parts.begin(), headers.parts.end(),
                               [](const ExrPartInfo &p) { return p.deep; });
  // With no deep part this is simply the number of parts; the iterator is not dereferenced until
  // the test below has passed.
  const auto index = static_cast<std::size_t>(it - headers.parts.begin());
  if (it == headers.parts.end() || index >= headers.layouts.size())
    return fail(detail::exr_unsupported("the file has no deep part"));
  const ExrPartLayout &layout = headers.layouts[index];
  const std::uint8_t compression = layout.compression;
  // Refused before any chunk is read, so decompress_deep_block sees only the three codes it can
  // handle.
  if (compression != EXR_COMPRESSION_NONE && compression != EXR_COMPRESSION_RLE &&
      compression != EXR_COMPRESSION_ZIPS)
    return fail(detail::exr_unsupported(
        fmt::format("deep data with {} compression (NONE, RLE and ZIPS are supported)",
                    compression_name(compression))));
  DeepRead read{*it, layout, limits};
  read.part_index = static_cast<std::uint32_t>(index);
  read.multipart = multipart;
  read.tiled = it->tiled;
  // The vectors of both passes may throw while they grow. Catching it here turns running out of
  // memory into an ordinary error result, and the partly built image is released on the way out.
  try {
    return read_deep(read, headers, bytes);
  } catch (const std::bad_alloc &) {
    return fail(CodecError::limit("cannot allocate the deep image"));
  }
}

} // namespace codecs
