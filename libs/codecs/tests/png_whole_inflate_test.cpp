// The one-call inflate of PNG image data must give libpng's streamed rows bit for bit, and must
// leave every file it cannot take exactly to the streaming reader.
#include "png_whole_inflate.hpp"

#include "codecs/decode.hpp"

#include "magick_support.hpp"
#include "png_builder.hpp"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <png.h>

namespace codecs {
namespace {

using namespace codecs::testing;

struct StreamSource {
  const std::vector<std::uint8_t> *bytes;
  std::size_t pos;
};

void stream_read(png_structp png, png_bytep out, png_size_t n) {
  auto *s = static_cast<StreamSource *>(png_get_io_ptr(png));
  if (n > s->bytes->size() - s->pos)
    png_error(png, "short file");
  std::memcpy(out, s->bytes->data() + s->pos, n);
  s->pos += n;
}

// libpng's streamed rows with the decoder's transforms (expand, low byte first), or nullopt on
// a libpng error.
std::optional<std::vector<std::uint8_t>> streamed_rows(const std::vector<std::uint8_t> &bytes) {
  StreamSource source{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &source, stream_read);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    const std::size_t height = png_get_image_height(png, info);
    pixels.resize(row_bytes * height);
    for (std::size_t y = 0; y < height; ++y)
      rows.push_back(pixels.data() + y * row_bytes);
    png_read_image(png, rows.data());
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok ? std::optional(pixels) : std::nullopt;
}

struct WholeCase {
  std::string name;
  std::string options; // ImageMagick options, ending in the output format's prefix
};

void PrintTo(const WholeCase &c, std::ostream *os) { *os << c.name; }

class PngWholeInflate : public ::testing::TestWithParam<WholeCase> {};

// Large enough for libpng's writer to keep the 32 KiB deflate window even for grey.
TEST_P(PngWholeInflate, GivesTheStreamedRowsOfFilesWeDidNotWrite) {
  if (!have_magick())
    GTEST_SKIP() << "ImageMagick is not installed";
  const TempDir dir;
  const std::string file = dir.file("a.png");
  ASSERT_TRUE(run("convert -size 240x150 -seed 3 plasma: -blur 0x0.5 \\( -size 240x150 gradient: "
                  "-rotate 90 -resize 240x150! \\) -alpha off -compose CopyOpacity -composite " +
                  GetParam().options + "'" + file + "'"));
  const std::vector<std::uint8_t> bytes = read_bytes(file);
  std::vector<std::uint8_t> pixels;
  const std::optional<std::size_t> end = detail::inflate_png_whole(bytes, DecodeLimits{}, pixels);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, bytes.size());
  const auto reference = streamed_rows(bytes);
  ASSERT_TRUE(reference.has_value());
  EXPECT_TRUE(pixels == *reference);
}

// ImageMagick's own adaptive filtering and deflate settings.
std::string as(const std::string &type, int depth) {
  return "-define png:color-type=" + type + " -define png:bit-depth=" + std::to_string(depth) +
         " -depth " + std::to_string(depth) + " png:";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PngWholeInflate,
    ::testing::Values(WholeCase{"rgb8", "-alpha off " + as("2", 8)}, WholeCase{"rgba8", as("6", 8)},
                      WholeCase{"gray8", "-colorspace Gray -alpha off " + as("0", 8)},
                      WholeCase{"gray_alpha8", "-colorspace Gray " + as("4", 8)},
                      WholeCase{"rgb16", "-alpha off " + as("2", 16)},
                      WholeCase{"rgba16", as("6", 16)},
                      WholeCase{"gray16", "-colorspace Gray -alpha off " + as("0", 16)},
                      WholeCase{"gray_alpha16", "-colorspace Gray " + as("4", 16)}),
    [](const auto &test) { return test.param.name; });

std::uint8_t paeth_of(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Noise rows filtered with the given type per row: every filter at every pixel size, and every
// filter on the first row (whose previous row is zeros).
std::vector<std::uint8_t> filtered_png(std::uint32_t w, std::uint32_t h, int depth, int colour,
                                       int first_filter) {
  const std::size_t channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : 4;
  const std::size_t bpp = channels * static_cast<std::size_t>(depth) / 8, row = w * bpp;
  std::vector<std::uint8_t> raw(row * h), stream;
  std::uint32_t x = 99;
  for (auto &b : raw) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  for (std::size_t y = 0; y < h; ++y) {
    const int type = static_cast<int>((y + static_cast<std::size_t>(first_filter)) % 5);
    stream.push_back(static_cast<std::uint8_t>(type));
    for (std::size_t i = 0; i < row; ++i) {
      const int a = i >= bpp ? raw[y * row + i - bpp] : 0;
      const int b = y > 0 ? raw[(y - 1) * row + i] : 0;
      const int c = i >= bpp && y > 0 ? raw[(y - 1) * row + i - bpp] : 0;
      const int predicted = type == 1   ? a
                            : type == 2 ? b
                            : type == 3 ? (a + b) / 2
                            : type == 4 ? paeth_of(a, b, c)
                                        : 0;
      stream.push_back(static_cast<std::uint8_t>(raw[y * row + i] - predicted));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(stream.size()));
  std::vector<std::uint8_t> z(size);
  compress(z.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
  z.resize(size);
  std::vector<std::uint8_t> png = png_signature();
  add_chunk(png, "IHDR", ihdr(w, h, depth, colour));
  add_chunk(png, "IDAT", z);
  add_chunk(png, "IEND", {});
  return png;
}

TEST(PngWholeInflateFilters, EveryFilterAtEveryPixelSize) {
  for (const int colour : {0, 2, 4, 6})
    for (const int depth : {8, 16})
      for (int first = 0; first < 5; ++first) {
        const std::vector<std::uint8_t> png = filtered_png(37, 11, depth, colour, first);
        std::vector<std::uint8_t> pixels;
        ASSERT_TRUE(detail::inflate_png_whole(png, DecodeLimits{}, pixels).has_value());
        EXPECT_TRUE(pixels == streamed_rows(png).value())
            << "colour type " << colour << ", depth " << depth << ", first filter " << first;
      }
}

// A small RGB file of our own making, its image data in `parts` IDAT chunks, with a chunk
// after the image data.
std::vector<std::uint8_t> built_png(std::size_t parts, const char *late_chunk = "tEXt") {
  std::vector<std::vector<std::uint8_t>> rows;
  for (std::uint8_t y = 0; y < 9; ++y) {
    std::vector<std::uint8_t> row;
    for (std::uint8_t x = 0; x < 21; ++x)
      row.push_back(static_cast<std::uint8_t>(x * 37 + y * 11));
    rows.push_back(row);
  }
  const std::vector<std::uint8_t> data = idat(rows);
  std::vector<std::uint8_t> png = png_signature();
  add_chunk(png, "IHDR", ihdr(7, 9, 8, 2));
  const std::size_t step = (data.size() + parts - 1) / parts;
  for (std::size_t at = 0; at < data.size(); at += step)
    add_chunk(png, "IDAT",
              {data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + step))});
  add_chunk(png, late_chunk, text_data("Comment", "after the image"));
  add_chunk(png, "IEND", {});
  return png;
}

TEST(PngWholeInflateJoins, ImageDataInManyChunks) {
  for (const std::size_t parts : {1u, 2u, 5u, 40u}) {
    const std::vector<std::uint8_t> png = built_png(parts);
    std::vector<std::uint8_t> pixels;
    const auto end = detail::inflate_png_whole(png, DecodeLimits{}, pixels);
    ASSERT_TRUE(end.has_value()) << parts;
    EXPECT_EQ(*end, png.size());
    EXPECT_TRUE(pixels == streamed_rows(png).value()) << parts;
    // The decode that takes this road still reads the text behind the image data.
    const auto image = decode_image(png, ImageFormat::Png, DecodeLimits{});
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->metadata.text.size(), 1u);
    EXPECT_EQ(image->metadata.text[0].value, "after the image");
  }
}

// Byte surgery on a good file; each result must be left to the streaming reader.
struct Decline {
  std::string name;
  std::function<void(std::vector<std::uint8_t> &)> damage;
};

// The offset of the first chunk of `type`.
std::size_t chunk_offset(const std::vector<std::uint8_t> &png, const char *type) {
  std::size_t p = 8;
  while (std::memcmp(png.data() + p + 4, type, 4) != 0)
    p += 12 + ((std::size_t{png[p]} << 24) | (png[p + 1] << 16) | (png[p + 2] << 8) | png[p + 3]);
  return p;
}

// Rewrites the checksum of the chunk at `at` after its data changed.
void fix_crc(std::vector<std::uint8_t> &png, std::size_t at) {
  const std::uint32_t n =
      (std::uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
  const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + at + 4, n + 4));
  const auto c = be32(crc);
  std::copy(c.begin(), c.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
}

TEST(PngWholeInflateDeclines, FilesForTheStreamingReader) {
  const std::vector<Decline> cases{
      {"interlaced",
       [](auto &p) {
         p[28] = 1;
         fix_crc(p, 8);
       }},
      {"palette",
       [](auto &p) {
         p[25] = 3;
         fix_crc(p, 8);
       }},
      {"low bit depth",
       [](auto &p) {
         p[24] = 4;
         p[25] = 0;
         fix_crc(p, 8);
       }},
      {"tRNS before the image data",
       [](auto &p) {
         std::vector<std::uint8_t> t = png_signature();
         add_chunk(t, "tRNS", {0, 1, 0, 2, 0, 3});
         p.insert(p.begin() + static_cast<std::ptrdiff_t>(chunk_offset(p, "IDAT")), t.begin() + 8,
                  t.end());
       }},
      {"image data checksum wrong", [](auto &p) { p[chunk_offset(p, "IDAT") + 10] ^= 1; }},
      {"bad filter type",
       [](auto &p) {
         // The first row's filter byte is the first inflated byte: a stored block makes it
         // reachable.
         std::vector<std::uint8_t> raw(9 * 22, 0);
         raw[0] = 7;
         uLongf size = compressBound(static_cast<uLong>(raw.size()));
         std::vector<std::uint8_t> z(size);
         compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 0);
         z.resize(size);
         std::vector<std::uint8_t> t = png_signature();
         add_chunk(t, "IHDR", ihdr(7, 9, 8, 2));
         add_chunk(t, "IDAT", z);
         add_chunk(t, "IEND", {});
         p = t;
       }},
      {"image data too short",
       [](auto &p) {
         std::vector<std::uint8_t> raw(9 * 22 - 1, 0);
         uLongf size = compressBound(static_cast<uLong>(raw.size()));
         std::vector<std::uint8_t> z(size);
         compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
         z.resize(size);
         std::vector<std::uint8_t> t = png_signature();
         add_chunk(t, "IHDR", ihdr(7, 9, 8, 2));
         add_chunk(t, "IDAT", z);
         add_chunk(t, "IEND", {});
         p = t;
       }},
      {"bytes after the zlib stream",
       [](auto &p) {
         p = built_png(1);
         const std::size_t at = chunk_offset(p, "IDAT");
         const std::uint32_t n =
             (std::uint32_t{p[at]} << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3];
         p.insert(p.begin() + static_cast<std::ptrdiff_t>(at + 8 + n), 0);
         const auto len = be32(n + 1);
         std::copy(len.begin(), len.end(), p.begin() + static_cast<std::ptrdiff_t>(at));
         fix_crc(p, at);
       }},
      {"a deflate window below 32 KiB",
       [](auto &p) {
         std::vector<std::uint8_t> raw(9 * 22, 5), z(1024);
         z_stream zs{};
         deflateInit2(&zs, 9, Z_DEFLATED, 9, 8, Z_DEFAULT_STRATEGY);
         zs.next_in = raw.data();
         zs.avail_in = static_cast<uInt>(raw.size());
         zs.next_out = z.data();
         zs.avail_out = static_cast<uInt>(z.size());
         deflate(&zs, Z_FINISH);
         z.resize(zs.total_out);
         deflateEnd(&zs);
         std::vector<std::uint8_t> t = png_signature();
         add_chunk(t, "IHDR", ihdr(7, 9, 8, 2));
         add_chunk(t, "IDAT", z);
         add_chunk(t, "IEND", {});
         p = t;
       }},
      {"no IEND",
       [](auto &p) {
         p.erase(p.begin() + static_cast<std::ptrdiff_t>(chunk_offset(p, "IEND")), p.end());
       }},
      {"a chunk cut short", [](auto &p) { p.erase(p.end() - 20, p.end()); }},
      {"eXIf after the image data", [](auto &p) { p = built_png(3, "eXIf"); }},
      {"a critical chunk after the image data", [](auto &p) { p = built_png(3, "PLTE"); }},
      {"IDAT chunks split by another chunk",
       [](auto &p) {
         std::vector<std::uint8_t> t = png_signature();
         add_chunk(t, "tEXt", text_data("a", "b"));
         const std::size_t second = chunk_offset(p, "IDAT");
         const std::size_t after = second + 12 +
                                   ((std::size_t{p[second]} << 24) | (p[second + 1] << 16) |
                                    (p[second + 2] << 8) | p[second + 3]);
         p.insert(p.begin() + static_cast<std::ptrdiff_t>(after), t.begin() + 8, t.end());
       }},
  };
  for (const Decline &c : cases) {
    std::vector<std::uint8_t> png = built_png(3);
    c.damage(png);
    std::vector<std::uint8_t> pixels;
    EXPECT_FALSE(detail::inflate_png_whole(png, DecodeLimits{}, pixels).has_value()) << c.name;
  }
  // A limit below the inflated size leaves the file to the streaming reader's own checks.
  DecodeLimits tight;
  tight.max_alloc = 100;
  std::vector<std::uint8_t> pixels;
  EXPECT_FALSE(detail::inflate_png_whole(built_png(1), tight, pixels).has_value());
}

} // namespace
} // namespace codecs
