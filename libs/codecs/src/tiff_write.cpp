// TIFF writing over libtiff: one little-endian image, classic or BigTIFF.

#include "base/ascii.hpp"
#include "codecs/exif.hpp"
#include "codecs/tiff.hpp"
#include "codecs/xmp.hpp"
#include "tiff_exif_dirs.hpp"
#include "tiff_memio.hpp"
#include "writer_support.hpp"

#include "codecs/sample_buffer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace codecs {
namespace {

constexpr ImageFormat kTiff = ImageFormat::Tiff;
constexpr std::size_t kStripBytes = 1'000'000;

struct TextTagName {
  const char *key;
  std::uint16_t tag;
};
constexpr TextTagName kTextTags[] = {{"description", 270}, {"make", 271},     {"model", 272},
                                     {"software", 305},    {"datetime", 306}, {"artist", 315},
                                     {"copyright", 33432}};

bool plain_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u != 0 && u < 128;
  });
}

// (tag, text) for the image's text entries that TIFF holds as text tags.
std::vector<std::pair<std::uint16_t, std::string>>
tiff_text_tags(const std::vector<TextEntry> &text) {
  std::vector<std::pair<std::uint16_t, std::string>> out;
  for (const auto &e : text)
    for (const auto &t : kTextTags)
      if (base::ascii_iequals(e.key, t.key) && plain_ascii(e.value))
        out.emplace_back(t.tag, e.value);
  return out;
}

struct Request {
  const FlatImage *image = nullptr;
  std::vector<std::uint8_t> lab_samples; // the image's samples in file encoding, for Lab
  int compression = 1;
  int predictor = 1;
  std::vector<std::pair<std::uint16_t, std::string>> text;
  std::optional<std::string> xmp;
  const ByteBlock *icc = nullptr;
  std::optional<Resolution> resolution;
  std::optional<ExifTagSet> exif;
  const ByteBlock *photoshop_resources = nullptr;
  const ByteBlock *photoshop_layer_data = nullptr;
};

int photometric_of(ChannelLayout l) {
  switch (color_family(l)) {
  case ColorFamily::Gray:
    return 1;
  case ColorFamily::Rgb:
    return 2;
  case ColorFamily::Cmyk:
    return 5;
  default:
    return 8;
  }
}

std::uint64_t estimated_size(const Request &r) {
  std::uint64_t total = r.image->samples.size();
  auto add = [&](std::uint64_t v) {
    if (__builtin_add_overflow(total, v, &total))
      total = std::numeric_limits<std::uint64_t>::max();
  };
  for (const auto &t : r.text)
    add(t.second.size());
  for (const ByteBlock *b : {r.photoshop_resources, r.photoshop_layer_data, r.icc})
    if (b)
      add(b->size());
  if (r.xmp)
    add(r.xmp->size());
  if (r.exif)
    for (const auto *list : {&r.exif->main, &r.exif->exif, &r.exif->gps})
      for (const auto &t : *list)
        add(t.value.size() + 12);
  add((r.image->samples.size() >> 20) * 16 + 16);
  return total;
}

bool offset_overflow(const char *error) {
  const std::string_view e(error);
  return e.find("Maximum TIFF file size exceeded") != std::string_view::npos ||
         e.find("BigTIFF") != std::string_view::npos;
}

CodecResult<ByteBlock> encode(const Request &r, bool big, bool &overflowed) {
  auto handle = detail::open_tiff_writer(big);
  if (!handle)
    return fail(CodecError::encode(kTiff, "cannot create the TIFF encoder"));
  TIFF *tif = handle->tif.get();
  const FlatImage &img = *r.image;
  const int channels = channel_count(img.layout);
  const int bits = bytes_per_sample(img.sample_type) * 8;
  const std::size_t row_bytes = std::size_t{img.width} * img.bytes_per_pixel();
  const std::uint32_t rows_per_strip =
      r.compression == 32773 ? 1
                             : static_cast<std::uint32_t>(std::max<std::size_t>(
                                   1, kStripBytes / std::max<std::size_t>(1, row_bytes)));
  bool ok =
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, img.width) &&
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, img.height) &&
      TIFFSetField(tif, TIFFTAG_COMPRESSION, r.compression) &&
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric_of(img.layout)) &&
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels) &&
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) &&
      TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                   img.sample_type == SampleType::F32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT) &&
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
  if (r.compression == 5 || r.compression == 8)
    ok = ok && TIFFSetField(tif, TIFFTAG_PREDICTOR, r.predictor);
  if (r.compression == 8)
    ok = ok && TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 6);
  const float xres =
      r.resolution ? static_cast<float>(std::round(r.resolution->x * 1000.0) / 1000.0) : 1.0f;
  const float yres =
      r.resolution ? static_cast<float>(std::round(r.resolution->y * 1000.0) / 1000.0) : 1.0f;
  ok = ok && TIFFSetField(tif, TIFFTAG_XRESOLUTION, xres) &&
       TIFFSetField(tif, TIFFTAG_YRESOLUTION, yres) &&
       TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, r.resolution ? RESUNIT_INCH : RESUNIT_NONE);
  if (has_alpha(img.layout)) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    ok = ok && TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (r.icc)
    ok = ok && TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(r.icc->size()),
                            r.icc->data());
  if (r.xmp)
    ok = ok && TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(r.xmp->size()),
                            r.xmp->data());
  for (const auto &[tag, text] : r.text)
    ok = ok && TIFFSetField(tif, tag, text.c_str());
  if (r.photoshop_resources)
    ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOSHOP,
                            static_cast<std::uint32_t>(r.photoshop_resources->size()),
                            r.photoshop_resources->data());
  if (r.photoshop_layer_data)
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGESOURCEDATA,
                            static_cast<std::uint32_t>(r.photoshop_layer_data->size()),
                            r.photoshop_layer_data->data());
  if (!ok)
    return fail(CodecError::encode(kTiff, handle->error()));
  const std::uint8_t *samples = r.lab_samples.empty() ? img.samples.data() : r.lab_samples.data();
  const std::size_t strip_bytes = row_bytes * rows_per_strip;
  const std::size_t total = row_bytes * img.height;
  // The image's samples are little-endian, as the file is: uncompressed strips go to the
  // output as they are. The encoders (predictor included) change their input, so compressed
  // strips are encoded from a copy.
  const bool raw = r.compression == 1 && std::endian::native == std::endian::little;
  // A reservation that cannot be had only leaves the output to grow as it is written.
  if (raw)
    (void)reserve_sample_buffer(handle->memory->output,
                                static_cast<std::size_t>(std::min<std::uint64_t>(
                                    estimated_size(r) + 65536, std::uint64_t{1} << 40)));
  std::vector<std::uint8_t> strip(raw ? 0 : std::min(strip_bytes, total));
  for (std::size_t offset = 0, index = 0; offset < total; offset += strip_bytes, ++index) {
    const std::size_t n = std::min(strip_bytes, total - offset);
    const auto strip_index = static_cast<std::uint32_t>(index);
    tmsize_t written = 0;
    if (raw) {
      written = TIFFWriteRawStrip(tif, strip_index, const_cast<std::uint8_t *>(samples + offset),
                                  static_cast<tmsize_t>(n));
    } else {
      std::memcpy(strip.data(), samples + offset, n);
      written = TIFFWriteEncodedStrip(tif, strip_index, strip.data(), static_cast<tmsize_t>(n));
    }
    if (written < 0) {
      overflowed = offset_overflow(handle->error());
      return fail(CodecError::encode(kTiff, handle->error()));
    }
  }
  if (!TIFFWriteDirectory(tif)) {
    overflowed = offset_overflow(handle->error());
    return fail(CodecError::encode(kTiff, handle->error()));
  }
  TIFFFlush(tif);
  handle->tif.reset();
  return std::move(handle->memory->output);
}

} // namespace

CodecResult<ByteBlock> write_tiff(const FlatImage &source, SampleType type, ChannelLayout layout,
                                  const SaveOptions &options) {
  if (color_family(layout) == ColorFamily::Lab && type != SampleType::U8)
    type = SampleType::U16;
  std::optional<FlatImage> converted;
  const FlatImage &image = detail::in_target(source, type, layout, converted);
  const ImageMetadata &m = image.metadata;

  Request r;
  r.image = &image;
  constexpr int kCompressions[] = {1, 5, 8, 32773};
  r.compression = kCompressions[options.tiff_compression % 4];
  r.predictor = (r.compression == 5 || r.compression == 8) && is_integer(image.sample_type) ? 2 : 1;
  if (color_family(image.layout) == ColorFamily::Lab) {
    r.lab_samples = image.samples;
    convert_lab_ab(r.lab_samples, channel_count(image.layout), image.sample_type, true, true);
  }
  if (options.keep_metadata) {
    r.text = tiff_text_tags(m.text);
    if (m.xmp)
      r.xmp = detail::exported_xmp(*m.xmp, m.resolution);
    if (m.exif)
      r.exif = read_tiff_ifd(exif_body(*m.exif));
    if (r.exif)
      for (const auto &t : r.exif->main) {
        if (t.type != 2)
          continue; // only text values have a libtiff field to carry them
        std::string text(t.value.begin(), t.value.end());
        while (!text.empty() && text.back() == '\0')
          text.pop_back();
        if (!plain_ascii(text))
          continue;
        std::erase_if(r.text, [&](const auto &e) { return e.first == t.tag; });
        r.text.emplace_back(t.tag, std::move(text));
      }
    if (m.resolution && m.resolution->x > 0 && m.resolution->y > 0)
      r.resolution = m.resolution;
  }
  if (options.embed_icc && image.icc && !image.icc->empty())
    r.icc = &*image.icc;
  if (m.photoshop_resources && !m.photoshop_resources->empty())
    r.photoshop_resources = &*m.photoshop_resources;
  if (m.photoshop_layer_data && !m.photoshop_layer_data->empty())
    r.photoshop_layer_data = &*m.photoshop_layer_data;

  bool big = options.tiff_bigtiff || (estimated_size(r) >> 20) > 4094;
  bool overflowed = false;
  auto bytes = encode(r, big, overflowed);
  if (!bytes && !big && overflowed) {
    big = true;
    bytes = encode(r, true, overflowed);
  }
  if (bytes && r.exif)
    detail::add_exif_directories(*bytes, *r.exif, big);
  return bytes;
}

} // namespace codecs
