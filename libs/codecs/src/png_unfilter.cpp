#include "png_unfilter.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace codecs::detail {
namespace {

// Every row is restored `row index + 1` bytes before where its filtered bytes lie; they are
// copied out first, so the restored row never overwrites a byte still to be read.

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) noexcept {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Bytes [begin, end) of a row; `out` before `begin` is already restored.
void unfilter_bytes(int type, const std::uint8_t *src, const std::uint8_t *prev, std::uint8_t *out,
                    std::size_t begin, std::size_t end, std::size_t bpp) noexcept {
  switch (type) {
  case 1:
    for (std::size_t i = begin; i < end; ++i)
      out[i] = static_cast<std::uint8_t>(src[i] + (i >= bpp ? out[i - bpp] : 0));
    return;
  case 3:
    for (std::size_t i = begin; i < end; ++i)
      out[i] = static_cast<std::uint8_t>(src[i] + (((i >= bpp ? out[i - bpp] : 0) + prev[i]) >> 1));
    return;
  default: // 4
    for (std::size_t i = begin; i < end; ++i)
      out[i] = static_cast<std::uint8_t>(
          src[i] + (i >= bpp ? paeth(out[i - bpp], prev[i], prev[i - bpp]) : paeth(0, prev[i], 0)));
    return;
  }
}

#if defined(__SSE2__)

// One pixel of `Bpp` (3 or 4) bytes as 16-bit lanes.
// The bytes are gathered in a register: a three-byte copy through memory would be read back by
// one four-byte load that no store can forward to.
template <std::size_t Bpp> __m128i load_pixel(const std::uint8_t *p) noexcept {
  std::uint32_t v = 0;
  if constexpr (Bpp == 4) {
    std::memcpy(&v, p, 4);
  } else {
    std::uint16_t low = 0;
    std::memcpy(&low, p, 2);
    v = low | std::uint32_t{p[2]} << 16;
  }
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <std::size_t Bpp> void store_pixel(std::uint8_t *p, __m128i lanes) noexcept {
  const auto v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
  std::memcpy(p, &v, Bpp);
}

__m128i abs16(__m128i v) noexcept {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Sub, Average and Paeth a pixel at a time, every channel of the pixel in one vector.
// `begin` and `end` are whole pixels; the pixels left of `begin` seed the predictors.
template <std::size_t Bpp>
void unfilter_pixels(int type, const std::uint8_t *src, const std::uint8_t *prev, std::uint8_t *out,
                     std::size_t begin, std::size_t end) noexcept {
  const __m128i bytes = _mm_set1_epi16(0xff);
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  if (begin >= Bpp) {
    a = load_pixel<Bpp>(out + begin - Bpp);
    c = load_pixel<Bpp>(prev + begin - Bpp);
  }
  for (std::size_t i = begin; i < end; i += Bpp) {
    const __m128i x = load_pixel<Bpp>(src + i);
    __m128i predicted;
    if (type == 1) {
      predicted = a;
    } else if (type == 3) {
      predicted = _mm_srli_epi16(_mm_add_epi16(a, load_pixel<Bpp>(prev + i)), 1);
    } else {
      const __m128i b = load_pixel<Bpp>(prev + i);
      const __m128i pa = abs16(_mm_sub_epi16(b, c)), pb = abs16(_mm_sub_epi16(a, c));
      const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
      // a where pa <= pb and pa <= pc, else b where pb <= pc, else c.
      const __m128i take_a = _mm_andnot_si128(
          _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
      const __m128i take_b = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
      const __m128i bc = _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, c));
      predicted = _mm_or_si128(_mm_and_si128(take_a, a), _mm_andnot_si128(take_a, bc));
      c = b;
    }
    a = _mm_and_si128(_mm_add_epi16(x, predicted), bytes);
    store_pixel<Bpp>(out + i, a);
  }
}

#endif

// Bytes [begin, end) of one row from its own bytes `src` and the restored row above `prev`;
// `begin` and `end` are whole pixels.
void unfilter_row(int type, const std::uint8_t *src, const std::uint8_t *prev, std::uint8_t *out,
                  std::size_t begin, std::size_t end, std::size_t bpp) noexcept {
  if (type == 0) {
    std::memmove(out + begin, src + begin, end - begin);
    return;
  }
  if (type == 2) {
    std::size_t i = begin;
#if defined(__SSE2__)
    for (; i + 16 <= end; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prev + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_add_epi8(x, b));
    }
#endif
    for (; i < end; ++i)
      out[i] = static_cast<std::uint8_t>(src[i] + prev[i]);
    return;
  }
#if defined(__SSE2__)
  if (bpp == 3 && begin % 3 == 0 && end % 3 == 0)
    return unfilter_pixels<3>(type, src, prev, out, begin, end);
  if (bpp == 4 && begin % 4 == 0 && end % 4 == 0)
    return unfilter_pixels<4>(type, src, prev, out, begin, end);
#endif
  unfilter_bytes(type, src, prev, out, begin, end, bpp);
}

} // namespace

bool unfilter_png_rows(std::uint8_t *data, std::size_t rows, std::size_t row_bytes,
                       std::size_t bpp) noexcept {
  if (rows == 0)
    return true;
  // One thread, row after row: the row above is still in this core's cache. Spreading rows over
  // threads in a wavefront (each row a chunk behind the one above) measured slower at every
  // thread count, most of all on a busy machine, since every restored row then crosses cores.
  // The first row's "previous row" is zeros; the allocation is one per image.
  const std::vector<std::uint8_t> zeros(row_bytes, 0);
  std::vector<std::uint8_t> row(row_bytes);
  const std::uint8_t *prev = zeros.data();
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint8_t *src = data + y * (row_bytes + 1);
    std::uint8_t *out = data + y * row_bytes;
    const int type = src[0];
    if (type > 4)
      return false;
    std::memcpy(row.data(), src + 1, row_bytes);
    unfilter_row(type, row.data(), prev, out, 0, row_bytes, bpp);
    prev = out;
  }
  return true;
}

} // namespace codecs::detail
