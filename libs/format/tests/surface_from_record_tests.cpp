// Opening pixel buffers: the content reader's checks and budget, and tiles to surfaces with their
// coordinate, duplicate, size and default-pixel rules.

#include "bundle_test_support.hpp"
#include "convert/open_maps.hpp"
#include "format/surface_from_record.hpp"
#include "memory_source.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using format_test::Bytes;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Fills a whole tile for the given format: 65536 pixels of 4 bytes make 262144 bytes for RGBA at 8
// bits. The values wrap at 256, and since the first byte equals the seed, tiles with different
// seeds differ in content and so in hash.
Bytes tile_of(const PixelFormat &format, std::uint8_t seed) {
  Bytes bytes(format.bytes_per_pixel() * raster::kTilePixels);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

// Holds what a read needs, in the order it depends on: the reader uses the source and limits, the
// context uses the reader. Limits have to be set before open() is called. Each call to open()
// replaces both the reader and the context, so a test that depends on shared tiles or on the
// running byte count must keep to one context.
struct OpenFixture {
  format_test::MemorySource source;
  format::OpenLimits limits;
  std::optional<format::ContentReader> reader;
  std::optional<format::OpenContext> context;
  format::OpenContext &open() {
    reader.emplace(source, limits);
    context.emplace(*reader, true);
    return *context;
  }
};

const PixelFormat kRgba8{ColorMode::Rgb, SampleFormat::U8, true};

TEST(SurfaceFromRecord, RebuildsTilesAndTheExactDefaultPixel) {
  OpenFixture f;
  const Bytes tile = tile_of(kRgba8, 3);
  const std::string hash = f.source.put("tiles", tile);
  // The hex digits mix upper and lower case on purpose, as both must decode. Two places name the
  // same hash, one of them at a negative coordinate.
  format::SurfaceM record{kRgba8, "0A0b0C0d", {{-1, 2, hash}, {5, 5, hash}}};
  auto surface = format::surface_from_record(record, f.open());
  ASSERT_THAT(surface, HasValue());
  EXPECT_EQ(surface->default_pixel, (Bytes{0x0a, 0x0b, 0x0c, 0x0d}));
  ASSERT_EQ(surface->tiles.size(), 2u);
  const auto *a = raster::find_tile(*surface, {-1, 2});
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(std::equal(tile.begin(), tile.end(), a->bytes().begin()));
  // One read serves both references: they hold the same buffer.
  EXPECT_EQ(a, raster::find_tile(*surface, {5, 5}));
  EXPECT_EQ(f.source.reads, 1);

  // Three 32-bit floats without alpha take 12 bytes, or 24 hex digits, with the low byte first:
  // 0000803f is 1.0 and 0000003f is 0.5.
  format::SurfaceM empty{
      {ColorMode::Rgb, SampleFormat::F32, false}, "0000803f0000003f00000000", {}};
  // This reuses the context already open; calling open() again would replace it.
  auto plain = format::surface_from_record(empty, *f.context);
  ASSERT_THAT(plain, HasValue());
  EXPECT_TRUE(plain->tiles.empty());
  EXPECT_EQ(raster::default_pixel_f32(*plain), (std::vector<float>{1.0f, 0.5f, 0.0f}));
}

// A surface is refused as a whole for one bad part, and the message names the hex text or the tile
// at fault.
TEST(SurfaceFromRecord, RefusesBadDefaultsCoordinatesAndDuplicates) {
  OpenFixture f;
  const std::string hash = f.source.put("tiles", tile_of(kRgba8, 1));
  const PixelFormat rgba16{ColorMode::Rgb, SampleFormat::U16, true};
  struct Case {
    format::SurfaceM record;
    const char *text;
  };
  // The first two defaults fail as hex, one for its odd number of digits and one for its letters.
  // The next two are valid hex of the wrong size: 3 bytes where RGBA at 8 bits needs 4, and 4
  // bytes where 16 bits needs 8. Both axes are tried just past each end of the coordinate range.
  const Case cases[] = {
      {{kRgba8, "000", {}}, "corrupt .velmar bundle: bad hex `000`"},
      {{kRgba8, "00zz0000", {}}, "corrupt .velmar bundle: bad hex `00zz0000`"},
      {{kRgba8, "000000", {}},
       "corrupt .velmar bundle: default pixel has wrong size for its "
       "format"},
      {{rgba16, "00000000", {}},
       "corrupt .velmar bundle: default pixel has wrong size for its "
       "format"},
      {{kRgba8, "00000000", {{8388607, 0, hash}}},
       "corrupt .velmar bundle: tile (8388607, 0) is outside the coordinate range"},
      {{kRgba8, "00000000", {{-8388609, 0, hash}}},
       "corrupt .velmar bundle: tile (-8388609, 0) is outside the coordinate range"},
      {{kRgba8, "00000000", {{0, 8388607, hash}}},
       "corrupt .velmar bundle: tile (0, 8388607) is outside the coordinate range"},
      {{kRgba8, "00000000", {{0, -8388609, hash}}},
       "corrupt .velmar bundle: tile (0, -8388609) is outside the coordinate range"},
      {{kRgba8, "00000000", {{3, 4, hash}, {3, 4, hash}}},
       "corrupt .velmar bundle: duplicate tile (3, 4)"},
  };
  // Each case gets a fresh context, so nothing kept from one refused surface can affect the next.
  for (const auto &c : cases)
    EXPECT_THAT(format::surface_from_record(c.record, f.open()), HasErrorText(c.text));
  // These are the outermost coordinates accepted, -8388608 and 8388606. The range is not
  // symmetric: 8388607 is already refused above.
  format::SurfaceM edges{
      kRgba8, "00000000", {{8388606, -8388608, hash}, {-8388608, 8388606, hash}}};
  EXPECT_THAT(format::surface_from_record(edges, f.open()), HasValue());
  // The same 16-bit format passes once its default has all 8 bytes, 16 digits.
  EXPECT_THAT(format::surface_from_record({rgba16, "0000000000000000", {}}, f.open()), HasValue());
}

TEST(SurfaceFromRecord, OneHashAtTwoSizesOfOneSampleFormatIsRefused) {
  OpenFixture f;
  // 65536 x 4 bytes read as an RGBA tile, then named by a grey mask of 65536 x 1 bytes.
  const std::string hash = f.source.put("tiles", tile_of(kRgba8, 9));
  // All three surfaces must go through this one context, because the clash can only be noticed
  // where the first size is remembered.
  auto &context = f.open();
  ASSERT_THAT(format::surface_from_record({kRgba8, "00000000", {{0, 0, hash}}}, context),
              HasValue());
  EXPECT_THAT(format::surface_from_record(
                  {{ColorMode::Grayscale, SampleFormat::U8, false}, "00", {{0, 0, hash}}}, context),
              HasErrorText(fmt::format(
                  "corrupt .velmar bundle: tile {} is referenced with different sizes", hash)));
  // Another sample format never shares: a U16 grey-with-alpha tile of the same size is read anew.
  const PixelFormat grey16{ColorMode::Grayscale, SampleFormat::U16, true};
  ASSERT_EQ(grey16.bytes_per_pixel(), kRgba8.bytes_per_pixel());
  // Counted from here, since the reads before this point are not what is tested. One more read
  // shows that the earlier buffer was not handed out for the new format.
  const int reads = f.source.reads;
  EXPECT_THAT(format::surface_from_record({grey16, "00000000", {{0, 0, hash}}}, context),
              HasValue());
  EXPECT_EQ(f.source.reads, reads + 1);
}

TEST(ContentReader, VerifiesHashesSizesAndTheBudget) {
  OpenFixture f;
  const Bytes tile = tile_of(kRgba8, 0);
  const std::string hash = f.source.put("tiles", tile);
  // Hashes are accepted in lower case only. The cast to unsigned char is needed because toupper is
  // undefined for negative values.
  const std::string upper = [&] {
    std::string s = hash;
    for (char &c : s)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }();
  // A tile stored under another content's name.
  const std::string wrong = format::content_hash_hex(format_test::text_bytes("other"));
  // Written into the map directly, as put() files content under its own hash and could not produce
  // this mismatch.
  f.source.files["tiles/" + wrong + ".zst"] = format::encode_zstd_entry(tile);
  // Room for exactly two tiles, 2 x 262144 = 524288 bytes. The malformed hash below costs nothing,
  // the mismatched tile uses the first half although it is refused, and the good tile uses the
  // second half. Reaching the limit exactly is allowed, so only the read after that fails.
  f.limits.max_expanded_bytes = tile.size() * 2;
  auto &context = f.open();
  auto &reader = context.reader;
  EXPECT_THAT(reader.read_tile(upper, tile.size()),
              HasErrorText(fmt::format("corrupt .velmar bundle: invalid tile hash `{}`", upper)));
  EXPECT_THAT(reader.read_tile(wrong, tile.size()),
              HasErrorText(fmt::format(
                  "corrupt .velmar bundle: tiles/{}.zst: content does not match its hash", wrong)));
  // Tiles are not cached by the reader: every read counts.
  EXPECT_THAT(reader.read_tile(hash, tile.size()), HasValue(tile));
  EXPECT_THAT(reader.read_tile(hash, tile.size()), HasErrorText("limit exceeded: bundle expands "
                                                                "beyond 524288 bytes"));
  EXPECT_THAT(reader.read_blob("nothex"),
              HasErrorText("corrupt .velmar bundle: invalid blob hash `nothex`"));
  // A well-formed hash of 64 digits passes the name check, so the error is about the absent entry.
  const std::string missing(64, 'a');
  EXPECT_THAT(reader.read_blob(missing),
              HasErrorText(fmt::format("corrupt .velmar bundle: missing `blobs/{}.zst`", missing)));
}

TEST(ContentReader, SharesABlobReadTwiceAndCountsItOnce) {
  OpenFixture f;
  const std::string hash = f.source.put("blobs", format_test::counting_bytes(1000));
  // Set before the reader is opened. The first blob takes 1000 of the 1500 bytes; counted twice it
  // would already be over the limit.
  f.limits.max_expanded_bytes = 1500;
  auto &reader = f.open().reader;
  auto first = reader.read_blob(hash);
  ASSERT_THAT(first, HasValue());
  auto second = reader.read_blob(hash);
  ASSERT_THAT(second, HasValue());
  // Comparing addresses, not contents, shows that the second read returned the buffer of the
  // first.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(reader.expanded_bytes(), 1000u);
  // The source may gain entries after the reader is opened. This one is found, but 1000 + 600 =
  // 1600 bytes goes beyond the limit.
  const std::string other = f.source.put("blobs", format_test::counting_bytes(600));
  EXPECT_THAT(reader.read_blob(other),
              HasErrorText("limit exceeded: bundle expands beyond 1500 bytes"));
}

} // namespace
