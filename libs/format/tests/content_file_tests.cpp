// The zstd form of content files, its size limits, and whole-file reads with their memory error.

#include "bundle_test_support.hpp"
#include "format/whole_file.hpp"
#include "format/zstd_entry.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using format_test::Bytes;
using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

// The fifth byte, after the four magic bytes, is the frame header descriptor, and its bits show
// which optional parts the frame has. A reader cannot learn the decoded size from this frame, so
// the size has to be supplied by the caller.
TEST(ZstdEntry, FrameHasTheChecksumAndAWindowButNoContentSize) {
  const Bytes frame = format::encode_zstd_entry(format_test::counting_bytes(65536));
  // Stops the test here if the frame is too short for the fixed indices used below.
  ASSERT_GE(frame.size(), 5u);
  EXPECT_EQ((Bytes{frame.begin(), frame.begin() + 4}), (Bytes{0x28, 0xB5, 0x2F, 0xFD}));
  const std::uint8_t descriptor = frame[4];
  EXPECT_EQ(descriptor >> 6, 0) << "no frame-content-size field";
  EXPECT_EQ(descriptor & 0x20, 0) << "not single-segment";
  EXPECT_NE(descriptor & 0x04, 0) << "content checksum";
  EXPECT_EQ(descriptor & 0x03, 0) << "no dictionary";
  // A second opinion from the command line tool, skipped on machines where it is not installed.
  if (format_test::have_tool("zstd")) {
    format_test::ScratchDir dir;
    format_test::write_bytes(dir.file("t.zst"), frame);
    EXPECT_TRUE(format_test::run_tool(fmt::format("zstd -t -q '{}'", dir.file("t.zst"))));
  }
}

// The first number is the largest size allowed and the second the exact size expected, if known.
// Falling one byte short of the expected size is corruption, while passing the maximum is a limit
// error; exactly 1000 bytes under a limit of 1000 is accepted. Nothing at all is a valid entry
// when both numbers are 0.
TEST(ZstdEntry, DecodesWithinItsLimits) {
  const Bytes short_tile = format::encode_zstd_entry(format_test::counting_bytes(65535));
  EXPECT_THAT(format::decode_zstd_entry(short_tile, 65536, 65536, "tiles/x.zst"),
              HasErrorText("corrupt .velmar bundle: tiles/x.zst: expected 65536 bytes, got 65535"));
  const Bytes longer = format::encode_zstd_entry(format_test::counting_bytes(1001));
  EXPECT_THAT(format::decode_zstd_entry(longer, 1000, std::nullopt, "blobs/b.zst"),
              HasErrorText("limit exceeded: blobs/b.zst exceeds 1000 bytes"));
  const Bytes exact = format::encode_zstd_entry(format_test::counting_bytes(1000));
  EXPECT_THAT(format::decode_zstd_entry(exact, 1000, std::nullopt, "blobs/b.zst"),
              HasValue(format_test::counting_bytes(1000)));
  // Only the first frame counts; what follows it is not read.
  Bytes two = exact;
  two.insert(two.end(), longer.begin(), longer.end());
  EXPECT_THAT(format::decode_zstd_entry(two, 1000, 1000, "t"), HasValue());
  EXPECT_THAT(format::decode_zstd_entry(format::encode_zstd_entry({}), 0, 0, "t"),
              HasValue(Bytes{}));
}

TEST(ZstdEntry, DamagedFramesAreCorrupt) {
  const Bytes frame = format::encode_zstd_entry(format_test::counting_bytes(5000));
  Bytes truncated(frame.begin(), frame.begin() + static_cast<long>(frame.size() / 2));
  Bytes flipped = frame;
  flipped[frame.size() - 2] ^= 0x55; // inside the checksum
  const Bytes skippable = {0x50, 0x2A, 0x4D, 0x18, 0, 0, 0, 0};
  // Covers no input, bytes that are no frame, a cut frame, a wrong checksum, and a skippable
  // frame, which carries no content of its own. All must end in the same kind of error, naming the
  // entry.
  for (const Bytes &bad : {Bytes{}, Bytes{1, 2, 3, 4, 5}, truncated, flipped, skippable})
    EXPECT_THAT(format::decode_zstd_entry(bad, 5000, 5000, "tiles/t.zst"),
                HasErrorContaining("corrupt .velmar bundle: tiles/t.zst: zstd: "));
}

// The unit is chosen before rounding, so 999999 stays in KB and shows as 1000.00. TB is the
// largest unit, which is why 3000000000000000 bytes become 3000.00 TB and not a larger unit.
TEST(WholeFile, ReservationTextsUseDecimalUnits) {
  const std::pair<std::uint64_t, const char *> cases[] = {
      {999, "999 bytes"},   {1000, "1.00 KB"},       {999999, "1000.00 KB"},
      {1500000, "1.50 MB"}, {2000000000, "2.00 GB"}, {3000000000000000, "3000.00 TB"}};
  for (const auto &[size, text] : cases)
    EXPECT_EQ(format::decimal_size_text(size), text);
  // Beyond what any buffer can hold, refused before anything is asked of the allocator.
  EXPECT_THAT(format::reserve_for_file(std::uint64_t{1} << 63),
              HasErrorText("not enough memory to read the whole file (9223372.04 TB)"));
}

TEST(WholeFile, ReadsInChunksOfAnySize) {
  format_test::ScratchDir dir;
  const Bytes content = format_test::counting_bytes(200001);
  format_test::write_bytes(dir.file("f"), content);
  // The chunk size may change how the file is read but not the result. 0 must still reach the end,
  // 1 reads in the smallest steps, 4096 leaves a short last piece because 200001 is no multiple of
  // it, and 67108864 is larger than the file.
  for (std::uint64_t chunk : {0u, 1u, 4096u, 67108864u})
    EXPECT_THAT(format::read_whole_file(dir.file("f"), chunk), HasValue(content));
  format_test::write_bytes(dir.file("empty"), {});
  EXPECT_THAT(format::read_whole_file(dir.file("empty"), 64), HasValue(Bytes{}));
  EXPECT_FALSE(format::read_whole_file(dir.file("missing"), 64).has_value());
}

} // namespace
