#include "tiff_exif_dirs.hpp"

#include "byte_order.hpp"

#include <algorithm>
#include <limits>

namespace codecs::detail {
namespace {

struct RawEntry {
  std::uint16_t tag;
  std::vector<std::uint8_t> bytes; // the whole entry as stored
};

// Values of a big-endian block in little-endian order, element by element.
std::vector<std::uint8_t> to_little_endian(const ExifTag &t, bool block_little) {
  std::vector<std::uint8_t> v = t.value;
  if (block_little)
    return v;
  std::uint32_t element = tiff_type_size(t.type);
  if (t.type == 5 || t.type == 10)
    element = 4; // rationals are two 32-bit numbers
  if (element > 1)
    for (std::size_t i = 0; i + element <= v.size(); i += element)
      std::reverse(v.begin() + i, v.begin() + i + element);
  return v;
}

void put(ByteBlock &out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void align(ByteBlock &out) {
  if (out.size() % 2)
    out.push_back(0);
}

// Writes one directory at the end of the file; returns its offset.
std::uint64_t append_ifd(ByteBlock &out, std::vector<ExifTag> tags, bool little, bool big) {
  std::stable_sort(tags.begin(), tags.end(),
                   [](const ExifTag &a, const ExifTag &b) { return a.tag < b.tag; });
  const int field = big ? 8 : 4;
  std::vector<std::vector<std::uint8_t>> values;
  std::vector<std::uint64_t> value_at(tags.size(), 0);
  for (auto &t : tags)
    values.push_back(to_little_endian(t, little));
  // Long values first, then the directory.
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (values[i].size() > static_cast<std::size_t>(field)) {
      align(out);
      value_at[i] = out.size();
      out.insert(out.end(), values[i].begin(), values[i].end());
    }
  align(out);
  const std::uint64_t at = out.size();
  put(out, tags.size(), big ? 8 : 2);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    put(out, tags[i].tag, 2);
    put(out, tags[i].type, 2);
    put(out, tags[i].count, field);
    if (values[i].size() <= static_cast<std::size_t>(field)) {
      out.insert(out.end(), values[i].begin(), values[i].end());
      out.insert(out.end(), field - values[i].size(), 0);
    } else {
      put(out, value_at[i], field);
    }
  }
  put(out, 0, field);
  return at;
}

} // namespace

void add_exif_directories(ByteBlock &file, const ExifTagSet &tags, bool big) {
  if (tags.exif.empty() && tags.gps.empty())
    return;
  const ByteView view{file, false};
  const std::uint64_t first = big ? view.u64(8).value_or(0) : view.u32(4).value_or(0);
  const int count_size = big ? 8 : 2;
  const std::uint64_t entry_size = big ? 20 : 12;
  auto count = view.read(first, count_size);
  if (!count || !view.fits(first + count_size, *count * entry_size))
    return;
  std::vector<RawEntry> entries;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t at = first + count_size + i * entry_size;
    entries.push_back({*view.u16(at), {file.begin() + at, file.begin() + at + entry_size}});
  }
  ByteBlock out = file;
  align(out);
  std::vector<std::pair<std::uint16_t, std::uint64_t>> pointers;
  if (!tags.exif.empty())
    pointers.emplace_back(34665, append_ifd(out, tags.exif, tags.little_endian, big));
  if (!tags.gps.empty())
    pointers.emplace_back(34853, append_ifd(out, tags.gps, tags.little_endian, big));
  for (auto [tag, offset] : pointers) {
    std::erase_if(entries, [tag = tag](const RawEntry &e) { return e.tag == tag; });
    ByteBlock e;
    put(e, tag, 2);
    put(e, big ? 16 : 4, 2); // LONG8 or LONG
    put(e, 1, big ? 8 : 4);
    put(e, offset, big ? 8 : 4);
    entries.push_back({tag, e});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const RawEntry &a, const RawEntry &b) { return a.tag < b.tag; });
  align(out);
  const std::uint64_t ifd = out.size();
  put(out, entries.size(), count_size);
  for (const auto &e : entries)
    out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  put(out, 0, big ? 8 : 4);
  if (!big && out.size() > std::numeric_limits<std::uint32_t>::max())
    return; // the classic file cannot point that far; it keeps its tags without the sub-directories
  write_bytes(out.data() + (big ? 8 : 4), ifd, big ? 8 : 4, false);
  file = std::move(out);
}

} // namespace codecs::detail
