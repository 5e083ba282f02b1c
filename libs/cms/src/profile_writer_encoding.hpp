#pragma once
// Big-endian appends for the profile writer.

#include "cms/profile_writer.hpp"

#include <cstdint>

namespace cms::be_out {

inline void u8(IccBytes &out, std::uint8_t v) { out.push_back(v); }

inline void u16(IccBytes &out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void u32(IccBytes &out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void s15(IccBytes &out, double v) { u32(out, static_cast<std::uint32_t>(s15fixed16(v))); }

inline void zeros(IccBytes &out, std::size_t n) { out.insert(out.end(), n, 0); }

inline void pad4(IccBytes &out) { zeros(out, (4 - out.size() % 4) % 4); }

inline void put_u32(IccBytes &out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

} // namespace cms::be_out
