#pragma once
// Hand-built little-endian classic TIFF files for tests: each page holds one uncompressed strip;
// StripOffsets, StripByteCounts and the directory chain are filled in.

#include "exif_builder.hpp"

#include <algorithm>
#include <vector>

namespace codecs::testing {

struct TestPage {
  TestPage(std::vector<TestEntry> e, std::vector<std::uint8_t> s, std::uint32_t size = 0,
           std::vector<std::pair<std::uint32_t, std::uint32_t>> more = {})
      : entries(std::move(e)), strip(std::move(s)), strip_size_override(size),
        more_strips(std::move(more)) {}
  std::vector<TestEntry> entries; // without 273 and 279
  std::vector<std::uint8_t> strip;
  std::uint32_t strip_size_override = 0; // declared byte count when non-zero
  std::vector<std::pair<std::uint32_t, std::uint32_t>>
      more_strips; // (offset, size) after the first
};

inline TestEntry short_tag(std::uint16_t tag, std::vector<std::uint16_t> values) {
  std::vector<std::uint8_t> v;
  for (auto x : values) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
  }
  return {tag, 3, static_cast<std::uint32_t>(values.size()), v};
}

inline TestEntry long_tag(std::uint16_t tag, std::uint32_t value) {
  return {tag, 4, 1, num(value, 4, false)};
}

// Pages in chain order; `cycle` points the last page's next offset back at the first.
inline std::vector<std::uint8_t> make_tiff(std::vector<TestPage> pages, bool cycle = false) {
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  std::vector<std::size_t> next_fields;
  std::vector<std::size_t> ifd_offsets;
  for (auto &page : pages) {
    const std::size_t strip_at = out.size();
    out.insert(out.end(), page.strip.begin(), page.strip.end());
    if (out.size() % 2)
      out.push_back(0);
    auto entries = page.entries;
    std::vector<std::uint8_t> offsets = num(strip_at, 4, false);
    std::vector<std::uint8_t> sizes =
        num(page.strip_size_override ? page.strip_size_override : page.strip.size(), 4, false);
    for (auto [o, n] : page.more_strips) {
      auto a = num(o, 4, false), b = num(n, 4, false);
      offsets.insert(offsets.end(), a.begin(), a.end());
      sizes.insert(sizes.end(), b.begin(), b.end());
    }
    const auto count = static_cast<std::uint32_t>(1 + page.more_strips.size());
    entries.push_back({273, 4, count, offsets});
    entries.push_back({279, 4, count, sizes});
    std::stable_sort(entries.begin(), entries.end(),
                     [](auto &a, auto &b) { return a.tag < b.tag; });
    const std::size_t ifd = out.size();
    ifd_offsets.push_back(ifd);
    const std::size_t size = 2 + 12 * entries.size() + 4;
    out.resize(ifd + size, 0);
    put(out, ifd, entries.size(), 2, false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto &e = entries[i];
      const std::size_t at = ifd + 2 + 12 * i;
      put(out, at, e.tag, 2, false);
      put(out, at + 2, e.type, 2, false);
      put(out, at + 4, e.count, 4, false);
      if (e.value.size() <= 4) {
        std::copy(e.value.begin(), e.value.end(), out.begin() + at + 8);
      } else {
        put(out, at + 8, out.size(), 4, false);
        out.insert(out.end(), e.value.begin(), e.value.end());
        if (out.size() % 2)
          out.push_back(0);
      }
    }
    next_fields.push_back(ifd + 2 + 12 * entries.size());
  }
  put(out, 4, ifd_offsets[0], 4, false);
  for (std::size_t i = 0; i + 1 < pages.size(); ++i)
    put(out, next_fields[i], ifd_offsets[i + 1], 4, false);
  if (cycle)
    put(out, next_fields.back(), ifd_offsets[0], 4, false);
  return out;
}

// The usual tags of a chunky page.
inline std::vector<TestEntry> page_tags(std::uint32_t w, std::uint32_t h,
                                        std::vector<std::uint16_t> bits, std::uint16_t photometric,
                                        std::uint16_t sample_format = 1) {
  return {long_tag(256, w),
          long_tag(257, h),
          short_tag(258, bits),
          short_tag(259, {1}),
          short_tag(262, {photometric}),
          short_tag(277, {static_cast<std::uint16_t>(bits.size())}),
          long_tag(278, h),
          short_tag(339, std::vector<std::uint16_t>(bits.size(), sample_format))};
}

} // namespace codecs::testing
