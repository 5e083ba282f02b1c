#include "cms/transform_apply.hpp"

#include "base/contract.hpp"
#include "base/parallel.hpp"
#include "lookup_u8.hpp"
#include "pixel/sample_encoding.hpp"
#include "shaper_rgb8.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace cms {
namespace {

using Work = std::array<float, kMaxPipelineChannels>;

// NaN clamps to 0, so every table index below is defined.
float clamp01(float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// The 4097-entry input table; extrapolates along the end segments outside 0..1.
float input_curve(const float *t, float x) noexcept {
  const float p = 4096.0f * x;
  // floor, raised to 0 below (and for NaN), lowered to the last cell above.
  const std::size_t c =
      p >= 1.0f ? std::min<std::size_t>(static_cast<std::size_t>(std::min(p, 4095.0f)), 4095) : 0;
  const float cell = static_cast<float>(c);
  return t[c] + (t[c + 1] - t[c]) * (p - cell);
}

// The 4096-entry output table on the fourth-root grid. v lies in 0..4095, where truncation
// equals floor and avoids a library call in the 8-bit loops.
float output_curve(const float *t, float x) noexcept {
  const float v = 4095.0f * std::sqrt(std::sqrt(clamp01(x)));
  const std::size_t c = std::min<std::size_t>(static_cast<std::size_t>(v), 4094);
  return t[c] + (t[c + 1] - t[c]) * (v - static_cast<float>(c));
}

void output_stage(const ColorTransform &t, const float *in, float *out) noexcept {
  if (!t.output_tables) {
    std::copy_n(in, t.outputs, out);
    return;
  }
  const auto &tables = *t.output_tables;
  for (std::size_t j = 0; j < t.outputs; ++j)
    out[j] = output_curve(tables[j].data(), in[j]);
}

// Matrix and output stage of the shaper, from the curve values y.
void shaper_finish(const ColorTransform &t, const form::Shaper &s, const float *y,
                   float *out) noexcept {
  Work z{};
  if (s.matrix) {
    const ShaperMatrix &m = *s.matrix;
    for (std::size_t r = 0; r < m.rows; ++r) {
      float acc = 0.0f;
      for (std::size_t c = 0; c < m.cols; ++c)
        acc += m.coefficients[r * m.cols + c] * y[c];
      z[r] = acc + m.offsets[r];
    }
  } else {
    std::copy_n(y, t.inputs, z.begin());
  }
  output_stage(t, z.data(), out);
}

void shaper_pixel(const ColorTransform &t, const form::Shaper &s, const float *in,
                  float *out) noexcept {
  Work y{};
  for (std::size_t k = 0; k < t.inputs; ++k)
    y[k] = s.input_tables.empty() ? in[k] : input_curve(s.input_tables[k].data(), in[k]);
  shaper_finish(t, s, y.data(), out);
}

void lookup_pixel(const ColorTransform &t, const form::Lookup &l, const float *in,
                  float *out) noexcept {
  Work x{}, v{};
  for (std::size_t k = 0; k < t.inputs; ++k)
    x[k] = clamp01(in[k]);
  clut_eval(l.table, x, v);
  output_stage(t, v.data(), out);
}

bool exact_float(const ColorTransform &t) noexcept {
  return std::holds_alternative<form::Direct>(t.form) || (t.flags & 0xFF00u) != 0;
}

std::size_t whole_pixels(std::size_t source_len, std::size_t source_stride,
                         std::size_t destination_len, std::size_t destination_stride) noexcept {
  if (source_stride == 0 || destination_stride == 0)
    return 0;
  return std::min(source_len / source_stride, destination_len / destination_stride);
}

void check_core(const ColorTransform &t, std::size_t ss, std::size_t ds, std::size_t extra) {
  base::expects(t.inputs <= kMaxPipelineChannels && t.outputs <= kMaxPipelineChannels,
                "transform has more than 16 channels");
  base::expects(ss >= t.inputs + extra && ds >= t.outputs + extra,
                "pixel stride smaller than the channel count");
}

// Calls fn(source pixel, destination pixel) for every whole pixel, then copies the extras.
template <class T, class Fn>
void for_each_pixel(const ColorTransform &t, std::span<const T> src, std::size_t ss,
                    std::span<T> dst, std::size_t ds, std::size_t extra, Fn &&fn) {
  check_core(t, ss, ds, extra);
  const std::size_t pixels = whole_pixels(src.size(), ss, dst.size(), ds);
  const T *s = src.data();
  T *d = dst.data();
  for (std::size_t p = 0; p < pixels; ++p, s += ss, d += ds) {
    fn(s, d);
    for (std::size_t e = 0; e < extra; ++e)
      d[t.outputs + e] = s[t.inputs + e];
  }
}

void encode_u8_pixel(const float *v, std::size_t n, std::uint8_t *d) noexcept {
  for (std::size_t j = 0; j < n; ++j)
    d[j] = color::encode_u8(v[j]);
}

// 8-bit shaper: the 8-bit input tables replace the curve evaluation.
void u8_shaper(const ColorTransform &t, const form::Shaper &s, std::span<const std::uint8_t> src,
               std::size_t ss, std::span<std::uint8_t> dst, std::size_t ds, std::size_t extra) {
  const bool tables = !s.input_tables_8bit.empty();
  for_each_pixel(t, src, ss, dst, ds, extra, [&](const std::uint8_t *sp, std::uint8_t *dp) {
    Work y{}, out{};
    for (std::size_t k = 0; k < t.inputs; ++k)
      y[k] = tables ? s.input_tables_8bit[k][sp[k]] : static_cast<float>(sp[k]) / 255.0f;
    shaper_finish(t, s, y.data(), out.data());
    encode_u8_pixel(out.data(), t.outputs, dp);
  });
}

// The common RGB-to-RGB case with every table present, unrolled for three channels.
void u8_shaper_rgb(const ColorTransform &t, const form::Shaper &s,
                   std::span<const std::uint8_t> src, std::size_t ss, std::span<std::uint8_t> dst,
                   std::size_t ds, std::size_t extra) {
  check_core(t, ss, ds, extra);
  const auto &out = *t.output_tables;
  const ShaperRgb8 tables{
      {s.input_tables_8bit[0].data(), s.input_tables_8bit[1].data(), s.input_tables_8bit[2].data()},
      {out[0].data(), out[1].data(), out[2].data()},
      s.matrix->coefficients.data(),
      s.matrix->offsets.data()};
  shaper_rgb8_run(tables, src.data(), ss, dst.data(), ds,
                  whole_pixels(src.size(), ss, dst.size(), ds), extra);
}

template <class Count>
void u8_lookup3(const ColorTransform &t, const form::Lookup &l, Count count,
                std::span<const std::uint8_t> src, std::size_t ss, std::span<std::uint8_t> dst,
                std::size_t ds, std::size_t extra) {
  const IndexEntry *ix = t.index_tables.data();
  const float *data = l.table.data.data();
  const std::size_t steps[3] = {l.table.strides[0], l.table.strides[1], l.table.strides[2]};
  for_each_pixel(t, src, ss, dst, ds, extra, [&](const std::uint8_t *sp, std::uint8_t *dp) {
    const IndexEntry &a = ix[sp[0]], &b = ix[256 + sp[1]], &c = ix[512 + sp[2]];
    const std::uint32_t base = a.offset + b.offset + c.offset;
    const float fractions[3] = {a.fraction, b.fraction, c.fraction};
    Work v{}, out{};
    tetrahedral_kernel(data, base, steps, fractions, count, v.data());
    output_stage(t, v.data(), out.data());
    encode_u8_pixel(out.data(), t.outputs, dp);
  });
}

template <class Count>
void u8_lookup4(const ColorTransform &t, const form::Lookup &l, Count count,
                std::span<const std::uint8_t> src, std::size_t ss, std::span<std::uint8_t> dst,
                std::size_t ds, std::size_t extra) {
  const IndexEntry *ix = t.index_tables.data();
  const float *data = l.table.data.data();
  const std::size_t s0 = l.table.strides[0];
  const std::size_t steps[3] = {l.table.strides[1], l.table.strides[2], l.table.strides[3]};
  const std::size_t p = l.table.outputs;
  for_each_pixel(t, src, ss, dst, ds, extra, [&](const std::uint8_t *sp, std::uint8_t *dp) {
    const IndexEntry &e0 = ix[sp[0]], &e1 = ix[256 + sp[1]], &e2 = ix[512 + sp[2]],
                     &e3 = ix[768 + sp[3]];
    const std::uint32_t base = e0.offset + e1.offset + e2.offset + e3.offset;
    const float fractions[3] = {e1.fraction, e2.fraction, e3.fraction};
    Work v{}, out{};
    tetrahedral_kernel(data, base, steps, fractions, count, v.data());
    if (e0.fraction > 0.0f) {
      Work high{};
      tetrahedral_kernel(data, base + s0, steps, fractions, count, high.data());
      for (std::size_t o = 0; o < p; ++o)
        v[o] = v[o] + (high[o] - v[o]) * e0.fraction;
    }
    output_stage(t, v.data(), out.data());
    encode_u8_pixel(out.data(), t.outputs, dp);
  });
}

void u8_generic(const ColorTransform &t, std::span<const std::uint8_t> src, std::size_t ss,
                std::span<std::uint8_t> dst, std::size_t ds, std::size_t extra) {
  for_each_pixel(t, src, ss, dst, ds, extra, [&](const std::uint8_t *sp, std::uint8_t *dp) {
    Work in{}, out{};
    for (std::size_t k = 0; k < t.inputs; ++k)
      in[k] = static_cast<float>(sp[k]) / 255.0f;
    transform_pixel(t, in, out);
    encode_u8_pixel(out.data(), t.outputs, dp);
  });
}

// Runs core(source part, destination part) over the whole pixels, on the pool in chunks when
// the buffers are large.
template <class T, class Core>
void run_chunked(std::span<const T> src, std::size_t ss, std::span<T> dst, std::size_t ds,
                 Core &&core) {
  const std::size_t pixels = whole_pixels(src.size(), ss, dst.size(), ds);
  if (pixels < kParallelMinPixels) {
    core(src.first(pixels * ss), dst.first(pixels * ds));
    return;
  }
  const std::size_t chunks = (pixels + kParallelChunkPixels - 1) / kParallelChunkPixels;
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(chunks), 1, [&](std::int64_t begin, std::int64_t end) {
        for (auto c = static_cast<std::size_t>(begin); c < static_cast<std::size_t>(end); ++c) {
          const std::size_t first = c * kParallelChunkPixels;
          const std::size_t n = std::min(kParallelChunkPixels, pixels - first);
          core(src.subspan(first * ss, n * ss), dst.subspan(first * ds, n * ds));
        }
      });
}

std::size_t extra_count(const ColorTransform &t, std::size_t ss, std::size_t ds, bool copy_extra) {
  base::expects(ss >= t.inputs && ds >= t.outputs, "pixel stride smaller than the channel count");
  return copy_extra ? std::min(ds - t.outputs, ss - t.inputs) : 0;
}

// Stored samples are little-endian, as is every machine this is built for.
static_assert(std::endian::native == std::endian::little);

// Copies into an aligned array; an odd trailing byte is ignored.
template <class T> std::vector<T> load_le(std::span<const std::uint8_t> bytes) {
  std::vector<T> out(bytes.size() / sizeof(T));
  if (!out.empty())
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

template <class T> void store_le(const std::vector<T> &values, std::span<std::uint8_t> bytes) {
  if (!values.empty())
    std::memcpy(bytes.data(), values.data(), values.size() * sizeof(T));
}

void buffer_item(const ColorTransform &t, color::SampleFormat sample, const BufferPair &item,
                 std::size_t ss, std::size_t ds, std::size_t extra) {
  switch (sample) {
  case color::SampleFormat::U8:
    transform_u8(t, item.source, ss, item.destination, ds, extra);
    return;
  case color::SampleFormat::U16: {
    const auto src = load_le<std::uint16_t>(item.source);
    auto dst = load_le<std::uint16_t>(item.destination);
    transform_u16(t, src, ss, dst, ds, extra);
    store_le(dst, item.destination);
    return;
  }
  case color::SampleFormat::F32: {
    const auto src = load_le<float>(item.source);
    auto dst = load_le<float>(item.destination);
    transform_f32(t, src, ss, dst, ds, extra);
    store_le(dst, item.destination);
    return;
  }
  }
}

} // namespace

void transform_pixel(const ColorTransform &t, std::span<const float> source,
                     std::span<float> destination) noexcept {
  base::expects(t.inputs <= kMaxPipelineChannels && t.outputs <= kMaxPipelineChannels &&
                    source.size() >= t.inputs && destination.size() >= t.outputs,
                "transform_pixel spans shorter than the transform's channels");
  if (const auto *s = std::get_if<form::Shaper>(&t.form))
    shaper_pixel(t, *s, source.data(), destination.data());
  else if (const auto *l = std::get_if<form::Lookup>(&t.form))
    lookup_pixel(t, *l, source.data(), destination.data());
  else
    pipeline_eval(t.pipeline, source, destination);
}

void transform_u8(const ColorTransform &t, std::span<const std::uint8_t> source,
                  std::size_t source_stride, std::span<std::uint8_t> destination,
                  std::size_t destination_stride, std::size_t extra) {
  const auto ss = source_stride, ds = destination_stride;
  if (const auto *s = std::get_if<form::Shaper>(&t.form)) {
    const bool rgb = t.inputs == 3 && t.outputs == 3 && s->input_tables_8bit.size() == 3 &&
                     s->matrix && s->matrix->rows == 3 && s->matrix->cols == 3 && t.output_tables;
    if (rgb)
      u8_shaper_rgb(t, *s, source, ss, destination, ds, extra);
    else
      u8_shaper(t, *s, source, ss, destination, ds, extra);
    return;
  }
  if (lookup_u8_fits(t)) {
    check_core(t, ss, destination_stride, extra);
    lookup_u8_run(t, source.data(), ss, destination.data(), ds,
                  whole_pixels(source.size(), ss, destination.size(), ds), extra);
    return;
  }
  if (const auto *l = std::get_if<form::Lookup>(&t.form)) {
    const std::size_t p = std::min(l->table.outputs, kMaxClutChannels);
    if (l->table.inputs == 3 && t.inputs == 3) {
      if (p == 3)
        return u8_lookup3(t, *l, std::integral_constant<std::size_t, 3>{}, source, ss, destination,
                          ds, extra);
      if (p == 4)
        return u8_lookup3(t, *l, std::integral_constant<std::size_t, 4>{}, source, ss, destination,
                          ds, extra);
      return u8_lookup3(t, *l, p, source, ss, destination, ds, extra);
    }
    if (l->table.inputs == 4 && t.inputs == 4) {
      if (p == 3)
        return u8_lookup4(t, *l, std::integral_constant<std::size_t, 3>{}, source, ss, destination,
                          ds, extra);
      return u8_lookup4(t, *l, p, source, ss, destination, ds, extra);
    }
  }
  u8_generic(t, source, ss, destination, ds, extra);
}

void transform_u16(const ColorTransform &t, std::span<const std::uint16_t> source,
                   std::size_t source_stride, std::span<std::uint16_t> destination,
                   std::size_t destination_stride, std::size_t extra) {
  for_each_pixel(t, source, source_stride, destination, destination_stride, extra,
                 [&](const std::uint16_t *sp, std::uint16_t *dp) {
                   Work in{}, out{};
                   for (std::size_t k = 0; k < t.inputs; ++k)
                     in[k] = static_cast<float>(sp[k]) / 65535.0f;
                   transform_pixel(t, in, out);
                   for (std::size_t j = 0; j < t.outputs; ++j)
                     dp[j] = color::encode_u16(out[j]);
                 });
}

void transform_f32(const ColorTransform &t, std::span<const float> source,
                   std::size_t source_stride, std::span<float> destination,
                   std::size_t destination_stride, std::size_t extra) {
  const bool exact = exact_float(t);
  for_each_pixel(t, source, source_stride, destination, destination_stride, extra,
                 [&](const float *sp, float *dp) {
                   const std::span<const float> in(sp, t.inputs);
                   const std::span<float> out(dp, t.outputs);
                   if (exact)
                     pipeline_eval(t.pipeline, in, out);
                   else
                     transform_pixel(t, in, out);
                 });
}

void transform_u8_parallel(const ColorTransform &t, std::span<const std::uint8_t> source,
                           std::size_t source_stride, std::span<std::uint8_t> destination,
                           std::size_t destination_stride, bool copy_extra) {
  const std::size_t extra = extra_count(t, source_stride, destination_stride, copy_extra);
  run_chunked(source, source_stride, destination, destination_stride,
              [&](std::span<const std::uint8_t> s, std::span<std::uint8_t> d) {
                transform_u8(t, s, source_stride, d, destination_stride, extra);
              });
}

void transform_f32_parallel(const ColorTransform &t, std::span<const float> source,
                            std::size_t source_stride, std::span<float> destination,
                            std::size_t destination_stride, bool copy_extra) {
  const std::size_t extra = extra_count(t, source_stride, destination_stride, copy_extra);
  run_chunked(source, source_stride, destination, destination_stride,
              [&](std::span<const float> s, std::span<float> d) {
                transform_f32(t, s, source_stride, d, destination_stride, extra);
              });
}

void transform_f32_in_place(const ColorTransform &t, std::span<float> samples, std::size_t stride) {
  base::expects(stride >= std::max(t.inputs, t.outputs), "stride too small");
  base::expects(t.inputs <= kMaxPipelineChannels && t.outputs <= kMaxPipelineChannels,
                "transform has more than 16 channels");
  if (stride == 0)
    return;
  const bool exact = exact_float(t);
  const auto convert = [&](std::span<float> part) {
    const std::size_t pixels = part.size() / stride;
    for (std::size_t p = 0; p < pixels; ++p) {
      float *px = part.data() + p * stride;
      Work out{};
      if (exact)
        pipeline_eval(t.pipeline, std::span<const float>(px, t.inputs), out);
      else
        transform_pixel(t, std::span<const float>(px, t.inputs), out);
      std::copy_n(out.begin(), t.outputs, px);
    }
  };
  const std::size_t pixels = samples.size() / stride;
  if (pixels < kParallelMinPixels) {
    convert(samples);
    return;
  }
  const std::size_t chunk = kParallelChunkPixels * stride;
  const std::size_t chunks = (samples.size() + chunk - 1) / chunk;
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(chunks), 1, [&](std::int64_t begin, std::int64_t end) {
        for (auto c = static_cast<std::size_t>(begin); c < static_cast<std::size_t>(end); ++c) {
          const std::size_t first = c * chunk;
          convert(samples.subspan(first, std::min(chunk, samples.size() - first)));
        }
      });
}

void transform_buffers_parallel(const ColorTransform &t, color::SampleFormat sample,
                                std::vector<BufferPair> items, std::size_t source_stride,
                                std::size_t destination_stride, bool copy_extra) {
  const std::size_t extra = extra_count(t, source_stride, destination_stride, copy_extra);
  const std::vector<BufferPair> work = std::move(items);
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, static_cast<std::int64_t>(work.size()), 1,
                             [&](std::int64_t begin, std::int64_t end) {
                               for (auto i = begin; i < end; ++i)
                                 buffer_item(t, sample, work[static_cast<std::size_t>(i)],
                                             source_stride, destination_stride, extra);
                             });
}

} // namespace cms
