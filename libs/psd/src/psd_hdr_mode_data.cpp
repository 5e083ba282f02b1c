/*
 * Builds a fixed block of colour mode data from constants, in two parts that begin with the keys
 * hdrt and hdra. The order of the calls is the byte layout, and floats are stored as the
 * big-endian form of their bits.
 */
#include "psd/psd_hdr_mode_data.hpp"

#include "psd/psd_bytes.hpp"

#include <bit>

namespace psd {
namespace {

void put_f32(Bytes &out, float value) { put_u32(out, std::bit_cast<std::uint32_t>(value)); }

} // namespace

Bytes hdr_color_mode_data() {
  Bytes out;
  put_bytes(out, fourcc("hdrt"));
  put_u32(out, 3);
  put_f32(out, 0.23F);
  put_u32(out, 2);
  put_u32(out, 7);
  // The explicit length 7 keeps the final zero unit, matching the count written just before.
  for (const char16_t unit : std::u16string_view(u"Linear\0", 7))
    put_u16(out, unit);
  put_u16(out, 2);
  put_u16(out, 2);
  for (const std::uint16_t value : {0, 0, 255, 255})
    put_u16(out, value);
  out.insert(out.end(), {1, 1});
  out.insert(out.end(), 8, 0);
  put_f32(out, 16.0F);
  put_u32(out, 1);
  put_u32(out, 0);
  put_f32(out, 1.0F);
  put_bytes(out, fourcc("hdra"));
  put_u32(out, 6);
  put_u32(out, 0);
  put_f32(out, 20.0F);
  put_f32(out, 30.0F);
  put_u32(out, 0);
  put_u32(out, 0);
  put_f32(out, 1.0F);
  out.insert(out.end(), 6, 0);
  return out;
}

} // namespace psd
