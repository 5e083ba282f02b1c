/*
 * Decodes the stored bytes of a channel to the size worked out by derive_layout, or checks them
 * without handing back samples. Both entry points compute the layout first and then switch on the
 * compression kind. Raw and RLE data are handled here, while both zip kinds go through
 * inflate_channel, followed by undo_prediction when decoding predicted data. RLE data opens with a
 * table of packed row lengths, which decides where each row starts. Failures are returned as
 * PsdError values.
 */
#include "psd/psd_compression.hpp"

#include "psd_layout.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace psd {
namespace {

std::unexpected<PsdError> no_memory() {
  return std::unexpected(PsdError::limit("not enough memory for the decoded channel data"));
}

// Reserving the full size up front turns a failed allocation into an ordinary error, and later
// appends within that size need no further allocation. A size above what a vector can hold throws
// length_error, hence the second handler.
std::expected<std::vector<std::uint8_t>, PsdError> reserved_output(std::uint64_t size) {
  std::vector<std::uint8_t> out;
  try {
    out.reserve(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc &) {
    return no_memory();
  } catch (const std::length_error &) {
    return no_memory();
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, PsdError> decode_raw(std::span<const std::uint8_t> data,
                                                              std::uint64_t size) {
  // Missing bytes are an error, but surplus bytes after the expected size are ignored.
  if (data.size() < size)
    return std::unexpected(PsdError::eof(data.size(), size - data.size()));
  auto out = reserved_output(size);
  if (out)
    out->assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
  return out;
}

// Appends exactly row_length bytes on success and stops there, even if packed bytes are left over.
// On failure, out may already hold part of the row.
std::expected<void, PsdError> unpack_row(std::span<const std::uint8_t> packed,
                                         std::uint64_t row_length, std::vector<std::uint8_t> &out) {
  const std::size_t end = out.size() + static_cast<std::size_t>(row_length);
  std::size_t i = 0;
  while (out.size() < end) {
    if (i >= packed.size())
      return std::unexpected(PsdError::decompression("PackBits row ended early"));
    // Read as signed, 0 to 127 copies the next header + 1 bytes, -127 to -1 repeats the next byte
    // 1 - header times, and -128 does nothing. For example, FE AA 01 11 22 unpacks to AA AA AA 11
    // 22.
    const auto header = static_cast<std::int8_t>(packed[i]);
    // Checking each literal and run against the room left stops one row from spilling into the
    // next.
    const std::size_t room = end - out.size();
    if (header >= 0) {
      const std::size_t count = static_cast<std::size_t>(header) + 1;
      if (i + count + 1 > packed.size())
        return std::unexpected(PsdError::decompression("PackBits literal truncated"));
      if (count > room)
        return std::unexpected(PsdError::decompression("PackBits literal overflows row"));
      out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i + 1),
                 packed.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
      i += count + 1;
    } else if (header != -128) {
      if (i + 1 >= packed.size())
        return std::unexpected(PsdError::decompression("PackBits run truncated"));
      const std::size_t count = static_cast<std::size_t>(1 - header);
      if (count > room)
        return std::unexpected(PsdError::decompression("PackBits run overflows row"));
      out.insert(out.end(), count, packed[i + 1]);
      i += 2;
    } else {
      ++i;
    }
  }
  return {};
}

std::expected<std::vector<std::uint64_t>, PsdError>
rle_counts(std::span<const std::uint8_t> data, const DerivedLayout &derived, bool psb) {
  const std::uint64_t width = psb ? 4 : 2;
  const std::uint64_t table = derived.rows * width;
  // Dividing back reveals a product that wrapped around; the test for zero rows avoids dividing by
  // zero.
  if (derived.rows > 0 && table / derived.rows != width)
    return std::unexpected(PsdError::limit("decoded size overflow"));
  if (data.size() < table)
    return std::unexpected(PsdError::eof(0, table - data.size()));
  // Allocated only after the table is known to fit in the data, so the row count is bounded by the
  // input size.
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(derived.rows));
  for (std::size_t row = 0; row < counts.size(); ++row) {
    std::uint64_t value = 0;
    for (std::uint64_t b = 0; b < width; ++b)
      value = (value << 8) | data[row * width + b];
    counts[row] = value;
  }
  return counts;
}

std::expected<std::vector<std::uint8_t>, PsdError>
decode_rle(std::span<const std::uint8_t> data, const DerivedLayout &derived, bool psb) {
  auto counts = rle_counts(data, derived, psb);
  if (!counts)
    return std::unexpected(std::move(counts.error()));
  const std::uint64_t table = counts->size() * (psb ? 4 : 2);
  // This cannot wrap, because rle_counts has already failed if the data is shorter than its table.
  const std::uint64_t remaining = data.size() - table;
  // PackBits gains most from a two-byte run that yields 128 bytes, a factor of 64. Ten remaining
  // bytes can give at most 640, so a larger declared size is refused before memory is reserved.
  // The first condition keeps the multiplication from overflowing.
  if (remaining <= UINT64_MAX / 64 && derived.size > remaining * 64)
    return std::unexpected(PsdError::decompression("RLE data too short for declared size"));
  auto out = reserved_output(derived.size);
  if (!out)
    return out;
  std::uint64_t position = table;
  for (const std::uint64_t count : *counts) {
    // The position never passes the end of the data, so the subtraction cannot wrap, and comparing
    // this way avoids adding a large count to the position.
    if (count > data.size() - position)
      return std::unexpected(PsdError::eof(position, position + count - data.size()));
    // Rows of zero length produce no output, but their counts still move the position.
    if (derived.row_length > 0) {
      const auto packed =
          data.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
      if (auto row = unpack_row(packed, derived.row_length, *out); !row)
        return std::unexpected(std::move(row.error()));
    }
    position += count;
  }
  return out;
}

// Checks just that the table and the sum of its counts fit in the data. The packed bytes are not
// looked at, so decode_rle can still fail on data that passes here.
std::expected<void, PsdError> check_rle(std::span<const std::uint8_t> data,
                                        const DerivedLayout &derived, bool psb) {
  auto counts = rle_counts(data, derived, psb);
  if (!counts)
    return std::unexpected(std::move(counts.error()));
  const std::uint64_t table = counts->size() * (psb ? 4 : 2);
  // The sum sticks at UINT64_MAX instead of wrapping to a small total that would pass the check.
  std::uint64_t sum = 0;
  for (const std::uint64_t count : *counts)
    sum = count > UINT64_MAX - sum ? UINT64_MAX : sum + count;
  if (sum > data.size() - table)
    return std::unexpected(PsdError::eof(data.size(), table + sum - data.size()));
  return {};
}

std::unexpected<PsdError> unknown_method(const Compression &compression) {
  return std::unexpected(
      PsdError::unsupported(fmt::format("compression method {}", compression.code)));
}

} // namespace

// The cast relies on the first four Kind values following the numeric codes. The code itself is
// kept even when unknown, so that it can be reported or written out again.
Compression Compression::from_code(std::uint16_t code) noexcept {
  return {code <= 3 ? static_cast<Kind>(code) : Kind::Unknown, code};
}

std::expected<std::uint64_t, PsdError> channel_layout_size(const ChannelLayout &layout) {
  auto derived = derive_layout(layout);
  if (!derived)
    return std::unexpected(std::move(derived.error()));
  return derived->size;
}

std::expected<std::vector<std::uint8_t>, PsdError>
decode_channel(const Compression &compression, std::span<const std::uint8_t> data,
               const ChannelLayout &layout) {
  auto derived = derive_layout(layout);
  if (!derived)
    return std::unexpected(std::move(derived.error()));
  switch (compression.kind) {
  case Compression::Kind::Raw:
    return decode_raw(data, derived->size);
  case Compression::Kind::Rle:
    return decode_rle(data, *derived, layout.psb);
  case Compression::Kind::Zip:
    return inflate_channel(data, derived->size, true);
  case Compression::Kind::ZipPrediction: {
    auto samples = inflate_channel(data, derived->size, true);
    if (!samples)
      return samples;
    // Prediction is undone in place and must follow inflation, because the differences were taken
    // before the data was compressed.
    if (auto undone = undo_prediction(*samples, layout); !undone)
      return std::unexpected(std::move(undone.error()));
    return samples;
  }
  case Compression::Kind::Unknown:
    break;
  }
  return unknown_method(compression);
}

std::expected<void, PsdError> check_channel_data(const Compression &compression,
                                                 std::span<const std::uint8_t> data,
                                                 const ChannelLayout &layout) {
  auto derived = derive_layout(layout);
  if (!derived)
    return std::unexpected(std::move(derived.error()));
  switch (compression.kind) {
  case Compression::Kind::Raw:
    if (data.size() < derived->size)
      return std::unexpected(PsdError::eof(data.size(), derived->size - data.size()));
    return {};
  case Compression::Kind::Rle:
    return check_rle(data, *derived, layout.psb);
  case Compression::Kind::Zip:
  case Compression::Kind::ZipPrediction: {
    // Passes false where decode_channel passes true, and uses only success or failure of the
    // result. Prediction is not undone here.
    auto checked = inflate_channel(data, derived->size, false);
    if (!checked)
      return std::unexpected(std::move(checked.error()));
    return {};
  }
  // An unknown method passes once the layout is valid, whereas decode_channel reports it as
  // unsupported.
  case Compression::Kind::Unknown:
    break;
  }
  return {};
}

} // namespace psd
