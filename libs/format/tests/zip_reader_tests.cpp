// The ZIP reader: archives of our writer and of Python's zipfile, and every bad-input rule with
// its text.

#include "bundle_test_support.hpp"
#include "format/zip_reader.hpp"
#include "format/zip_writer.hpp"
#include "support/expected_matchers.hpp"
#include "zip/zip_layout.hpp"

#include <gtest/gtest.h>

namespace {

using format_test::Bytes;
using format_test::text_bytes;
using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Builds an archive of stored entries in the given order, duplicates included. It returns a value,
// so it has to use EXPECT: gtest's ASSERT macros return from a void function only. If finishing
// fails, the result is an empty byte vector.
Bytes zip_of(const std::vector<std::pair<std::string, Bytes>> &entries) {
  format::ZipWriter writer;
  for (const auto &[name, data] : entries)
    EXPECT_THAT(writer.add_stored(name, data), HasValue());
  auto bytes = std::move(writer).finish();
  return bytes ? *bytes : Bytes{};
}

// Overwrites four bytes in place, lowest byte first as ZIP requires: 0x06054b50 becomes 50 4b 05
// 06. There is no bounds check, so the caller must keep `at + 3` inside the buffer.
void put32(Bytes &b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The two-byte counterpart, for counts, flags, methods and lengths. Using the four-byte one on
// such a field would also overwrite its neighbour.
void put16(Bytes &b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Offsets inside an archive of one entry named "a.txt" holding "hello".
constexpr std::size_t kOneCentral = 30 + 5 + 5;
// A local header takes 30 bytes and a central entry 46, each followed by the 5-byte name, and the
// data adds 5 more. The directory therefore starts at 40 and the end record at 91, in a file of
// 113 bytes. This holds only while the writer adds no extra fields or data descriptors.
constexpr std::size_t kOneEnd = kOneCentral + 46 + 5;
// Makes a new archive on each call, so a test can damage its copy without affecting the others.
Bytes one_entry() { return zip_of({{"a.txt", text_bytes("hello")}}); }

// A failed read is recorded as a test failure and gives an empty string. That keeps comparisons
// with "" honest: an entry that could not be read still fails the test. The default limit is 1
// MiB.
std::string read_text(const format::ZipBundle &zip, std::string_view name,
                      std::uint64_t max = 1 << 20) {
  auto bytes = zip.read_entry(name, max);
  EXPECT_THAT(bytes, HasValue());
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(ZipReader, ReadsWhatOurWriterWrites) {
  // Covers a small entry, a large one and one with no data at all, whose header is followed
  // directly by the next structure.
  const Bytes archive = zip_of({{"manifest.json", text_bytes("{}")},
                                {"tiles/t.zst", format_test::counting_bytes(100000)},
                                {"empty", {}}});
  auto zip = format::zip_bundle_reader(archive);
  ASSERT_THAT(zip, HasValue());
  ASSERT_EQ(zip->entries().size(), 3u);
  EXPECT_EQ(read_text(*zip, "manifest.json"), "{}");
  // The limit equals the entry's size here, which is still allowed.
  EXPECT_EQ(zip->read_entry("tiles/t.zst", 100000).value(), format_test::counting_bytes(100000));
  EXPECT_EQ(read_text(*zip, "empty"), "");
  // Reading twice gives equal bytes.
  EXPECT_EQ(read_text(*zip, "manifest.json"), "{}");
}

// One refused input. `make` is a function, so the archive is built while the test runs and a
// failure inside `zip_of` is counted against that test.
struct BadArchive {
  const char *what;
  std::function<Bytes()> make;
  const char *text;
};

// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadArchive &c, std::ostream *os) { *os << c.what; }

class ZipReaderRefuses : public testing::TestWithParam<BadArchive> {};

// Each case has to fail on opening, before any entry is read.
TEST_P(ZipReaderRefuses, WithThePartsText) {
  const Bytes archive = GetParam().make();
  EXPECT_THAT(format::zip_bundle_reader(archive), HasErrorText(GetParam().text));
}

// The fields damaged below sit at fixed ZIP offsets. From the end record they are +10 entry count,
// +12 directory size, +16 directory offset; from a central entry +8 flags, +20 compressed size,
// +28 name length, +30 extra length, +42 local header offset. The first case is 21 bytes long
// because an end record needs at least 22.
INSTANTIATE_TEST_SUITE_P(
    BadInput, ZipReaderRefuses,
    testing::Values(BadArchive{"21 bytes", [] { return Bytes(21, 0); },
                               "corrupt .velmar bundle: not a zip archive (too short)"},
                    BadArchive{"no end record", [] { return Bytes(1000, 0x41); },
                               "corrupt .velmar bundle: zip end-of-central-directory not found"},
                    BadArchive{"end record beyond the longest comment",
                               [] {
                                 // An empty archive is just the 22-byte end record. With 65536
                                 // bytes behind it, the record lies one byte further from the end
                                 // than the longest possible comment of 65535 allows.
                                 Bytes b = zip_of({});
                                 b.resize(b.size() + 65536, 0);
                                 return b;
                               },
                               "corrupt .velmar bundle: zip end-of-central-directory not found"},
                    BadArchive{"directory past the end record",
                               [] {
                                 Bytes b = one_entry();
                                 // The directory starts at 40, so a size of 1000 runs far past the
                                 // end record at 91.
                                 put32(b, kOneEnd + 12, 1000);
                                 return b;
                               },
                               "corrupt .velmar bundle: zip central directory out of range"},
                    BadArchive{"directory offset far beyond the file",
                               [] {
                                 Bytes b = one_entry();
                                 // Offset plus the directory's 51 bytes would wrap in 32 bits:
                                 // 0xFFFFFFF0 + 51 gives 35, which looks like a valid position.
                                 // The range test must therefore use a wider sum or subtract.
                                 put32(b, kOneEnd + 16, 0xFFFFFFF0u);
                                 return b;
                               },
                               "corrupt .velmar bundle: zip central directory out of range"},
                    BadArchive{"count larger than the directory",
                               [] {
                                 Bytes b = one_entry();
                                 // The directory holds 51 bytes, all used by the first entry, so
                                 // nothing is left for the second one that the count promises.
                                 put16(b, kOneEnd + 10, 2);
                                 return b;
                               },
                               "corrupt .velmar bundle: truncated zip central directory entry"},
                    BadArchive{"huge count on a small directory",
                               [] {
                                 Bytes b = one_entry();
                                 // The largest count the field can hold ends the same way as a
                                 // count of 2: the walk stops at the second entry.
                                 put16(b, kOneEnd + 10, 65535);
                                 return b;
                               },
                               "corrupt .velmar bundle: truncated zip central directory entry"},
                    BadArchive{"bad central signature",
                               [] {
                                 Bytes b = one_entry();
                                 b[kOneCentral] = 0;
                                 return b;
                               },
                               "corrupt .velmar bundle: bad zip central directory entry"},
                    BadArchive{"name longer than the directory",
                               [] {
                                 Bytes b = one_entry();
                                 // The fixed 46 bytes are present, but a name of 200 bytes does
                                 // not fit in the 5 that remain.
                                 put16(b, kOneCentral + 28, 200);
                                 return b;
                               },
                               "corrupt .velmar bundle: zip entry name out of range"},
                    BadArchive{"encrypted",
                               [] {
                                 Bytes b = one_entry();
                                 // Bit 0 marks an encrypted entry and is the one that matters
                                 // here; bit 11, also set in 0x0801, only says that the name is
                                 // UTF-8.
                                 put16(b, kOneCentral + 8, 0x0801);
                                 return b;
                               },
                               "unsupported .velmar feature: encrypted zip entries"},
                    BadArchive{"extra field past the directory",
                               [] {
                                 Bytes b = one_entry();
                                 // The name still fits, so this gets past the name check, but the
                                 // whole entry would need 46 + 5 + 10 = 61 bytes of a 51-byte
                                 // directory.
                                 put16(b, kOneCentral + 30, 10);
                                 return b;
                               },
                               "corrupt .velmar bundle: zip central directory entry out of range"},
                    BadArchive{"bad local signature",
                               [] {
                                 Bytes b = one_entry();
                                 // Breaks the second signature byte of the local header at offset
                                 // 0. The directory is intact, so opening must follow each entry
                                 // to its local header to notice this.
                                 b[1] = 0;
                                 return b;
                               },
                               "corrupt .velmar bundle: bad zip local header"},
                    BadArchive{"local header offset past the end",
                               [] {
                                 Bytes b = one_entry();
                                 // The directory entry itself is well formed, but the local header
                                 // it points to lies beyond the file.
                                 put32(b, kOneCentral + 42, 0xFFFFFFFFu);
                                 return b;
                               },
                               "corrupt .velmar bundle: truncated zip"},
                    BadArchive{"declared size far beyond the file",
                               [] {
                                 Bytes b = one_entry();
                                 // Both headers can be read by now, so the error is able to name
                                 // the entry whose data does not fit.
                                 put32(b, kOneCentral + 20, 0xFFFFFF00u);
                                 return b;
                               },
                               "corrupt .velmar bundle: zip entry `a.txt` out of range"},
                    BadArchive{"truncated archive",
                               [] {
                                 // Cutting 3900 bytes from the data leaves the end record whole,
                                 // now at 1186 in a file of 1208 bytes. It still gives the
                                 // directory's old offset, 30 + 5 + 5000 = 5035, which lies past
                                 // the record.
                                 Bytes b = zip_of({{"a.txt", format_test::counting_bytes(5000)}});
                                 b.erase(b.begin() + 100, b.begin() + 4000);
                                 return b;
                               },
                               "corrupt .velmar bundle: zip central directory out of range"}));

TEST(ZipReader, AnEndRecordAloneIsAnEmptyArchive) {
  // With no entries the archive is the end record alone, 22 bytes, the shortest input that can be
  // opened.
  const Bytes archive = zip_of({});
  auto zip = format::zip_bundle_reader(archive);
  ASSERT_THAT(zip, HasValue());
  EXPECT_TRUE(zip->entries().empty());
  // Opening does not require a manifest; its absence shows up only when it is asked for.
  EXPECT_THAT(zip->read_entry("manifest.json", 100),
              HasErrorText("corrupt .velmar bundle: missing `manifest.json`"));
}

TEST(ZipReader, FindsTheEndRecordBehindTheLongestComment) {
  Bytes archive = one_entry();
  // The comment length is set to match the bytes added next. The record then starts 65557 bytes
  // before the end, the furthest place it can be, one byte nearer than in the refused case above.
  put16(archive, kOneEnd + 20, 65535);
  archive.resize(archive.size() + 65535, 0x20);
  auto zip = format::zip_bundle_reader(archive);
  ASSERT_THAT(zip, HasValue());
  EXPECT_EQ(read_text(*zip, "a.txt"), "hello");
}

TEST(ZipReader, ASignatureInsideTheCommentIsTakenForTheEndRecord) {
  Bytes archive = one_entry();
  // The real end record is correct and declares exactly the 30 bytes that follow it.
  put16(archive, kOneEnd + 20, 30);
  Bytes comment(30, 0x20);
  put32(comment, 4, 0x06054b50u); // 26 bytes before the end
  // Gives the false record an impossible directory offset, so the error shows which record was
  // used. Its comment length field holds two spaces, 0x2020 or 8224, though only 4 bytes follow
  // it. It is taken all the same, so that length is not compared with the file, and there is no
  // second try with the real record.
  put32(comment, 4 + 16, 0xFFFFFFFFu);
  archive.insert(archive.end(), comment.begin(), comment.end());
  EXPECT_THAT(format::zip_bundle_reader(archive),
              HasErrorText("corrupt .velmar bundle: zip central directory out of range"));
}

TEST(ZipReader, DuplicateNamesFindTheFirst) {
  const Bytes archive =
      zip_of({{"a", text_bytes("first")}, {"b", {}}, {"a", text_bytes("second")}});
  auto zip = format::zip_bundle_reader(archive);
  ASSERT_THAT(zip, HasValue());
  // Duplicates are kept in the list; only the lookup by name settles on the first.
  EXPECT_EQ(zip->entries().size(), 3u);
  EXPECT_EQ(read_text(*zip, "a"), "first");
}

TEST(ZipReader, ChecksSizeLimitAndCrcOnlyWhenAnEntryIsRead) {
  Bytes archive = zip_of({{"a.txt", format_test::counting_bytes(100)}});
  // The directory follows the 30-byte header, the 5-byte name and 100 bytes of data, so it starts
  // at 135.
  const std::size_t central = 30 + 5 + 100;
  {
    auto zip = format::zip_bundle_reader(archive);
    ASSERT_THAT(zip, HasValue());
    // The limit is inclusive: 100 bytes are refused at 99 and accepted at 100.
    EXPECT_THAT(zip->read_entry("a.txt", 99),
                HasErrorText("limit exceeded: zip entry `a.txt` is 100 bytes (max 99)"));
    EXPECT_THAT(zip->read_entry("a.txt", 100), HasValue());
  }
  // Offset 16 of the central entry holds the CRC. The archive still opens with a wrong one, and
  // only reading the entry reveals it.
  put32(archive, central + 16, 12345);
  auto zip = format::zip_bundle_reader(archive);
  ASSERT_THAT(zip, HasValue());
  EXPECT_THAT(zip->read_entry("a.txt", 100),
              HasErrorText("corrupt .velmar bundle: zip entry `a.txt` failed its CRC check"));
  // A stored entry whose declared size differs from its stored length.
  put32(archive, central + 24, 90);
  // The declared size is now 90 against 100 stored bytes, and the CRC is still the wrong one from
  // before. The size error appears, so the size is compared before the CRC.
  auto shorter = format::zip_bundle_reader(archive);
  ASSERT_THAT(shorter, HasValue());
  EXPECT_THAT(shorter->read_entry("a.txt", 100),
              HasErrorText("corrupt .velmar bundle: zip entry `a.txt` has wrong size"));
}

TEST(ZipReader, RefusesOtherCompressionMethodsWhenRead) {
  Bytes archive = one_entry();
  // Offset 10 of the central entry is the compression method. The local header still says stored,
  // so the refusal shows that the directory's value is the one used.
  put16(archive, kOneCentral + 10, 12);
  auto zip = format::zip_bundle_reader(archive);
  ASSERT_THAT(zip, HasValue());
  EXPECT_THAT(zip->read_entry("a.txt", 100),
              HasErrorText("unsupported .velmar feature: zip compression method 12 for `a.txt`"));
}

TEST(ZipReader, InvalidUtf8NamesAreMatchedWithReplacementCharacters) {
  // The byte 0xFF cannot occur in valid UTF-8, yet the writer takes the name as it is.
  const Bytes archive = zip_of({{"bad\xff.txt", text_bytes("x")}});
  auto zip = format::zip_bundle_reader(archive);
  ASSERT_THAT(zip, HasValue());
  // The bad byte becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(zip->entries()[0].name, "bad\xEF\xBF\xBD.txt");
  EXPECT_EQ(read_text(*zip, "bad\xEF\xBF\xBD.txt"), "x");
  // Names asked for are not converted, so the raw bytes the archive was written with no longer
  // match the listed name.
  EXPECT_THAT(zip->read_entry("bad\xff.txt", 10), HasErrorContaining("missing"));
}

TEST(ZipReader, NamesThatClimbOutAreOnlyEverLookedUp) {
  using namespace std::string_literals;
  // The `s` suffix keeps the name with the zero byte whole; built from a plain literal, the string
  // would stop at `nul`.
  const std::vector<std::string> hostile = {"../outside.txt", "/etc/absolute", "dir\\back\\slash",
                                            "nul\0byte"s, "tiles/../../up.zst"};
  std::vector<std::pair<std::string, Bytes>> entries = {{"manifest.json", text_bytes("{}")}};
  for (const auto &name : hostile)
    entries.emplace_back(name, text_bytes("payload"));
  format_test::ScratchDir dir;
  // A default-constructed directory iterator is the end iterator, so the distance is the number of
  // items in the directory. It is taken before the archive is opened and compared again after the
  // reads.
  const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  const Bytes archive = zip_of(entries);
  auto zip = format::zip_bundle_reader(archive);
  ASSERT_THAT(zip, HasValue());
  EXPECT_EQ(read_text(*zip, "manifest.json"), "{}");
  // Such a name matches only itself, never a normalised form, and nothing touches the disk.
  EXPECT_THAT(zip->read_entry("outside.txt", 100), HasErrorContaining("missing"));
  EXPECT_THAT(zip->read_entry("up.zst", 100), HasErrorContaining("missing"));
  // The full name, dots included, is an ordinary key for the lookup.
  EXPECT_EQ(read_text(*zip, "../outside.txt"), "payload");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
  // Looks one level above the scratch directory, where `../outside.txt` would land if it were
  // resolved against it.
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "outside.txt"));
}

TEST(ZipReader, ReadsStoredAndDeflatedArchivesOfPythonsZipfile) {
  // The test needs an outside tool, so it is skipped, not failed, where that is missing.
  if (!format_test::have_tool("python3"))
    GTEST_SKIP() << "python3 is not installed";
  format_test::ScratchDir dir;
  const auto path = dir.file("py.zip");
  // `i%251` has to follow the same pattern as `counting_bytes`, which the result is compared with
  // below. The archive comment puts 14 bytes after the end record, so the reader has to search
  // backwards for it.
  ASSERT_TRUE(format_test::run_tool(fmt::format(
      "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
      "z.writestr('stack.xml', 'x'*50000, zipfile.ZIP_DEFLATED); "
      "z.writestr('data/raw.bin', bytes(i%251 for i in range(70000)), zipfile.ZIP_STORED); "
      "z.writestr('empty', b'', zipfile.ZIP_DEFLATED); z.comment=b'made by python'; "
      "z.close()\" '{}'",
      path)));
  const Bytes archive = format_test::read_bytes(path);
  auto zip = format::zip_bundle_reader(archive);
  ASSERT_THAT(zip, HasValue());
  EXPECT_EQ(read_text(*zip, "stack.xml"), std::string(50000, 'x'));
  EXPECT_EQ(zip->read_entry("data/raw.bin", 70000).value(), format_test::counting_bytes(70000));
  // An empty entry marked as deflated must still read as no bytes.
  EXPECT_EQ(read_text(*zip, "empty"), "");
  // The limit applies to the unpacked size: 50000 equal characters deflate to far less, yet the
  // entry is refused at 49999.
  EXPECT_THAT(zip->read_entry("stack.xml", 49999),
              HasErrorText("limit exceeded: zip entry `stack.xml` is 50000 bytes (max 49999)"));
  // A readable ZIP is not enough to be a bundle: this one has no `manifest.json`.
  EXPECT_FALSE(format::looks_like_bundle(archive));
}

TEST(ZipReader, ADeflateStreamLongerThanDeclaredIsTheWrongSize) {
  if (!format_test::have_tool("python3"))
    GTEST_SKIP() << "python3 is not installed";
  format_test::ScratchDir dir;
  const auto path = dir.file("long.zip");
  ASSERT_TRUE(format_test::run_tool(
      fmt::format("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                  "z.writestr('a', 'y'*1000, zipfile.ZIP_DEFLATED); z.close()\" '{}'",
                  path)));
  Bytes archive = format_test::read_bytes(path);
  // Declare 10 bytes in the central directory: the stream goes on past them.
  const std::size_t end = archive.size() - 22;
  // The script sets no comment, so the end record is exactly the last 22 bytes, and the directory
  // offset is at +16 within it.
  const std::size_t central = format::zip::get_u32(&archive[end + 16]);
  // Offset 24 of the central entry is the uncompressed size. The stream still unpacks to 1000
  // bytes, so stopping quietly at 10 would hide the mismatch.
  put32(archive, central + 24, 10);
  auto zip = format::zip_bundle_reader(archive);
  ASSERT_THAT(zip, HasValue());
  EXPECT_THAT(zip->read_entry("a", 1000),
              HasErrorText("corrupt .velmar bundle: zip entry `a` has wrong size"));
  // Damaged deflate data names the decoder's fault.
  const std::uint64_t data = zip->entries()[0].data_offset;
  // The low bits of 0xFF announce a last block of type 3, which deflate reserves as an error, so
  // decoding fails at the very first block.
  for (std::size_t i = 0; i < 8; ++i)
    archive[data + i] = 0xFF;
  auto damaged = format::zip_bundle_reader(archive);
  ASSERT_THAT(damaged, HasValue());
  // Only the start of the message is compared, since the rest is the decoder's own text.
  EXPECT_THAT(damaged->read_entry("a", 1000),
              HasErrorContaining("corrupt .velmar bundle: zip entry `a`: "));
}

TEST(ZipReader, ProbeRecognisesBundles) {
  const Bytes native = zip_of({{"manifest.json", text_bytes("{}")}, {"x", {}}});
  // The manifest comes second here, so the first local header alone is not enough to recognise
  // this bundle.
  const Bytes later = zip_of({{"x", {}}, {"manifest.json", text_bytes("{}")}});
  const Bytes without = zip_of({{"x", {}}});
  Bytes damaged_first = native;
  damaged_first.resize(50); // the first local header still names the manifest
  Bytes damaged_other = later;
  // The first entry, `x`, ends at byte 31, so a cut at 40 falls inside the second local header,
  // before its name. With the directory gone too, nothing names the manifest. In `damaged_first`
  // the name ends at byte 43, inside the 50 that are kept.
  damaged_other.resize(40);
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(format::looks_like_bundle(native));
  EXPECT_TRUE(format::looks_like_bundle(later));
  EXPECT_TRUE(format::looks_like_bundle(damaged_first));
  EXPECT_FALSE(format::looks_like_bundle(without));
  EXPECT_FALSE(format::looks_like_bundle(damaged_other));
  // The probe must also accept input shorter than a single ZIP header, here nothing at all and
  // then the 8-byte PNG signature, and answer false.
  EXPECT_FALSE(format::looks_like_bundle({}));
  EXPECT_FALSE(format::looks_like_bundle(png));
}

} // namespace
