// The stored ZIP writer: its fixed header values, its limits, and standard tools reading what it
// writes.

#include "bundle_test_support.hpp"
#include "format/zip_writer.hpp"
#include "support/expected_matchers.hpp"
#include "zip/zip_layout.hpp"

#include <gtest/gtest.h>

namespace {

using format_test::Bytes;
using format_test::text_bytes;
using testing_support::HasErrorText;
using testing_support::HasValue;

Bytes finished(format::ZipWriter &&writer) {
  auto bytes = std::move(writer).finish();
  EXPECT_THAT(bytes, HasValue());
  return bytes ? *bytes : Bytes{};
}

std::uint16_t u16_at(const Bytes &b, std::size_t at) { return format::zip::get_u16(&b[at]); }
std::uint32_t u32_at(const Bytes &b, std::size_t at) { return format::zip::get_u32(&b[at]); }

TEST(ZipWriter, AnEmptyArchiveIsTheEndRecordAlone) {
  const Bytes bytes = finished(format::ZipWriter{});
  const Bytes expected = {0x50, 0x4b, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0,
                          0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
}

TEST(ZipWriter, EntriesCarryTheFixedHeaderValuesInCallOrder) {
  format::ZipWriter writer;
  ASSERT_THAT(writer.add_stored("manifest.json", text_bytes("{}")), HasValue());
  ASSERT_THAT(writer.add_stored("empty", {}), HasValue());
  ASSERT_THAT(writer.add_stored("tiles/x.zst", text_bytes("abc")), HasValue());
  const Bytes b = finished(std::move(writer));

  // Local header of the first entry.
  EXPECT_EQ(u32_at(b, 0), 0x04034b50u);
  EXPECT_EQ(u16_at(b, 4), 20);
  EXPECT_EQ(u16_at(b, 6), 0x0800);
  EXPECT_EQ(u16_at(b, 8), 0);
  EXPECT_EQ(u16_at(b, 10), 0);
  EXPECT_EQ(u16_at(b, 12), 0x0021);
  EXPECT_EQ(u32_at(b, 14), format::zip_crc32(text_bytes("{}")));
  EXPECT_EQ(u32_at(b, 18), 2u);
  EXPECT_EQ(u32_at(b, 22), 2u);
  EXPECT_EQ(u16_at(b, 26), 13);
  EXPECT_EQ(u16_at(b, 28), 0);
  // The empty entry: CRC 0, sizes 0, the next local header straight after its name.
  const std::size_t second = 30 + 13 + 2;
  EXPECT_EQ(u32_at(b, second + 14), 0u);
  EXPECT_EQ(u32_at(b, second + 18), 0u);
  const std::size_t third = second + 30 + 5;
  EXPECT_EQ(u32_at(b, third), 0x04034b50u);

  // End record and central directory.
  const std::size_t end = b.size() - 22;
  EXPECT_EQ(u32_at(b, end), 0x06054b50u);
  EXPECT_EQ(u16_at(b, end + 8), 3);
  EXPECT_EQ(u16_at(b, end + 10), 3);
  const std::uint32_t dir = u32_at(b, end + 16);
  EXPECT_EQ(dir, third + 30 + 11 + 3);
  EXPECT_EQ(u32_at(b, end + 12), 3 * 46u + 13 + 5 + 11);
  std::size_t q = dir;
  std::vector<std::string> names;
  std::vector<std::uint32_t> offsets;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(u32_at(b, q), 0x02014b50u);
    EXPECT_EQ(u16_at(b, q + 4), 20);
    EXPECT_EQ(u16_at(b, q + 6), 20);
    EXPECT_EQ(u16_at(b, q + 8), 0x0800);
    EXPECT_EQ(u16_at(b, q + 14), 0x0021);
    EXPECT_EQ(u32_at(b, q + 38), 0u);
    const std::uint16_t n = u16_at(b, q + 28);
    names.emplace_back(reinterpret_cast<const char *>(&b[q + 46]), n);
    offsets.push_back(u32_at(b, q + 42));
    q += 46 + n;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"manifest.json", "empty", "tiles/x.zst"}));
  EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, second, third}));
}

TEST(ZipWriter, TheSameEntriesGiveTheSameBytes) {
  auto build = [] {
    format::ZipWriter writer;
    EXPECT_THAT(writer.add_stored("a", text_bytes("one")), HasValue());
    EXPECT_THAT(writer.add_stored("b/c", text_bytes("two")), HasValue());
    return finished(std::move(writer));
  };
  EXPECT_EQ(build(), build());
}

TEST(ZipWriter, TheEntryAfter65535IsRefusedAndLeavesTheArchiveWhole) {
  format::ZipWriter writer;
  for (int i = 0; i < 65535; ++i)
    ASSERT_THAT(writer.add_stored(fmt::format("{}", i), {}), HasValue());
  EXPECT_THAT(writer.add_stored("one too many", {}),
              HasErrorText("unsupported .velmar feature: more than 65535 zip entries (ZIP64 not "
                           "supported)"));
  const Bytes b = finished(std::move(writer));
  EXPECT_EQ(u16_at(b, b.size() - 12), 65535);
}

TEST(ZipWriter, CrcIsTheStandardOne) {
  EXPECT_EQ(format::zip_crc32({}), 0u);
  EXPECT_EQ(format::zip_crc32(text_bytes("123456789")), 0xCBF43926u);
}

// A small archive of the shapes a bundle holds, written to a file for the standard tools.
std::string write_sample_archive(const format_test::ScratchDir &dir) {
  format::ZipWriter writer;
  EXPECT_THAT(writer.add_stored("manifest.json", text_bytes("{\"format_version\": 1}")),
              HasValue());
  EXPECT_THAT(writer.add_stored("thumb.png", format_test::counting_bytes(300)), HasValue());
  EXPECT_THAT(writer.add_stored("blobs/empty.zst", {}), HasValue());
  EXPECT_THAT(writer.add_stored("tiles/big.zst", format_test::counting_bytes(70000)), HasValue());
  const auto path = dir.file("sample.velmar");
  format_test::write_bytes(path, finished(std::move(writer)));
  return path;
}

TEST(ZipWriter, UnzipTestsOurArchivesAsSound) {
  if (!format_test::have_tool("unzip"))
    GTEST_SKIP() << "unzip is not installed";
  format_test::ScratchDir dir;
  const auto path = write_sample_archive(dir);
  const auto out = format_test::run_tool(fmt::format("unzip -t '{}'", path));
  ASSERT_TRUE(out.has_value()) << "unzip -t refused the archive";
  EXPECT_NE(out->find("No errors detected"), std::string::npos) << *out;
}

TEST(ZipWriter, PythonsZipfileListsTheSameEntriesAndSizes) {
  if (!format_test::have_tool("python3"))
    GTEST_SKIP() << "python3 is not installed";
  format_test::ScratchDir dir;
  const auto path = write_sample_archive(dir);
  const auto out = format_test::run_tool(
      fmt::format("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                  "assert z.testzip() is None; "
                  "[print(i.filename, i.file_size, i.compress_type) for i in z.infolist()]\" '{}'",
                  path));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "manifest.json 21 0\nthumb.png 300 0\nblobs/empty.zst 0 0\n"
                  "tiles/big.zst 70000 0\n");
}

} // namespace
