#include "codecs/codec_error.hpp"
#include "codecs/image_format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace codecs {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::uint8_t detect(std::string_view s) { return detect_format(bytes_of(s)); }
constexpr std::uint8_t id(ImageFormat f) { return static_cast<std::uint8_t>(f); }

TEST(DetectFormat, SignaturesAndTheirShortForms) {
  using F = ImageFormat;
  struct Case {
    std::string bytes;
    std::uint8_t expected;
  };
  const std::vector<Case> cases = {
      {"P5", kUnknownFormat},
      {"P5\n", id(F::Pnm)},
      {"P5x", kUnknownFormat},
      {"Pf ", id(F::Pnm)},
      {"GIF89a", id(F::Gif)},
      {"GIF89", kUnknownFormat},
      {std::string("RIFF\x10\0\0\0WEBP", 12), id(F::WebP)},
      {std::string("RIFF\x10\0\0\0WAVE", 12), kUnknownFormat},
      {std::string("RIFF\x10\0\0\0WEB", 11), kUnknownFormat},
      {"\xff\xd8\xff", id(F::Jpeg)},
      {"\x89PNG\r\n\x1a\n", id(F::Png)},
      {std::string("II*\0", 4), id(F::Tiff)},
      {std::string("MM\0+", 4), id(F::Tiff)},
      {"BM" + std::string(11, '\0'), kUnknownFormat},
      {"BM" + std::string(12, '\0'), id(F::Bmp)},
      {std::string("\0\0\1\0\1\0", 6), id(F::Ico)},
      {std::string("\0\0\1\0\0\0", 6), kUnknownFormat},
      {"\xd7\x5f\x2a\x80", kUnknownFormat},
      {"\x80\x2a\x5f\xd7", id(F::Cineon)},
      {"SIMPLE  =", id(F::Fits)},
      {"! XPM2\n", id(F::Xpm)},
      {"#?RGBE", id(F::Hdr)},
      {"qoif", id(F::Qoi)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(detect(c.bytes), c.expected) << "input of " << c.bytes.size() << " bytes";
  EXPECT_EQ(detect_format(std::vector<std::uint8_t>{0x89, 0x50}), kUnknownFormat);
}

std::string isobmff(std::uint32_t box, std::string_view major, std::string_view compatible) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8)
    s.push_back(static_cast<char>(box >> shift));
  s += "ftyp";
  s += major;
  s += std::string("\0\0\0\0", 4);
  s += compatible;
  return s;
}

TEST(DetectFormat, IsobmffBrandsScanOnlyInsideTheBox) {
  EXPECT_EQ(detect(isobmff(24, "mif1", "avif")), id(ImageFormat::Avif));
  EXPECT_EQ(detect(isobmff(24, "mif1", "heic")), id(ImageFormat::Heif));
  // Box size 8 scans to offset 12 only: the compatible brand at 16 is not looked at.
  EXPECT_EQ(detect(isobmff(8, "isom", "avif")), kUnknownFormat);
  std::string late = isobmff(200, "isom", std::string(48, 'x') + "avif");
  EXPECT_EQ(detect(late), kUnknownFormat); // "avif" at 64 lies past the scan end
}

TEST(DetectFormat, TgaFooterCountsFromTwentySixBytes) {
  const std::string footer("TRUEVISION-XFILE.\0", 18);
  EXPECT_EQ(detect(std::string(8, '\x7f') + footer), id(ImageFormat::Tga));
  EXPECT_EQ(detect(std::string(2, '\x7f') + footer), kUnknownFormat);
  std::string header(18, '\0');
  header[2] = 2;
  header[12] = 1;
  header[14] = 1;
  header[16] = 24;
  EXPECT_EQ(detect(header), id(ImageFormat::Tga));
  header[17] = 64; // descriptor out of range
  EXPECT_EQ(detect(header), kUnknownFormat);
}

// PCX is recognised by the reader's own header checks, and before a TGA footer.
TEST(DetectFormat, PcxHeaderChecksComeBeforeTga) {
  std::string pcx(128, '\0');
  pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8; // manufacturer, version, RLE, 8 bits
  pcx[8] = 3, pcx[10] = 1;                           // 4 x 2
  pcx[65] = 1, pcx[66] = 4;                          // one plane of 4 bytes a line
  EXPECT_EQ(detect(pcx), id(ImageFormat::Pcx));
  EXPECT_EQ(detect(pcx + std::string("TRUEVISION-XFILE.\0", 18)), id(ImageFormat::Pcx));
  EXPECT_EQ(detect(pcx.substr(0, 127)), kUnknownFormat);
  const std::pair<int, char> refused[] = {{1, 4}, {65, 2}, {66, 3}};
  for (const auto &[at, value] : refused) {
    std::string bad = pcx;
    bad[at] = value;
    EXPECT_EQ(detect(bad), kUnknownFormat) << "byte " << at;
  }
}

TEST(FormatFromPath, LastComponentAndCase) {
  EXPECT_EQ(format_from_path("photo.JPEG"), id(ImageFormat::Jpeg));
  EXPECT_EQ(format_from_path("a/b.Jfif"), id(ImageFormat::Jpeg));
  EXPECT_EQ(format_from_path("jpg"), id(ImageFormat::Jpeg));
  EXPECT_EQ(format_from_path("PNG"), id(ImageFormat::Png));
  EXPECT_EQ(format_from_path("scan.TIF"), id(ImageFormat::Tiff));
  EXPECT_EQ(format_from_path("archive.tar.gz"), kUnknownFormat);
  EXPECT_EQ(format_from_path("C:\\images.d\\picture"), kUnknownFormat);
  EXPECT_EQ(format_from_path("name."), kUnknownFormat);
}

TEST(FormatCapabilities, DefaultsAndRefusedFormats) {
  const auto &bmp = format_capabilities(ImageFormat::Bmp);
  EXPECT_TRUE(bmp.can_decode && bmp.can_encode && bmp.keeps_alpha);
  EXPECT_FALSE(bmp.keeps_icc || bmp.keeps_exif || bmp.lossy || bmp.animation);
  ASSERT_EQ(bmp.layouts.size(), 2u);
  EXPECT_FALSE(format_capabilities(ImageFormat::Avif).can_decode);
  EXPECT_FALSE(format_capabilities(ImageFormat::Heif).can_encode);
  EXPECT_EQ(format_capabilities(ImageFormat::Tiff).layouts.size(), 8u);
  EXPECT_TRUE(format_capabilities(ImageFormat::Jpeg).lossy);
  EXPECT_FALSE(format_capabilities(ImageFormat::Jpeg).keeps_alpha);
}

// Every format's whole capability row, as flags in the order decode, encode, alpha, icc, exif,
// xmp, resolution, text, animation, lossy; and every extension leads back to its format.
TEST(FormatCapabilities, EveryFormatsRow) {
  const std::pair<ImageFormat, std::string_view> rows[] = {
      {ImageFormat::Png, "1111111110"},  {ImageFormat::Jpeg, "1101111001"},
      {ImageFormat::Tiff, "1111111100"}, {ImageFormat::WebP, "1111110010"},
      {ImageFormat::Gif, "1110000011"},  {ImageFormat::Bmp, "1110000000"},
      {ImageFormat::Tga, "1110000000"},  {ImageFormat::Ico, "1110000000"},
      {ImageFormat::Pnm, "1110000000"},  {ImageFormat::Pcx, "1000000000"},
      {ImageFormat::Xpm, "1010000000"},  {ImageFormat::Dds, "1010000000"},
      {ImageFormat::Qoi, "1110000000"},  {ImageFormat::OpenExr, "1110000000"},
      {ImageFormat::Hdr, "1100000001"},  {ImageFormat::Avif, "0010000001"},
      {ImageFormat::Heif, "0011110001"}, {ImageFormat::Fits, "1100000100"},
      {ImageFormat::Dpx, "1110000100"},  {ImageFormat::Cineon, "1000000000"},
  };
  static_assert(std::size(rows) == kFormatCount);
  for (const auto &[format, expected] : rows) {
    const FormatCapabilities &c = format_capabilities(format);
    std::string flags;
    for (bool flag : {c.can_decode, c.can_encode, c.keeps_alpha, c.keeps_icc, c.keeps_exif,
                      c.keeps_xmp, c.keeps_resolution, c.keeps_text, c.animation, c.lossy})
      flags += flag ? '1' : '0';
    EXPECT_EQ(flags, expected) << format_variant_name(format);
  }
  const std::pair<std::string_view, ImageFormat> extensions[] = {
      {"apng", ImageFormat::Png},   {"jpe", ImageFormat::Jpeg},    {"vst", ImageFormat::Tga},
      {"pfm", ImageFormat::Pnm},    {"hif", ImageFormat::Heif},    {"fts", ImageFormat::Fits},
      {"cin", ImageFormat::Cineon}, {"exr", ImageFormat::OpenExr}, {"dib", ImageFormat::Bmp},
  };
  for (const auto &[extension, format] : extensions)
    EXPECT_EQ(format_from_path(extension), id(format)) << extension;
}

TEST(CodecError, DisplayTexts) {
  EXPECT_EQ(CodecError::unrecognized().display(), "unrecognized image format");
  EXPECT_EQ(CodecError::malformed(ImageFormat::Png, "x").display(), "Png: malformed data: x");
  EXPECT_EQ(CodecError::decode(ImageFormat::OpenExr, "y").display(), "OpenExr: y");
  EXPECT_EQ(CodecError::limit("z").display(), "limit exceeded: z");
  EXPECT_EQ(CodecError::encode(ImageFormat::Dpx, "w").display(), "Dpx: encode failed: w");
  EXPECT_EQ(CodecError::invalid("v").display(), "invalid image: v");
}

} // namespace
} // namespace codecs
