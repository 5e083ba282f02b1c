#pragma once
// Builds small classic-TIFF EXIF bodies for tests: IFD0 at offset 8, long values after it.

#include <cstdint>
#include <vector>

namespace codecs::testing {

struct TestEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::vector<std::uint8_t> value; // in the block's byte order
};

inline void put(std::vector<std::uint8_t> &out, std::size_t at, std::uint64_t v, int n, bool be) {
  for (int i = 0; i < n; ++i)
    out[at + i] = static_cast<std::uint8_t>(v >> (8 * (be ? n - 1 - i : i)));
}

inline std::vector<std::uint8_t> num(std::uint64_t v, int n, bool be) {
  std::vector<std::uint8_t> out(n);
  put(out, 0, v, n, be);
  return out;
}

inline std::vector<std::uint8_t> rational(std::uint32_t a, std::uint32_t b, bool be) {
  auto out = num(a, 4, be);
  auto d = num(b, 4, be);
  out.insert(out.end(), d.begin(), d.end());
  return out;
}

// Appends a classic directory (long values after it) at the end of `out`; returns its offset.
inline std::size_t append_ifd(std::vector<std::uint8_t> &out, const std::vector<TestEntry> &entries,
                              bool be = false, std::uint32_t next_ifd = 0) {
  const std::size_t ifd = out.size();
  out.resize(ifd + 2 + 12 * entries.size() + 4);
  put(out, ifd, entries.size(), 2, be);
  std::size_t data = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto &e = entries[i];
    const std::size_t at = ifd + 2 + 12 * i;
    put(out, at, e.tag, 2, be);
    put(out, at + 2, e.type, 2, be);
    put(out, at + 4, e.count, 4, be);
    if (e.value.size() <= 4) {
      for (std::size_t k = 0; k < e.value.size(); ++k)
        out[at + 8 + k] = e.value[k];
    } else {
      put(out, at + 8, data, 4, be);
      out.insert(out.end(), e.value.begin(), e.value.end());
      data = out.size();
    }
  }
  put(out, ifd + 2 + 12 * entries.size(), next_ifd, 4, be);
  return ifd;
}

inline std::vector<std::uint8_t> make_exif_body(const std::vector<TestEntry> &entries,
                                                bool be = false, std::uint32_t next_ifd = 0) {
  std::vector<std::uint8_t> out(8);
  out[0] = out[1] = be ? 'M' : 'I';
  put(out, 2, 42, 2, be);
  put(out, 4, 8, 4, be);
  append_ifd(out, entries, be, next_ifd);
  return out;
}

} // namespace codecs::testing
