// links: cms color PkgConfig::LCMS2
// (color only for its header-only pixel formats, which cms/transform_apply.hpp includes.)
// 8-bit RGBA conversions of a 24-megapixel buffer (6000 x 4000) from sRGB to the coated CMYK
// profile and to the Adobe RGB-compatible profile: ours on all cores and on one, next to
// LittleCMS on one core and on the same bands of the worker pool. Both read the same profile
// bytes. Compare the times of a row as a ratio.
#include "base/parallel.hpp"
#include "cms/builtin_profiles.hpp"
#include "cms/transform_apply.hpp"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using B = cms::BuiltinProfile;

// Every row converts this many pixels per iteration, and both libraries read the one buffer from
// source_rgba(), so their times differ only by the conversion and how it is spread over threads.
// Each runner sets up its transform and output before the loop, which keeps set-up out of the
// figure.
constexpr std::size_t kPixels = 6000 * 4000;

const std::vector<std::uint8_t> &source_rgba() {
  // Built once, on the first call. The fixed seed gives the same 96,000,000 bytes on every run, so
  // figures from separate runs stay comparable.
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> out(kPixels * 4);
    std::mt19937 rng(7);
    // Smooth gradients with noise, closer to photographs than white noise.
    for (std::size_t i = 0; i < kPixels; ++i) {
      const std::size_t x = i % 6000, y = i / 6000;
      // The ramp runs from 0 to 255 across the width and the noise adds 0 to 15: x = 3000 gives
      // 127 plus noise, so 127 to 142. Near the right edge the sum can pass 255 and the mask wraps
      // it, as 255 + 3 = 258 becomes 2.
      out[4 * i] = static_cast<std::uint8_t>((x * 255 / 5999 + rng() % 16) & 0xFF);
      out[4 * i + 1] = static_cast<std::uint8_t>((y * 255 / 3999 + rng() % 16) & 0xFF);
      // Needs no noise headroom: x + y is at most 5999 + 3999 = 9998, which gives exactly 255.
      out[4 * i + 2] = static_cast<std::uint8_t>(((x + y) * 255 / 9998) & 0xFF);
      out[4 * i + 3] = 255;
    }
    return out;
  }();
  return pixels;
}

struct Case {
  B destination;
  std::size_t out_stride; // CMYK without alpha, RGBA with it
  bool copy_alpha;
};

const Case kCmyk{B::CoatedCmyk, 4, false};
const Case kAdobe{B::AdobeRgbCompat, 4, true};

// Intent 0 is the number LittleCMS gives INTENT_PERCEPTUAL, which Lcms asks for below; change both
// together or the two sides no longer do the same conversion.
cms::ColorTransform ours_for(const Case &c) {
  return *cms::transform_new(*cms::builtin_profile(B::Srgb), *cms::builtin_profile(c.destination),
                             cms::kFlagExactFloat | cms::intent_flag(0));
}

void ours_parallel(benchmark::State &state, const Case &c) {
  const cms::ColorTransform t = ours_for(c);
  std::vector<std::uint8_t> out(kPixels * c.out_stride);
  for (auto _ : state) {
    cms::transform_u8_parallel(t, source_rgba(), 4, out, c.out_stride, c.copy_alpha);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

void ours_serial(benchmark::State &state, const Case &c) {
  const cms::ColorTransform t = ours_for(c);
  std::vector<std::uint8_t> out(kPixels * c.out_stride);
  for (auto _ : state) {
    cms::transform_u8(t, source_rgba(), 4, out, c.out_stride, c.copy_alpha ? 1 : 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

// Owns the two profile handles and the transform for one benchmark run and releases them in the
// destructor.
struct Lcms {
  cmsHPROFILE src, dst;
  cmsHTRANSFORM transform;
  explicit Lcms(const Case &c) {
    const auto &s = *cms::builtin_profile(B::Srgb)->icc_bytes;
    const auto &d = *cms::builtin_profile(c.destination)->icc_bytes;
    src = cmsOpenProfileFromMem(s.data(), static_cast<cmsUInt32Number>(s.size()));
    dst = cmsOpenProfileFromMem(d.data(), static_cast<cmsUInt32Number>(d.size()));
    // LittleCMS leaves extra channels of the output unwritten unless cmsFLAGS_COPY_ALPHA is set,
    // so the RGBA case needs the flag to do the same work as ours. CMYK output has no alpha to
    // fill. Both output formats take 4 bytes a pixel and must agree with out_stride.
    transform = cmsCreateTransform(src, TYPE_RGBA_8, dst, c.copy_alpha ? TYPE_RGBA_8 : TYPE_CMYK_8,
                                   INTENT_PERCEPTUAL, c.copy_alpha ? cmsFLAGS_COPY_ALPHA : 0);
  }
  ~Lcms() {
    cmsDeleteTransform(transform);
    cmsCloseProfile(src);
    cmsCloseProfile(dst);
  }
  // A copy would close the same handles a second time.
  Lcms(const Lcms &) = delete;
  Lcms &operator=(const Lcms &) = delete;
};

void lcms_serial(benchmark::State &state, const Case &c) {
  const Lcms l(c);
  std::vector<std::uint8_t> out(kPixels * c.out_stride);
  for (auto _ : state) {
    cmsDoTransform(l.transform, source_rgba().data(), out.data(),
                   static_cast<cmsUInt32Number>(kPixels));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

void lcms_parallel(benchmark::State &state, const Case &c) {
  const Lcms l(c);
  std::vector<std::uint8_t> out(kPixels * c.out_stride);
  constexpr std::int64_t kChunk = 8192;
  // Rounds up so the remainder gets a chunk of its own: 24,000,000 / 8192 is 2929.7, hence 2930
  // chunks, the last holding 5632 pixels.
  const std::int64_t chunks = (static_cast<std::int64_t>(kPixels) + kChunk - 1) / kChunk;
  for (auto _ : state) {
    // No cancel check, so every band runs.
    (void)base::parallel_bands(0, chunks, 1, [&](std::int64_t begin, std::int64_t end) {
      const std::size_t first = static_cast<std::size_t>(begin * kChunk);
      // begin and end count chunks, not pixels. Without the min the last band would end at 2930 *
      // 8192 = 24,002,560, which is 2560 pixels past both buffers. Bands cover separate pixel
      // ranges, so they write to the shared output without locking.
      const std::size_t last = std::min(kPixels, static_cast<std::size_t>(end * kChunk));
      cmsDoTransform(l.transform, source_rgba().data() + first * 4,
                     out.data() + first * c.out_stride, static_cast<cmsUInt32Number>(last - first));
    });
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}

// The pool rows report wall time, since the default CPU time counts just the calling thread and
// would miss the workers' share. The serial rows keep the default.
BENCHMARK_CAPTURE(ours_parallel, srgb_to_coated_cmyk, kCmyk)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ours_serial, srgb_to_coated_cmyk, kCmyk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lcms_serial, srgb_to_coated_cmyk, kCmyk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lcms_parallel, srgb_to_coated_cmyk, kCmyk)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ours_parallel, srgb_to_adobe_rgb, kAdobe)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ours_serial, srgb_to_adobe_rgb, kAdobe)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lcms_serial, srgb_to_adobe_rgb, kAdobe)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lcms_parallel, srgb_to_adobe_rgb, kAdobe)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
