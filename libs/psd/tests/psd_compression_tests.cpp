/*
 * Exercises the channel codec from single PackBits rows up to whole blocks in the raw, RLE, zip
 * and zip-with-prediction forms. A ChannelLayout gives channels, width, height, depth and the PSB
 * flag, and from it the codec derives the decoded size that encoder and decoder are both held to.
 * Round trips feed the encoder's output straight back to the decoder, while hand-written byte
 * blocks pin the failure texts word for word. Rewording an error in the library therefore breaks
 * these tests.
 */
#include "psd/psd_compression.hpp"

#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using psd::ChannelLayout;
using psd::Compression;
using testing_support::HasErrorText;
using testing_support::HasValue;
using Bytes = std::vector<std::uint8_t>;

Compression kind(Compression::Kind k) { return Compression::of(k); }

Bytes packbits(const Bytes &row) {
  Bytes out;
  psd::packbits_encode_row(row, out);
  return out;
}

// A header byte n below 128 copies the next n + 1 bytes, and one above 128 repeats the next byte
// 257 - n times. So 0xFE, 1 stands for three 1s. The closing pair 3, 3 stays in the literal opened
// by 2, while the pair 5, 5 at the start of a row becomes a run. A run stops at 128 bytes, so 130
// zeros split into 128 (0x81) and 2 (0xFF).
TEST(PsdPackBits, RowsEncodeAsRunsAndLiterals) {
  EXPECT_EQ(packbits({1, 1, 1, 2, 3, 3}), (Bytes{0xFE, 1, 2, 2, 3, 3}));
  EXPECT_EQ(packbits({5, 5, 6}), (Bytes{0xFF, 5, 0, 6}));
  EXPECT_EQ(packbits(Bytes(130, 0)), (Bytes{0x81, 0, 0xFF, 0}));
  EXPECT_EQ(packbits({7}), (Bytes{0, 7}));
  EXPECT_EQ(packbits({}), Bytes{});
}

// Samples with runs, literals and a long flat stretch, so every PackBits form appears.
Bytes mixed_samples(std::size_t count) {
  Bytes samples(count);
  // Outside the flat stretch neighbouring values differ by 31 or 32 modulo 256, so no accidental
  // run forms there. The period of 97 does not line up with the row widths used below, so runs and
  // literals fall at shifting places in the rows.
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = i % 97 < 40 ? 0x55 : static_cast<std::uint8_t>(i * 31 + i / 7);
  return samples;
}

TEST(PsdCompression, EveryKindRoundTripsAtEveryDepth) {
  for (const std::uint16_t depth : {1, 8, 16, 32})
    for (const bool psb : {false, true})
      for (const auto k : {Compression::Kind::Raw, Compression::Kind::Rle, Compression::Kind::Zip,
                           Compression::Kind::ZipPrediction}) {
        // Prediction is left out at depth 1, which leaves 30 of the 32 combinations.
        if (depth == 1 && k == Compression::Kind::ZipPrediction)
          continue;
        const ChannelLayout layout{3, 9, 70, depth, psb};
        // The size runs from 420 bytes at depth 1 (9 pixels take 2 bytes, times 70 rows, times 3
        // channels) to 7560 at depth 32, far below the limit, so the result can be dereferenced
        // unchecked.
        const Bytes samples = mixed_samples(*psd::channel_layout_size(layout));
        auto encoded = psd::packbits_encode_parallel(kind(k), samples, layout);
        ASSERT_THAT(encoded, HasValue());
        EXPECT_THAT(psd::decode_channel(kind(k), *encoded, layout), HasValue(samples))
            << "depth " << depth << " psb " << psb << " kind " << int(k);
        // The check that does not hand back samples has to accept what the encoder produced, under
        // the same layout.
        EXPECT_THAT(psd::check_channel_data(kind(k), *encoded, layout), HasValue());
      }
}

TEST(PsdCompression, LayoutSizesAndLimits) {
  EXPECT_EQ(*psd::channel_layout_size({3, 10, 10, 16, false}), 600U);
  // Depth 4 counts one whole byte per sample, 4 * 3 = 12, whereas depth 1 packs eight pixels to a
  // byte and rounds each row up.
  EXPECT_EQ(*psd::channel_layout_size({1, 4, 3, 4, false}), 12U);
  EXPECT_EQ(*psd::channel_layout_size({1, 9, 1, 1, false}), 2U);
  // The limit is inclusive: 0x200000000 bytes (8 GiB) pass and one more fails.
  EXPECT_THAT(psd::channel_layout_size({1, 0x200000000ULL, 1, 8, false}), HasValue());
  EXPECT_THAT(psd::channel_layout_size({1, 0x200000001ULL, 1, 8, false}),
              HasErrorText("limit exceeded: decoded channel data exceeds MAX_DECODED_BYTES"));
  // This product does not fit 64 bits, so it must be caught as an overflow before a wrapped,
  // small-looking size could pass the limit.
  EXPECT_THAT(psd::channel_layout_size({UINT64_MAX, 2, 2, 8, false}),
              HasErrorText("limit exceeded: decoded size overflow"));
  // The limit comes before the kind: an impossible Unknown block reports the size.
  EXPECT_THAT(psd::decode_channel(Compression::from_code(7), {}, {1, 1ULL << 40, 1, 8, false}),
              HasErrorText("limit exceeded: decoded channel data exceeds MAX_DECODED_BYTES"));
}

// One block that must be refused; the name is printed on failure to tell the cases apart.
struct DecodeCase {
  const char *name;
  Compression compression;
  Bytes data;
  ChannelLayout layout;
  const char *error;
};

TEST(PsdCompression, BrokenBlocksFailWithTheirTexts) {
  const auto rle = kind(Compression::Kind::Rle);
  // The RLE blocks start with a 2-byte packed length per row. In "rle row past end" the length is
  // 9 but 2 bytes follow the table, hence 7 more at offset 2. In "run overflows row" 0xFE asks for
  // three bytes in a row of two. "rle implausible" wants 1000 bytes from one 2-byte run, which
  // yields at most 128. "zip empty" shows that even a layout of zero bytes needs a complete zlib
  // stream.
  const std::vector<DecodeCase> cases = {
      {"raw one short",
       kind(Compression::Kind::Raw),
       Bytes(3),
       {1, 2, 2, 8, false},
       "unexpected end of data at offset 3 (needed 1 more bytes)"},
      {"rle table short",
       rle,
       Bytes{0, 2},
       {1, 2, 2, 8, false},
       "unexpected end of data at offset 0 (needed 2 more bytes)"},
      {"rle implausible",
       rle,
       Bytes{0, 2, 0xFF, 0},
       {1, 1000, 1, 8, false},
       "decompression failed: RLE data too short for declared size"},
      {"rle row past end",
       rle,
       Bytes{0, 9, 0xFF, 0},
       {1, 2, 1, 8, false},
       "unexpected end of data at offset 2 (needed 7 more bytes)"},
      {"run overflows row",
       rle,
       Bytes{0, 2, 0xFE, 7},
       {1, 2, 1, 8, false},
       "decompression failed: PackBits run overflows row"},
      {"literal overflows row",
       rle,
       Bytes{0, 4, 2, 1, 2, 3},
       {1, 2, 1, 8, false},
       "decompression failed: PackBits literal overflows row"},
      {"literal truncated",
       rle,
       Bytes{0, 2, 2, 1},
       {1, 3, 1, 8, false},
       "decompression failed: PackBits literal truncated"},
      {"row ended early",
       rle,
       Bytes{0, 2, 0xFF, 4},
       {1, 3, 1, 8, false},
       "decompression failed: PackBits row ended early"},
      {"zip empty",
       kind(Compression::Kind::Zip),
       {},
       {1, 0, 0, 8, false},
       "decompression failed: incomplete zlib stream"},
      {"unknown",
       Compression::from_code(7),
       Bytes(4),
       {1, 2, 2, 8, false},
       "unsupported: compression method 7"},
  };
  for (const DecodeCase &c : cases)
    EXPECT_THAT(psd::decode_channel(c.compression, c.data, c.layout), HasErrorText(c.error))
        << c.name;
}

TEST(PsdCompression, RleIgnoresExtraBytesAndNoOpHeaders) {
  // Row 0: 0x80 (skipped), then a run of two 9s, then a stray byte; row 1 starts at its own count.
  const Bytes data{0, 4, 0, 2, 0x80, 0xFF, 9, 1, 0xFF, 3};
  EXPECT_THAT(psd::decode_channel(kind(Compression::Kind::Rle), data, {1, 2, 2, 8, false}),
              HasValue(Bytes{9, 9, 3, 3}));
  // Raw data may also be longer than the layout asks; the fifth byte is dropped.
  EXPECT_THAT(
      psd::decode_channel(kind(Compression::Kind::Raw), Bytes{1, 2, 3, 4, 5}, {1, 2, 2, 8, false}),
      HasValue(Bytes{1, 2, 3, 4}));
  // With no rows there is no length table, so empty input is a valid RLE block.
  EXPECT_THAT(psd::decode_channel(kind(Compression::Kind::Rle), {}, {1, 5, 0, 8, false}),
              HasValue(Bytes{}));
}

TEST(PsdCompression, ZlibStreamsMustFillTheirSize) {
  const ChannelLayout layout{1, 4, 2, 8, false};
  auto short_stream =
      psd::packbits_encode_parallel(kind(Compression::Kind::Zip), Bytes(7, 1), {1, 7, 1, 8, false});
  ASSERT_THAT(short_stream, HasValue());
  EXPECT_THAT(psd::decode_channel(kind(Compression::Kind::Zip), *short_stream, layout),
              HasErrorText("decompression failed: zlib stream produced 7 of 8 bytes"));
  // A stream may inflate to 1 MiB more than the layout needs. The surplus is cut off, leaving the
  // 8 declared bytes.
  auto padded = psd::packbits_encode_parallel(kind(Compression::Kind::Zip), Bytes(8 + (1 << 20), 2),
                                              {1, 8 + (1 << 20), 1, 8, false});
  EXPECT_THAT(psd::decode_channel(kind(Compression::Kind::Zip), *padded, layout),
              HasValue(Bytes(8, 2)));
  // One byte beyond that allowance turns the surplus into an error.
  auto too_long = psd::packbits_encode_parallel(
      kind(Compression::Kind::Zip), Bytes(9 + (1 << 20), 2), {1, 9 + (1 << 20), 1, 8, false});
  EXPECT_THAT(psd::decode_channel(kind(Compression::Kind::Zip), *too_long, layout),
              HasErrorText("limit exceeded: zlib output exceeds the declared size and padding "
                           "allowance"));
}

TEST(PsdCompression, PredictionAndEncoderLimits) {
  Bytes samples(8);
  // At one byte per sample the 8 samples fit this layout exactly, so the refusal comes from the
  // depth and not from the size.
  EXPECT_THAT(psd::packbits_encode_parallel(kind(Compression::Kind::ZipPrediction), samples,
                                            {1, 8, 1, 4, false}),
              HasErrorText("unsupported: prediction for depth 4"));
  EXPECT_THAT(
      psd::packbits_encode_parallel(kind(Compression::Kind::Rle), samples, {1, 9, 1, 8, false}),
      HasErrorText("invalid data: decoded buffer has 8 bytes, layout requires 9"));
  EXPECT_THAT(
      psd::packbits_encode_parallel(Compression::from_code(9), samples, {1, 8, 1, 8, false}),
      HasErrorText("unsupported: compression method 9"));
  // A row that packs to more than 65535 bytes needs the 4-byte counts of PSB.
  Bytes noisy(65536);
  // Neighbours differ by 7 or 8, so no runs form. The row becomes 512 literals of 128 bytes, and
  // their headers bring it to 66048 bytes, too many for a 2-byte length.
  for (std::size_t i = 0; i < noisy.size(); ++i)
    noisy[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  EXPECT_THAT(
      psd::packbits_encode_parallel(kind(Compression::Kind::Rle), noisy, {1, 65536, 1, 8, false}),
      HasErrorText("limit exceeded: RLE row exceeds 65535 bytes (use PSB)"));
  EXPECT_THAT(
      psd::packbits_encode_parallel(kind(Compression::Kind::Rle), noisy, {1, 65536, 1, 8, true}),
      HasValue());
  EXPECT_THAT(psd::packbits_encode_parallel(kind(Compression::Kind::Rle), {}, {1, 4, 0, 8, false}),
              HasValue(Bytes{}));
}

} // namespace
