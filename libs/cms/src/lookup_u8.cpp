#include "lookup_u8.hpp"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cms {

#if defined(__SSE2__)
namespace {

// The three axes in the order the tetrahedral kernel walks them, by the comparison bits
// (fx >= fy) | (fy >= fz) << 1 | (fx >= fz) << 2; the same choice as its branches.
constexpr std::array<std::array<std::uint8_t, 3>, 8> kWalk{{
    {2, 1, 0}, // fx < fy, fy < fz, fx < fz
    {2, 0, 1}, // fx >= fy, fy < fz, fx < fz
    {1, 2, 0}, // fx < fy, fy >= fz, fx < fz
    {0, 1, 2}, // fx >= fy >= fz
    {1, 0, 2}, // fx < fy, fx >= fz
    {0, 2, 1}, // fx >= fy, fy < fz, fx >= fz
    {1, 0, 2}, // fx < fy, fx >= fz
    {0, 1, 2}, // fx >= fy >= fz
}};

struct Shape {
  const IndexEntry *index; // 256 entries per input
  const float *data;
  std::size_t first_step; // the step along input 0 of a four-input table
  std::size_t steps[3];   // the steps along the three tetrahedral axes
  const float *output[4]; // the 4096-entry output tables, or all null
  bool tables;
};

template <std::size_t P> __m128 load_node(const float *p) noexcept {
  if constexpr (P == 4)
    return _mm_loadu_ps(p);
  else
    return _mm_setr_ps(p[0], p[1], p[2], 0.0f);
}

// tetrahedral_kernel on all P outputs at once.
template <std::size_t P>
__m128 tetrahedral(const Shape &s, std::size_t base, const float f[3]) noexcept {
  const std::uint8_t *walk =
      kWalk[static_cast<std::size_t>(f[0] >= f[1]) | static_cast<std::size_t>(f[1] >= f[2]) << 1 |
            static_cast<std::size_t>(f[0] >= f[2]) << 2]
          .data();
  const float *p0 = s.data + base;
  const float *p1 = p0 + s.steps[walk[0]];
  const float *p2 = p1 + s.steps[walk[1]];
  const float *p3 = p0 + s.steps[0] + s.steps[1] + s.steps[2];
  const __m128 v0 = load_node<P>(p0), v1 = load_node<P>(p1);
  const __m128 v2 = load_node<P>(p2), v3 = load_node<P>(p3);
  __m128 r = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v1, v0), _mm_set1_ps(f[walk[0]])), v0);
  r = _mm_add_ps(r, _mm_mul_ps(_mm_sub_ps(v2, v1), _mm_set1_ps(f[walk[1]])));
  return _mm_add_ps(r, _mm_mul_ps(_mm_sub_ps(v3, v2), _mm_set1_ps(f[walk[2]])));
}

// The output tables on the fourth-root grid (cell and fraction as output_curve finds them),
// then color::encode_u8: clamp, scale, add a half, clamp, truncate; NaN becomes code 0 because
// max(NaN, 0) is 0.
__m128i output_codes(const Shape &s, __m128 v) noexcept {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  if (s.tables) {
    const __m128 clamped = _mm_min_ps(_mm_max_ps(v, zero), one);
    const __m128 x = _mm_mul_ps(_mm_set1_ps(4095.0f), _mm_sqrt_ps(_mm_sqrt_ps(clamped)));
    const __m128i c = _mm_cvttps_epi32(_mm_min_ps(x, _mm_set1_ps(4094.0f)));
    const __m128 fraction = _mm_sub_ps(x, _mm_cvtepi32_ps(c));
    alignas(16) std::int32_t cell[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(cell), c);
    const __m128 a = _mm_setr_ps(s.output[0][cell[0]], s.output[1][cell[1]], s.output[2][cell[2]],
                                 s.output[3][cell[3]]);
    const __m128 b = _mm_setr_ps(s.output[0][cell[0] + 1], s.output[1][cell[1] + 1],
                                 s.output[2][cell[2] + 1], s.output[3][cell[3] + 1]);
    v = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fraction));
  }
  const __m128 levels = _mm_set1_ps(255.0f);
  __m128 e = _mm_mul_ps(_mm_min_ps(_mm_max_ps(v, zero), one), levels);
  e = _mm_min_ps(_mm_max_ps(_mm_add_ps(e, _mm_set1_ps(0.5f)), zero), levels);
  return _mm_cvttps_epi32(e);
}

template <std::size_t I, std::size_t P>
void run(const Shape &s, const std::uint8_t *src, std::size_t ss, std::uint8_t *dst, std::size_t ds,
         std::size_t pixels, std::size_t extra) noexcept {
  for (std::size_t p = 0; p < pixels; ++p, src += ss, dst += ds) {
    __m128 v;
    if constexpr (I == 3) {
      const IndexEntry &a = s.index[src[0]], &b = s.index[256 + src[1]], &c = s.index[512 + src[2]];
      const float f[3] = {a.fraction, b.fraction, c.fraction};
      v = tetrahedral<P>(s, std::size_t{a.offset} + b.offset + c.offset, f);
    } else {
      const IndexEntry &e0 = s.index[src[0]], &e1 = s.index[256 + src[1]],
                       &e2 = s.index[512 + src[2]], &e3 = s.index[768 + src[3]];
      const std::uint32_t base = e0.offset + e1.offset + e2.offset + e3.offset;
      const float f[3] = {e1.fraction, e2.fraction, e3.fraction};
      v = tetrahedral<P>(s, base, f);
      if (e0.fraction > 0.0f) {
        const __m128 high = tetrahedral<P>(s, std::size_t{base} + s.first_step, f);
        v = _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(high, v), _mm_set1_ps(e0.fraction)));
      }
    }
    const __m128i codes = output_codes(s, v);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(codes, codes), codes);
    const auto word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(dst, &word, P);
    for (std::size_t e = 0; e < extra; ++e)
      dst[P + e] = src[I + e];
  }
}

} // namespace
#endif

bool lookup_u8_fits(const ColorTransform &t) noexcept {
#if defined(__SSE2__)
  const auto *l = std::get_if<form::Lookup>(&t.form);
  if (!l || l->table.inputs != t.inputs || l->table.outputs != t.outputs)
    return false;
  if ((t.inputs != 3 && t.inputs != 4) || (t.outputs != 3 && t.outputs != 4))
    return false;
  return !t.output_tables || t.output_tables->size() == t.outputs;
#else
  (void)t;
  return false;
#endif
}

void lookup_u8_run(const ColorTransform &t, const std::uint8_t *source, std::size_t source_stride,
                   std::uint8_t *destination, std::size_t destination_stride, std::size_t pixels,
                   std::size_t extra) noexcept {
#if defined(__SSE2__)
  const Clut &table = std::get<form::Lookup>(t.form).table;
  Shape s{t.index_tables.data(), table.data.data(), 0, {}, {}, t.output_tables.has_value()};
  const std::size_t axis = t.inputs == 4 ? 1 : 0;
  if (t.inputs == 4)
    s.first_step = table.strides[0];
  for (std::size_t k = 0; k < 3; ++k)
    s.steps[k] = table.strides[axis + k];
  // A three-output table reads its last lane from the first table: the lane is never stored.
  for (std::size_t o = 0; o < 4 && s.tables; ++o)
    s.output[o] = (*t.output_tables)[o < t.outputs ? o : 0].data();
  const auto go = [&]<std::size_t I, std::size_t P>() {
    run<I, P>(s, source, source_stride, destination, destination_stride, pixels, extra);
  };
  if (t.inputs == 3)
    t.outputs == 4 ? go.template operator()<3, 4>() : go.template operator()<3, 3>();
  else
    t.outputs == 4 ? go.template operator()<4, 4>() : go.template operator()<4, 3>();
#else
  (void)t, (void)source, (void)source_stride, (void)destination, (void)destination_stride,
      (void)pixels, (void)extra;
#endif
}

} // namespace cms
