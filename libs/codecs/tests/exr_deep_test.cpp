// Our deep chunk reader against deep files that the OpenEXR library writes in the test: every
// sample of every channel is compared with the value written. Damaged files are made by
// patching the library's output at known places.

#include "codecs/exr_deep.hpp"

#include "exr_memory_out.hpp"
#include "support/expected_matchers.hpp"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepScanLineOutputFile.h>
#include <OpenEXR/ImfDeepScanLineOutputPart.h>
#include <OpenEXR/ImfDeepTiledOutputFile.h>
#include <OpenEXR/ImfDeepTiledOutputPart.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfTileDescriptionAttribute.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

namespace codecs {
namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;
using Bytes8 = std::vector<std::uint8_t>;

struct DeepSpec {
  std::vector<std::pair<std::string, Imf::PixelType>> channels = {
      {"A", Imf::HALF}, {"R", Imf::FLOAT}, {"Z", Imf::FLOAT}};
  int width = 5;
  int height = 4;
  Imf::Compression compression = Imf::ZIPS_COMPRESSION;
  int tile_width = 0; // 0: scan lines
  int tile_height = 0;
  Imath::V2i origin{0, 0};
  Imath::Box2i display{}; // empty: the data window
  int flat_parts_before = 0;
  std::function<unsigned(int)> count = [](int p) { return static_cast<unsigned>(p * 7 % 4); };
};

// Exact in every sample type: half holds steps of 1/8 up to a few units.
float written_value(Imf::PixelType type, int channel, int pixel, int k) {
  switch (type) {
  case Imf::HALF:
    return 0.25f * static_cast<float>(channel) + 0.125f * static_cast<float>(pixel % 16) +
           static_cast<float>(k);
  case Imf::UINT:
    return static_cast<float>(pixel * 10 + k + channel);
  default:
    return static_cast<float>(channel) + 0.001f * static_cast<float>(pixel) +
           1000.0f * static_cast<float>(k);
  }
}

Bytes8 encode_value(Imf::PixelType type, float v) {
  Bytes8 out(type == Imf::HALF ? 2 : 4);
  if (type == Imf::HALF) {
    const std::uint16_t h = float_to_half(v);
    std::memcpy(out.data(), &h, 2);
  } else if (type == Imf::UINT) {
    const auto u = static_cast<std::uint32_t>(v);
    std::memcpy(out.data(), &u, 4);
  } else {
    std::memcpy(out.data(), &v, 4);
  }
  return out;
}

// The frame buffer a writer reads from, with the storage it points into.
struct DeepSource {
  std::vector<unsigned int> counts;
  std::vector<std::vector<std::vector<std::uint8_t>>> store; // channel, pixel, bytes
  std::vector<std::vector<char *>> pointers;
  Imf::DeepFrameBuffer frame;
};

void fill_source(const DeepSpec &spec, const Imath::Box2i &dw, DeepSource &src) {
  const int pixels = spec.width * spec.height;
  const std::ptrdiff_t origin = dw.min.x + std::ptrdiff_t{dw.min.y} * spec.width;
  for (int p = 0; p < pixels; ++p)
    src.counts.push_back(spec.count(p));
  src.frame.insertSampleCountSlice(
      Imf::Slice(Imf::UINT, reinterpret_cast<char *>(src.counts.data() - origin),
                 sizeof(unsigned int), sizeof(unsigned int) * spec.width));
  src.store.resize(spec.channels.size());
  src.pointers.resize(spec.channels.size());
  for (std::size_t c = 0; c < spec.channels.size(); ++c) {
    const auto type = spec.channels[c].second;
    for (int p = 0; p < pixels; ++p) {
      auto &bytes = src.store[c].emplace_back();
      for (unsigned k = 0; k < src.counts[p]; ++k) {
        const Bytes8 v = encode_value(type, written_value(type, static_cast<int>(c), p, k));
        bytes.insert(bytes.end(), v.begin(), v.end());
      }
    }
    for (auto &bytes : src.store[c])
      src.pointers[c].push_back(reinterpret_cast<char *>(bytes.data()));
    src.frame.insert(spec.channels[c].first,
                     Imf::DeepSlice(type, reinterpret_cast<char *>(src.pointers[c].data() - origin),
                                    sizeof(char *), sizeof(char *) * spec.width,
                                    type == Imf::HALF ? 2 : 4));
  }
}

Imf::Header deep_header(const DeepSpec &spec) {
  Imf::Header h(spec.width, spec.height);
  h.dataWindow() =
      Imath::Box2i(spec.origin, spec.origin + Imath::V2i(spec.width - 1, spec.height - 1));
  h.displayWindow() = spec.display.isEmpty() ? h.dataWindow() : spec.display;
  for (const auto &[name, type] : spec.channels)
    h.channels().insert(name, Imf::Channel(type));
  h.compression() = spec.compression;
  if (spec.tile_width > 0)
    h.setTileDescription(Imf::TileDescription(static_cast<unsigned>(spec.tile_width),
                                              static_cast<unsigned>(spec.tile_height)));
  return h;
}

template <class Writer> void write_all(Writer &out, const DeepSpec &spec, DeepSource &src) {
  out.setFrameBuffer(src.frame);
  if constexpr (requires { out.numXTiles(0); })
    out.writeTiles(0, out.numXTiles(0) - 1, 0, out.numYTiles(0) - 1);
  else
    out.writePixels(spec.height);
}

Bytes8 write_deep(const DeepSpec &spec) {
  Imf::Header h = deep_header(spec);
  DeepSource src;
  fill_source(spec, h.dataWindow(), src);
  testing::ExrMemoryOut out;
  const bool tiled = spec.tile_width > 0;
  if (spec.flat_parts_before == 0) {
    h.setType(tiled ? Imf::DEEPTILE : Imf::DEEPSCANLINE);
    if (tiled) {
      Imf::DeepTiledOutputFile file(out, h, 1);
      write_all(file, spec, src);
    } else {
      Imf::DeepScanLineOutputFile file(out, h, 1);
      write_all(file, spec, src);
    }
    return out.bytes;
  }
  std::vector<Imf::Header> headers;
  for (int i = 0; i < spec.flat_parts_before; ++i) {
    Imf::Header flat(3, 2);
    flat.displayWindow() = h.displayWindow();
    flat.channels().insert("Y", Imf::Channel(Imf::FLOAT));
    flat.setName("flat" + std::to_string(i));
    flat.setType(Imf::SCANLINEIMAGE);
    // The header parser wants a version in every part of a file that holds deep data.
    flat.insert("version", Imf::IntAttribute(1));
    headers.push_back(flat);
  }
  h.setName("deep");
  h.setType(tiled ? Imf::DEEPTILE : Imf::DEEPSCANLINE);
  headers.push_back(h);
  {
    Imf::MultiPartOutputFile file(out, headers.data(), static_cast<int>(headers.size()));
    std::vector<float> halves(6, 0.5f);
    for (int i = 0; i < spec.flat_parts_before; ++i) {
      Imf::OutputPart part(file, i);
      Imf::FrameBuffer frame;
      frame.insert("Y", Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(halves.data()), 4, 12));
      part.setFrameBuffer(frame);
      part.writePixels(2);
    }
    if (tiled) {
      Imf::DeepTiledOutputPart part(file, spec.flat_parts_before);
      write_all(part, spec, src);
    } else {
      Imf::DeepScanLineOutputPart part(file, spec.flat_parts_before);
      write_all(part, spec, src);
    }
  } // the offset tables are written when the file closes
  return out.bytes;
}

CodecResult<DeepImage> read(const Bytes8 &file, const DecodeLimits &limits = {}) {
  auto headers = read_exr_headers(file, limits);
  if (!headers)
    return fail(headers.error());
  return read_exr_deep(*headers, headers->multipart, file, limits);
}

// Checks every sample of the result against the samples the library's writer stored for `spec`.
void expect_written(const DeepSpec &spec, const DeepImage &deep) {
  ASSERT_EQ(deep.width, static_cast<std::uint32_t>(spec.width));
  ASSERT_EQ(deep.height, static_cast<std::uint32_t>(spec.height));
  ASSERT_EQ(deep.channels.size(), spec.channels.size());
  const int pixels = spec.width * spec.height;
  ASSERT_EQ(deep.pixel_offsets.size(), static_cast<std::size_t>(pixels) + 1);
  EXPECT_EQ(deep.pixel_offsets[0], 0u);
  for (int p = 0; p < pixels; ++p)
    ASSERT_EQ(deep.pixel_offsets[p + 1] - deep.pixel_offsets[p], spec.count(p)) << "pixel " << p;
  for (std::size_t c = 0; c < spec.channels.size(); ++c) {
    const auto &[name, type] = spec.channels[c];
    const DeepChannel &ch = deep.channels[c];
    EXPECT_EQ(ch.name, name);
    EXPECT_EQ(ch.source_kind, type == Imf::HALF ? SampleType::F16 : SampleType::F32);
    ASSERT_EQ(ch.samples.size(), deep.pixel_offsets.back());
    for (int p = 0; p < pixels; ++p)
      for (unsigned k = 0; k < spec.count(p); ++k)
        ASSERT_EQ(ch.samples[deep.pixel_offsets[p] + k],
                  written_value(type, static_cast<int>(c), p, static_cast<int>(k)))
            << name << " pixel " << p << " sample " << k;
  }
}

struct RoundTrip {
  const char *label;
  DeepSpec spec;
};

void PrintTo(const RoundTrip &r, std::ostream *os) { *os << r.label; }

DeepSpec with(std::function<void(DeepSpec &)> edit) {
  DeepSpec s;
  edit(s);
  return s;
}

class ExrDeepRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ExrDeepRoundTrip, EverySampleAsWritten) {
  const DeepSpec &spec = GetParam().spec;
  auto deep = read(write_deep(spec));
  ASSERT_THAT(deep, HasValue());
  expect_written(spec, *deep);
}

const std::vector<std::pair<std::string, Imf::PixelType>> kMixed = {
    {"A", Imf::HALF}, {"B", Imf::FLOAT}, {"G", Imf::HALF}, {"R", Imf::HALF}, {"id", Imf::UINT}};

std::vector<RoundTrip> round_trips() {
  return {
      RoundTrip{"scanlines_none", with([](DeepSpec &s) { s.compression = Imf::NO_COMPRESSION; })},
      RoundTrip{"scanlines_rle_mixed", with([](DeepSpec &s) {
                  s.compression = Imf::RLE_COMPRESSION;
                  s.channels = kMixed;
                })},
      RoundTrip{"scanlines_zips_many_samples", with([](DeepSpec &s) {
                  s.width = 37;
                  s.height = 9;
                  s.channels = kMixed;
                  s.count = [](int p) { return static_cast<unsigned>(p % 11); };
                })},
      RoundTrip{"tiles_zips_edges", with([](DeepSpec &s) {
                  s.width = 10;
                  s.height = 7;
                  s.tile_width = 4;
                  s.tile_height = 3;
                })},
      RoundTrip{"tiles_rle_one_tile_larger_than_image", with([](DeepSpec &s) {
                  s.compression = Imf::RLE_COMPRESSION;
                  s.tile_width = 8;
                  s.tile_height = 8;
                  s.channels = kMixed;
                })},
      RoundTrip{"tiles_none", with([](DeepSpec &s) {
                  s.compression = Imf::NO_COMPRESSION;
                  s.tile_width = 2;
                  s.tile_height = 2;
                })},
      RoundTrip{"after_flat_parts_scanlines", with([](DeepSpec &s) { s.flat_parts_before = 2; })},
      RoundTrip{"after_flat_parts_tiles", with([](DeepSpec &s) {
                  s.flat_parts_before = 1;
                  s.tile_width = 3;
                  s.tile_height = 2;
                  s.compression = Imf::RLE_COMPRESSION;
                })},
      RoundTrip{"no_samples_at_all", with([](DeepSpec &s) { s.count = [](int) { return 0u; }; })},
      RoundTrip{"offset_data_window", with([](DeepSpec &s) {
                  s.origin = {-3, 7};
                })}};
}

INSTANTIATE_TEST_SUITE_P(Files, ExrDeepRoundTrip, ::testing::ValuesIn(round_trips()),
                         [](const auto &p) { return std::string(p.param.label); });

// Writes every round-trip file, prefixed by the fuzz target's mode byte, as seeds for the deep
// reader's fuzzer when SORVANTA_EXR_DEEP_SEEDS names a folder.
TEST(ExrDeepSeeds, WrittenWhenAsked) {
  const char *dir = std::getenv("SORVANTA_EXR_DEEP_SEEDS");
  if (dir == nullptr)
    GTEST_SKIP() << "SORVANTA_EXR_DEEP_SEEDS is not set";
  for (const RoundTrip &c : round_trips()) {
    Bytes8 seed = {0};
    const Bytes8 file = write_deep(c.spec);
    seed.insert(seed.end(), file.begin(), file.end());
    std::ofstream(std::string(dir) + "/" + c.label + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char *>(seed.data()),
               static_cast<std::streamsize>(seed.size()));
  }
}

TEST(ExrDeep, PlacementInTheDisplayWindow) {
  DeepSpec spec;
  spec.width = 100;
  spec.height = 100;
  spec.origin = {10, 20};
  spec.count = [](int p) { return p % 2u; };
  spec.display = Imath::Box2i({0, 0}, {199, 199});
  auto placed = read(write_deep(spec));
  ASSERT_THAT(placed, HasValue());
  EXPECT_TRUE(placed->placed_in_display_window);
  EXPECT_EQ(placed->x_offset, 10);
  EXPECT_EQ(placed->y_offset, 20);
  EXPECT_EQ(placed->display_width, 200u);
  EXPECT_EQ(placed->display_height, 200u);

  spec.display = Imath::Box2i({0, 0}, {39999, 199});
  auto wide = read(write_deep(spec));
  ASSERT_THAT(wide, HasValue());
  EXPECT_FALSE(wide->placed_in_display_window);
  EXPECT_EQ(wide->x_offset, 0);
  EXPECT_EQ(wide->y_offset, 0);
  EXPECT_EQ(wide->display_width, 40000u);

  spec.display = Imath::Box2i({15, 0}, {199, 199}); // the data window starts left of it
  auto outside = read(write_deep(spec));
  ASSERT_THAT(outside, HasValue());
  EXPECT_FALSE(outside->placed_in_display_window);
}

TEST(ExrDeep, LargestUnsignedSampleRoundsToNearestFloat) {
  DeepSpec spec;
  spec.channels = {{"id", Imf::UINT}};
  spec.width = 1;
  spec.height = 1;
  spec.count = [](int) { return 1u; };
  Bytes8 file = write_deep(spec);
  // The one sample sits at the end of the file (uncompressed: it does not pack smaller).
  const std::uint32_t max = 0xFFFFFFFF;
  auto stored = encode_value(Imf::UINT, written_value(Imf::UINT, 0, 0, 0));
  ASSERT_TRUE(std::equal(stored.begin(), stored.end(), file.end() - 4));
  std::memcpy(file.data() + file.size() - 4, &max, 4);
  auto deep = read(file);
  ASSERT_THAT(deep, HasValue());
  EXPECT_EQ(deep->channels[0].samples.at(0), 4294967296.0f);
}

// Locations inside a single-part deep file without compression.
struct PlainFile {
  Bytes8 bytes;
  std::size_t table = 0; // the offset table's position
  std::uint64_t offset(std::size_t chunk) const {
    std::uint64_t v = 0;
    std::memcpy(&v, bytes.data() + table + 8 * chunk, 8);
    return v;
  }
  void set_offset(std::size_t chunk, std::uint64_t v) {
    std::memcpy(bytes.data() + table + 8 * chunk, &v, 8);
  }
  template <class T> void put(std::uint64_t at, T v) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
  }
};

PlainFile plain_file(DeepSpec spec, std::uint64_t chunks) {
  spec.compression = Imf::NO_COMPRESSION;
  PlainFile f{write_deep(spec)};
  // The first chunk follows the table directly.
  for (std::size_t at = 8; at + 8 * chunks <= f.bytes.size(); ++at) {
    std::uint64_t first = 0;
    std::memcpy(&first, f.bytes.data() + at, 8);
    if (first == at + 8 * chunks) {
      f.table = at;
      break;
    }
  }
  EXPECT_NE(f.table, 0u);
  return f;
}

TEST(ExrDeep, DamagedChunkTablesAndChunks) {
  const DeepSpec spec; // rows of 5 pixels, counts 0 3 2 1 0 | 3 2 1 0 3 | ...
  struct Damage {
    const char *text;
    std::function<void(PlainFile &)> patch;
  };
  const Damage cases[] = {
      {"OpenExr: malformed data: two chunks cover block 0",
       [](PlainFile &f) { f.set_offset(1, f.offset(0)); }},
      {"OpenExr: malformed data: chunk offset 3 is outside the chunk area of the file",
       [](PlainFile &f) { f.set_offset(2, 3); }},
      {"OpenExr: malformed data: chunk offset 99999 is outside the chunk area of the file",
       [](PlainFile &f) { f.set_offset(2, 99999); }},
      {"OpenExr: malformed data: scan line block y=77 is outside the data window",
       [](PlainFile &f) { f.put(f.offset(1), std::int32_t{77}); }},
      {"OpenExr: malformed data: deep chunk sizes point past the end of the file",
       [](PlainFile &f) { f.put(f.offset(3) + 12, std::uint64_t{1} << 40); }},
      {"OpenExr: malformed data: the chunk declares 41 bytes of sample data, the count table "
       "implies 60",
       [](PlainFile &f) { f.put(f.offset(0) + 20, std::uint64_t{41}); }},
      {"OpenExr: malformed data: the sample-count table decreases (malformed cumulative counts)",
       [](PlainFile &f) { f.put(f.offset(0) + 28 + 8, std::uint32_t{1}); }},
      {"OpenExr: malformed data: the sample-count table: expected 20 uncompressed bytes, found 16",
       [](PlainFile &f) { f.put(f.offset(0) + 4, std::uint64_t{16}); }},
  };
  for (const auto &c : cases) {
    PlainFile f = plain_file(spec, 4);
    ASSERT_THAT(read(f.bytes), HasValue());
    c.patch(f);
    EXPECT_THAT(read(f.bytes), HasErrorText(c.text));
  }
}

TEST(ExrDeep, MissingChunksAndRefusedLayouts) {
  const Bytes8 file = write_deep({});
  auto headers = read_exr_headers(file, {});
  ASSERT_THAT(headers, HasValue());
  auto fewer = *headers;
  fewer.layouts[0].chunk_count -= 1;
  EXPECT_THAT(read_exr_deep(fewer, false, file, {}),
              HasErrorText("OpenExr: malformed data: 1 of 4 chunks are missing from the offset "
                           "table"));
  auto piz = *headers;
  piz.layouts[0].compression = 4;
  EXPECT_THAT(read_exr_deep(piz, false, file, {}),
              HasErrorText("OpenExr: deep data with PIZ compression (NONE, RLE and ZIPS are "
                           "supported)"));
  auto flat = *headers;
  flat.parts[0].deep = false;
  EXPECT_THAT(read_exr_deep(flat, false, file, {}),
              HasErrorText("OpenExr: the file has no deep part"));

  DeepSpec tiles;
  tiles.tile_width = 2;
  tiles.tile_height = 2;
  const Bytes8 tiled = write_deep(tiles);
  auto tiled_headers = read_exr_headers(tiled, {});
  ASSERT_THAT(tiled_headers, HasValue());
  tiled_headers->layouts[0].level_mode = 1;
  EXPECT_THAT(read_exr_deep(*tiled_headers, false, tiled, {}),
              HasErrorText("OpenExr: deep mip-map or rip-map tiles (single-level tiles are "
                           "supported)"));
}

TEST(ExrDeep, MultiPartChunksNameTheirPart) {
  DeepSpec spec;
  spec.flat_parts_before = 2;
  spec.compression = Imf::NO_COMPRESSION;
  Bytes8 file = write_deep(spec);
  auto headers = read_exr_headers(file, {});
  ASSERT_THAT(headers, HasValue());
  ASSERT_TRUE(headers->multipart);
  // The deep part's chunks carry the part number 2 right after their offset-table entry's
  // target; patch the last chunk, which ends the file.
  const std::int32_t two = 2;
  const std::int32_t five = 5;
  std::size_t at = file.size();
  for (std::size_t i = file.size() - 4; i-- > 0;)
    if (std::memcmp(file.data() + i, &two, 4) == 0 &&
        std::memcmp(file.data() + i + 4, "\x03\x00\x00\x00", 4) == 0) {
      at = i;
      break;
    }
  ASSERT_LT(at, file.size());
  std::memcpy(file.data() + at, &five, 4);
  EXPECT_THAT(read(file),
              HasErrorText("OpenExr: malformed data: chunk declares part 5, expected 2"));
}

TEST(ExrDeep, LimitsAreCheckedBeforeSamplesAreRead) {
  DeepSpec spec; // 20 pixels, 30 samples, three channels
  const Bytes8 file = write_deep(spec);
  auto headers = read_exr_headers(file, {});
  ASSERT_THAT(headers, HasValue());
  DecodeLimits tight;
  tight.max_alloc = 300;
  EXPECT_THAT(read_exr_deep(*headers, false, file, tight),
              HasErrorText("limit exceeded: deep samples need 360 bytes, exceeding max_alloc 300"));
  tight.max_pixels = 19;
  EXPECT_FALSE(read_exr_deep(*headers, false, file, tight).has_value());

  // A compressed count table of a 20-pixel row is budgeted at 8 bytes per pixel.
  DeepSpec row;
  row.width = 20;
  row.height = 1;
  row.channels = {{"Z", Imf::FLOAT}};
  row.count = [](int) { return 1u; };
  const Bytes8 row_file = write_deep(row);
  auto row_headers = read_exr_headers(row_file, {});
  ASSERT_THAT(row_headers, HasValue());
  DecodeLimits row_limits;
  row_limits.max_alloc = 100;
  EXPECT_THAT(read_exr_deep(*row_headers, false, row_file, row_limits),
              HasErrorText("limit exceeded: the sample-count table needs 160 bytes including "
                           "decompression scratch, exceeding max_alloc 100"));
}

TEST(ExrDeep, EdgeTileTableThatDecodesAtNoSize) {
  DeepSpec spec; // 5 x 4 pixels in one 8 x 8 tile
  spec.tile_width = 8;
  spec.tile_height = 8;
  PlainFile f = plain_file(spec, 1);
  ASSERT_THAT(read(f.bytes), HasValue());
  f.put(f.offset(0) + 16, std::uint64_t{16}); // a table shorter than the clipped 80 bytes
  DecodeLimits limits;
  limits.max_alloc = 400;
  EXPECT_THAT(read(f.bytes, limits),
              HasErrorText("limit exceeded: the sample-count table of a 8x8 deep tile does not "
                           "decode at the clipped size, and at the full tile size it needs 512 "
                           "bytes with its scratch copy, exceeding max_alloc 400"));
  EXPECT_THAT(read(f.bytes),
              HasErrorText("OpenExr: malformed data: the sample-count table: expected 80 "
                           "uncompressed bytes, found 16"));
}

TEST(ExrDeep, CutFilesFailCleanly) {
  for (const DeepSpec &spec :
       {DeepSpec{}, with([](DeepSpec &s) { s.tile_width = 2, s.tile_height = 3; }),
        with([](DeepSpec &s) {
          s.compression = Imf::RLE_COMPRESSION;
          s.flat_parts_before = 1;
        })}) {
    const Bytes8 file = write_deep(spec);
    auto headers = read_exr_headers(file, {});
    ASSERT_THAT(headers, HasValue());
    ASSERT_THAT(read_exr_deep(*headers, headers->multipart, file, {}), HasValue());
    for (std::size_t cut = file.size() - 1; cut > file.size() / 3; --cut) {
      const Bytes8 part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_FALSE(read_exr_deep(*headers, headers->multipart, part, {}).has_value()) << cut;
    }
    for (std::size_t at = file.size() / 3; at < file.size(); ++at) {
      Bytes8 damaged = file;
      damaged[at] ^= 0x5A;
      (void)read_exr_deep(*headers, headers->multipart, damaged, {});
    }
  }
}

// The inverse of the reader's predictor and byte reordering, as OpenEXR's compressors apply.
Bytes8 reorder_and_predict(const Bytes8 &raw) {
  Bytes8 t;
  for (std::size_t i = 0; i < raw.size(); i += 2)
    t.push_back(raw[i]);
  for (std::size_t i = 1; i < raw.size(); i += 2)
    t.push_back(raw[i]);
  for (std::size_t i = t.size(); i-- > 1;)
    t[i] = static_cast<std::uint8_t>(t[i] - t[i - 1] + 128);
  return t;
}

Bytes8 zlib(const Bytes8 &data) {
  uLongf size = compressBound(data.size());
  Bytes8 out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

TEST(ExrDeepBlock, RunLengthRuns) {
  const Bytes8 raw = {1, 1, 1, 1, 1, 1, 2, 3, 4};
  const Bytes8 t = reorder_and_predict(raw);
  // Encode t as literal runs of one byte each, except a repeat where the deltas repeat.
  Bytes8 rle;
  for (std::uint8_t b : t) {
    rle.push_back(0); // one copy
    rle.push_back(b);
  }
  EXPECT_EQ(decompress_deep_block(1, rle, raw.size(), "x"), raw);
  const Bytes8 literal = {0xFD, 7, 8, 9, 1, 128}; // -3: three literal bytes; 1: two copies
  auto out = decompress_deep_block(1, literal, 5, "the block");
  ASSERT_THAT(out, HasValue());

  struct Bad {
    Bytes8 packed;
    std::uint64_t expected;
    const char *text;
  };
  const Bad bad[] = {
      {{5, 1}, 4, "OpenExr: malformed data: the block: RLE data expands past 4 bytes"},
      {{1}, 4, "OpenExr: malformed data: the block: RLE run points past the compressed data"},
      {{0xFC, 1, 2},
       9,
       "OpenExr: malformed data: the block: RLE run points past the compressed data"},
      {{1, 7, 0, 8},
       9,
       "OpenExr: malformed data: the block: RLE data expands to 3 bytes, expected 9"},
  };
  for (const auto &b : bad)
    EXPECT_THAT(decompress_deep_block(1, b.packed, b.expected, "the block"), HasErrorText(b.text));
}

TEST(ExrDeepBlock, ZlibStreamsAndStoredBlocks) {
  Bytes8 raw(50000);
  for (std::size_t i = 0; i < raw.size(); ++i)
    raw[i] = static_cast<std::uint8_t>(i * 31 / 7);
  const Bytes8 packed = zlib(reorder_and_predict(raw));
  ASSERT_LT(packed.size(), raw.size());
  EXPECT_EQ(decompress_deep_block(2, packed, raw.size(), "d"), raw);
  // Packed as long as the expected size: taken as stored, whatever the compression.
  for (std::uint8_t code : {0, 1, 2})
    EXPECT_EQ(decompress_deep_block(code, raw, raw.size(), "d"), raw);
  const std::string what = "the deep sample data";
  EXPECT_THAT(decompress_deep_block(2, packed, raw.size() - 1, what),
              HasErrorText("OpenExr: malformed data: the deep sample data: zlib data expands "
                           "past 49999 bytes"));
  EXPECT_THAT(decompress_deep_block(2, packed, raw.size() + 10, what),
              HasErrorText("OpenExr: malformed data: the deep sample data: zlib data expands to "
                           "50000 bytes, expected 50010"));
  Bytes8 garbage = packed;
  garbage[0] = 0x12;
  EXPECT_THAT(decompress_deep_block(2, garbage, raw.size(), what),
              HasErrorText("OpenExr: malformed data: the deep sample data: zlib data is "
                           "malformed"));
  Bytes8 bad_checksum = packed;
  bad_checksum.back() ^= 1;
  EXPECT_THAT(decompress_deep_block(2, bad_checksum, raw.size(), what),
              HasErrorText("OpenExr: malformed data: the deep sample data: zlib data is "
                           "malformed"));
  EXPECT_THAT(decompress_deep_block(0, packed, raw.size(), what),
              HasErrorText(fmt::format("OpenExr: malformed data: the deep sample data: expected "
                                       "50000 uncompressed bytes, found {}",
                                       packed.size())));
}

} // namespace
} // namespace codecs
