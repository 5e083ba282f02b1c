#include "tiff_ifd.hpp"

#include <cstring>
#include <fmt/format.h>

namespace codecs::detail {

std::optional<TiffView> open_tiff_view(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8)
    return std::nullopt;
  TiffView v;
  if (bytes[0] == 'I' && bytes[1] == 'I')
    v.bytes = ByteView{bytes, false};
  else if (bytes[0] == 'M' && bytes[1] == 'M')
    v.bytes = ByteView{bytes, true};
  else
    return std::nullopt;
  const auto version = v.bytes.u16(2);
  if (version == 42) {
    v.first_ifd = *v.bytes.u32(4);
    return v;
  }
  if (version == 43 && bytes.size() >= 16 && v.bytes.u16(4) == 8 && v.bytes.u16(6) == 0) {
    v.big_tiff = true;
    v.first_ifd = *v.bytes.u64(8);
    return v;
  }
  return std::nullopt;
}

std::optional<TiffDirectory> read_tiff_directory(const TiffView &view, std::uint64_t offset) {
  const ByteView &b = view.bytes;
  const std::uint64_t header = view.big_tiff ? 16 : 8;
  if (offset < header)
    return std::nullopt;
  const int count_size = view.big_tiff ? 8 : 2;
  const std::uint64_t entry_size = view.big_tiff ? 20 : 12;
  const std::uint64_t field = view.big_tiff ? 8 : 4;
  auto count = b.read(offset, count_size);
  if (!count || (view.big_tiff && *count > 65535))
    return std::nullopt;
  const std::uint64_t start = offset + count_size;
  const std::uint64_t span = *count * entry_size;
  if (!b.fits(start, span) || !b.fits(start + span, field))
    return std::nullopt;
  TiffDirectory out;
  out.offset = offset;
  out.next_field_position = start + span;
  out.next_offset = *b.read(out.next_field_position, static_cast<int>(field));
  out.entries.reserve(static_cast<std::size_t>(*count));
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t at = start + i * entry_size;
    TiffEntry e;
    e.tag = *b.u16(at);
    e.field_type = *b.u16(at + 2);
    const std::uint32_t size = tiff_type_size(e.field_type);
    if (size == 0)
      continue;
    e.count = *b.read(at + 4, view.big_tiff ? 8 : 4);
    std::uint64_t total = 0;
    const bool overflow = __builtin_mul_overflow(e.count, std::uint64_t{size}, &total);
    const std::uint64_t value_field = at + (view.big_tiff ? 12 : 8);
    e.value_position =
        (!overflow && total <= field) ? value_field : *b.read(value_field, static_cast<int>(field));
    out.entries.push_back(e);
  }
  return out;
}

const TiffEntry *find_entry(const std::vector<TiffEntry> &entries, std::uint16_t tag) {
  for (const auto &e : entries)
    if (e.tag == tag)
      return &e;
  return nullptr;
}

std::optional<std::uint64_t> tiff_entry_uint(const TiffView &view, const TiffEntry &e,
                                             std::uint64_t i) {
  if (i >= e.count)
    return std::nullopt;
  int size = 0;
  switch (e.field_type) {
  case 1:
    size = 1;
    break;
  case 3:
    size = 2;
    break;
  case 4:
  case 13:
    size = 4;
    break;
  case 16:
  case 18:
    size = 8;
    break;
  default:
    return std::nullopt;
  }
  std::uint64_t at = 0;
  if (__builtin_mul_overflow(i, std::uint64_t(size), &at) ||
      __builtin_add_overflow(at, e.value_position, &at))
    return std::nullopt;
  return view.bytes.read(at, size);
}

CodecResult<std::uint64_t> tiff_required_uint(const TiffView &view,
                                              const std::vector<TiffEntry> &entries,
                                              std::uint16_t tag, const char *name) {
  const TiffEntry *e = find_entry(entries, tag);
  auto v = e ? tiff_entry_uint(view, *e, 0) : std::nullopt;
  if (!v)
    return fail(
        CodecError::malformed(ImageFormat::Tiff, fmt::format("missing or unreadable {}", name)));
  return *v;
}

std::optional<std::uint64_t> ifd_first(const TiffView &view, const std::vector<TiffEntry> &entries,
                                       std::uint16_t tag) {
  const TiffEntry *e = find_entry(entries, tag);
  return e ? tiff_entry_uint(view, *e, 0) : std::nullopt;
}

std::optional<double> ifd_real(const TiffView &view, const std::vector<TiffEntry> &entries,
                               std::uint16_t tag) {
  const TiffEntry *e = find_entry(entries, tag);
  if (!e || e->count == 0)
    return std::nullopt;
  const ByteView &b = view.bytes;
  switch (e->field_type) {
  case 5: {
    auto n = b.u32(e->value_position), d = b.u32(e->value_position + 4);
    if (!n || !d || *d == 0)
      return std::nullopt;
    return static_cast<double>(*n) / *d;
  }
  case 11: {
    auto v = b.u32(e->value_position);
    if (!v)
      return std::nullopt;
    float f;
    const std::uint32_t bits = *v;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  case 12: {
    auto v = b.u64(e->value_position);
    if (!v)
      return std::nullopt;
    double d;
    const std::uint64_t bits = *v;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  default: {
    auto v = tiff_entry_uint(view, *e, 0);
    return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
  }
  }
}

std::optional<std::vector<std::uint64_t>> tiff_uint_list(const TiffView &view,
                                                         const std::vector<TiffEntry> &entries,
                                                         std::uint16_t tag, std::uint64_t max) {
  const TiffEntry *e = find_entry(entries, tag);
  if (!e)
    return std::nullopt;
  std::vector<std::uint64_t> out;
  const std::uint64_t n = std::min(e->count, max);
  for (std::uint64_t i = 0; i < n; ++i) {
    auto v = tiff_entry_uint(view, *e, i);
    if (!v)
      return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

std::optional<std::span<const std::uint8_t>> ifd_bytes(const TiffView &view, const TiffEntry &e) {
  if (e.field_type != 1 && e.field_type != 2 && e.field_type != 6 && e.field_type != 7)
    return std::nullopt;
  if (!view.bytes.fits(e.value_position, e.count))
    return std::nullopt;
  return view.bytes.data.subspan(static_cast<std::size_t>(e.value_position),
                                 static_cast<std::size_t>(e.count));
}

bool valid_utf8(std::span<const std::uint8_t> s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::uint8_t c = s[i];
    int len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size())
      return false;
    for (int k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

ByteBlock tiff_uint_bytes(bool big_endian, std::uint64_t value, int n) {
  ByteBlock out(static_cast<std::size_t>(n));
  write_bytes(out.data(), value, n, big_endian);
  return out;
}

std::optional<std::string> tiff_tag_text(const TiffView &view,
                                         const std::vector<TiffEntry> &entries, std::uint16_t tag) {
  const TiffEntry *e = find_entry(entries, tag);
  if (!e)
    return std::nullopt;
  auto bytes = ifd_bytes(view, *e);
  if (!bytes || !valid_utf8(*bytes))
    return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  while (!text.empty() && text.back() == '\0')
    text.pop_back();
  if (text.empty())
    return std::nullopt;
  return text;
}

std::optional<TiffColourMap> tiff_colour_map(const TiffView &view, const TiffEntry &map,
                                             std::uint64_t n, std::uint64_t first,
                                             std::uint64_t end) {
  TiffColourMap out;
  for (std::uint64_t i = first; i < end; ++i) {
    std::array<std::uint16_t, 3> rgb{};
    for (std::uint64_t c = 0; c < 3; ++c) {
      auto v = tiff_entry_uint(view, map, c * n + i);
      if (!v || *v >= 65536)
        return std::nullopt;
      rgb[c] = static_cast<std::uint16_t>(*v);
    }
    out.push_back(rgb);
  }
  return out;
}

PhotoshopTiffBlocks tiff_photoshop_blocks(std::span<const std::uint8_t> file) {
  if (file.size() < 4 ||
      !((file[0] == 'I' && file[1] == 'I') || (file[0] == 'M' && file[1] == 'M')))
    return {};
  const ByteView b{file, file[0] == 'M'};
  const auto version = *b.u16(2);
  if (!(version == 42 && file.size() >= 8) && !(version == 43 && file.size() >= 16))
    return {};
  const bool big = version == 43;
  const int count_size = big ? 8 : 2;
  const std::uint64_t entry_size = big ? 20 : 12, field = big ? 8 : 4;
  const std::uint64_t offset = big ? *b.u64(8) : *b.u32(4);
  auto count = b.read(offset, count_size);
  if (!count)
    return {};
  PhotoshopTiffBlocks out;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(*count, 4096); ++i) {
    const std::uint64_t at = offset + count_size + i * entry_size;
    auto tag = b.u16(at);
    if (!tag)
      return {};
    if (*tag != 34377 && *tag != 37724)
      continue;
    auto type = b.u16(at + 2);
    if (!type)
      return {};
    if (*type != 1 && *type != 2 && *type != 6 && *type != 7)
      continue;
    auto n = b.read(at + 4, static_cast<int>(field));
    if (!n)
      return {};
    std::optional<std::uint64_t> start = at + (big ? 12 : 8);
    if (*n > field)
      start = b.read(*start, static_cast<int>(field));
    if (!start || !b.fits(*start, *n))
      return {};
    (*tag == 34377 ? out.image_resources : out.layer_data) =
        file.subspan(static_cast<std::size_t>(*start), static_cast<std::size_t>(*n));
  }
  return out;
}

std::optional<ExifTag> copy_exif_entry(const TiffView &view, const TiffEntry &e,
                                       std::uint64_t &budget) {
  if (e.count >= (1ull << 32))
    return std::nullopt;
  const std::uint64_t size = e.count * tiff_type_size(e.field_type);
  if (size > budget || !view.bytes.fits(e.value_position, size))
    return std::nullopt;
  ExifTag tag;
  const auto *p = view.bytes.data.data() + e.value_position;
  tag.value.assign(p, p + size);
  tag.count = static_cast<std::uint32_t>(e.count);
  tag.tag = e.tag;
  tag.type = e.field_type;
  budget -= size;
  return tag;
}

std::vector<ExifTag> exif_sub_directory_entries(const TiffView &view, const TiffDirectory &parent,
                                                std::uint16_t pointer_tag, std::uint64_t &budget) {
  std::vector<ExifTag> out;
  const TiffEntry *pointer = find_entry(parent.entries, pointer_tag);
  if (!pointer)
    return out;
  auto offset = tiff_entry_uint(view, *pointer, 0);
  if (!offset || *offset == parent.offset)
    return out;
  auto sub = read_tiff_directory(view, *offset);
  if (!sub)
    return out;
  for (const auto &e : sub->entries) {
    if (out.size() >= 1024)
      break;
    if (e.tag == 34665 || e.tag == 34853 || e.tag == 40965)
      continue;
    if (auto tag = copy_exif_entry(view, e, budget))
      out.push_back(std::move(*tag));
  }
  return out;
}

} // namespace codecs::detail
