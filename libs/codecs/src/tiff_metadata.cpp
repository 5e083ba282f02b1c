#include "tiff_metadata.hpp"

#include <algorithm>
#include <cmath>

namespace codecs::detail {
namespace {

struct TextTag {
  std::uint16_t tag;
  const char *name;
};
constexpr TextTag kTextTags[] = {{270, "Description"}, {271, "Make"},     {272, "Model"},
                                 {305, "Software"},    {306, "DateTime"}, {315, "Artist"},
                                 {33432, "Copyright"}};

std::optional<ByteBlock> block_of(const TiffView &view, const TiffEntry *e) {
  if (!e)
    return std::nullopt;
  auto bytes = ifd_bytes(view, *e);
  if (!bytes)
    return std::nullopt;
  return ByteBlock(bytes->begin(), bytes->end());
}

std::optional<ByteBlock> rebuilt_exif(const TiffView &view) {
  if (view.big_tiff)
    return std::nullopt;
  auto set = read_tiff_ifd(view.bytes.data);
  if (!set || (set->exif.empty() && set->gps.empty()))
    return std::nullopt;
  const bool be = !set->little_endian;
  std::vector<ExifTag> ifd0 = set->main;
  auto pointer = [&](std::uint16_t tag) {
    ExifTag t;
    t.tag = tag;
    t.type = 4;
    t.count = 1;
    t.value.assign(4, 0);
    return t;
  };
  if (!set->exif.empty())
    ifd0.push_back(pointer(34665));
  if (!set->gps.empty())
    ifd0.push_back(pointer(34853));
  const std::uint64_t exif_at = 8 + exif_ifd_size(ifd0);
  const std::uint64_t gps_at = exif_at + (set->exif.empty() ? 0 : exif_ifd_size(set->exif));
  for (auto &t : ifd0)
    if (t.tag == 34665 || t.tag == 34853) {
      const std::uint64_t v = t.tag == 34665 ? exif_at : gps_at;
      for (int i = 0; i < 4; ++i)
        t.value[i] = static_cast<std::uint8_t>(v >> (8 * (be ? 3 - i : i)));
    }
  ByteBlock out;
  out.push_back(be ? 'M' : 'I');
  out.push_back(be ? 'M' : 'I');
  const std::uint8_t header[] = {static_cast<std::uint8_t>(be ? 0 : 42),
                                 static_cast<std::uint8_t>(be ? 42 : 0)};
  out.insert(out.end(), header, header + 2);
  const std::uint8_t eight[] = {static_cast<std::uint8_t>(be ? 0 : 8), 0, 0,
                                static_cast<std::uint8_t>(be ? 8 : 0)};
  out.insert(out.end(), eight, eight + 4);
  write_exif_ifd(out, std::move(ifd0), be);
  if (!set->exif.empty())
    write_exif_ifd(out, set->exif, be);
  if (!set->gps.empty())
    write_exif_ifd(out, set->gps, be);
  return out;
}

void put(ByteBlock &out, std::uint64_t v, int n, bool be) {
  for (int i = 0; i < n; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * (be ? n - 1 - i : i))));
}

} // namespace

std::uint64_t exif_ifd_size(const std::vector<ExifTag> &tags) {
  std::uint64_t size = 2 + 12 * tags.size() + 4;
  for (const auto &t : tags)
    if (t.value.size() > 4)
      size += t.value.size() + (t.value.size() % 2);
  return size;
}

void write_exif_ifd(ByteBlock &out, std::vector<ExifTag> tags, bool be) {
  std::stable_sort(tags.begin(), tags.end(),
                   [](const ExifTag &a, const ExifTag &b) { return a.tag < b.tag; });
  std::uint64_t data = out.size() + 2 + 12 * tags.size() + 4;
  put(out, tags.size(), 2, be);
  for (const auto &t : tags) {
    put(out, t.tag, 2, be);
    put(out, t.type, 2, be);
    put(out, t.count, 4, be);
    if (t.value.size() <= 4) {
      out.insert(out.end(), t.value.begin(), t.value.end());
      out.insert(out.end(), 4 - t.value.size(), 0);
    } else {
      put(out, data, 4, be);
      data += t.value.size() + (t.value.size() % 2);
    }
  }
  put(out, 0, 4, be);
  for (const auto &t : tags)
    if (t.value.size() > 4) {
      out.insert(out.end(), t.value.begin(), t.value.end());
      if (t.value.size() % 2)
        out.push_back(0);
    }
}

ImageMetadata tiff_page_metadata(const TiffView &view, const TiffDirectory &page,
                                 std::optional<ByteBlock> &icc) {
  ImageMetadata m;
  icc = block_of(view, find_entry(page.entries, 34675));
  if (icc && icc->empty())
    icc.reset();
  m.xmp = tiff_tag_text(view, page.entries, 700);
  const std::uint64_t unit = ifd_first(view, page.entries, 296).value_or(2);
  auto x = ifd_real(view, page.entries, 282), y = ifd_real(view, page.entries, 283);
  if (x && y && *x > 0 && *y > 0 && std::isfinite(*x) && std::isfinite(*y) &&
      (unit == 2 || unit == 3)) {
    const double f = unit == 3 ? 2.54 : 1.0;
    m.resolution = Resolution{static_cast<float>(*x * f), static_cast<float>(*y * f)};
  }
  for (const auto &t : kTextTags)
    if (auto text = tiff_tag_text(view, page.entries, t.tag))
      m.text.push_back({t.name, std::move(*text)});
  if (page.offset == view.first_ifd) {
    const auto blocks = tiff_photoshop_blocks(view.bytes.data);
    if (blocks.image_resources)
      m.photoshop_resources =
          ByteBlock(blocks.image_resources->begin(), blocks.image_resources->end());
    if (blocks.layer_data)
      m.photoshop_layer_data = ByteBlock(blocks.layer_data->begin(), blocks.layer_data->end());
    m.exif = rebuilt_exif(view);
  } else {
    m.photoshop_resources = block_of(view, find_entry(page.entries, 34377));
    m.photoshop_layer_data = block_of(view, find_entry(page.entries, 37724));
  }
  return m;
}

} // namespace codecs::detail
