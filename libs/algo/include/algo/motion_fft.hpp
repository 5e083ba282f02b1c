#pragma once
// Motion Blur by fast convolution, for long blurs over large areas. The executor asks
// motion_fft_decide whether the FFT beats the direct arm within a 512 MiB budget, builds one
// MotionFftPlan (the kernel's spectrum at a padded 5-smooth size), and convolves square tiles of
// side T by forward FFT, spectrum product and inverse FFT, two channels per complex transform.
// Results equal the direct arm's (motion_blur) up to rounding; any doubt (non-finite or huge
// samples, alpha outside 0..1, an allocation that fails) gives no result, and the caller then
// runs the direct arm. The cancel check is asked from worker threads.

#include "algo/fft.hpp"
#include "algo/filter_context.hpp"
#include "algo/filter_control.hpp"
#include "algo/float_image.hpp"
#include "algo/motion_blur.hpp"
#include "raster/surface.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

inline constexpr std::int64_t kMotionFftBudget = std::int64_t{1} << 29;
inline constexpr std::int64_t kMotionFftMaxCells = 4194304;

// The smallest 5-smooth integer >= max(n, 64), for 1 <= n <= 8192; none otherwise.
std::optional<std::int32_t> fft_size(std::int64_t n) noexcept;

// Ordered, non-empty, coordinates within +-16384, sides at most 16384.
bool rect_within_fft_limits(const geom::IntRect &rect) noexcept;

struct MotionKernelBounds {
  std::int32_t min_dx = 0, max_dx = 0, min_dy = 0, max_dy = 0; // the origin always inside
  std::int64_t xext() const noexcept { return std::int64_t{max_dx} - min_dx; }
  std::int64_t yext() const noexcept { return std::int64_t{max_dy} - min_dy; }
};

MotionKernelBounds motion_kernel_bounds(std::span<const MotionTap> taps) noexcept;

struct MotionFftPlan {
  std::vector<Complex> spectrum; // ny rows of nx
  FftPlan row_forward, row_inverse, column_forward, column_inverse;
  std::int32_t nx = 0, ny = 0;
  std::int32_t tile_width = 0, tile_height = 0;
  MotionKernelBounds bounds;
  std::size_t scratch_length = 0;
  float distance = 0;
  std::vector<MotionTap> taps;

  std::int64_t cells() const noexcept { return std::int64_t{nx} * ny; }
};

enum class MotionFftChoice { Use, DoNot, Cannot };

MotionFftChoice motion_fft_decide(float angle, float distance, std::int32_t fft_tile,
                                  const geom::IntRect &target, std::int32_t executor_tile,
                                  std::size_t channels, std::size_t threads);

std::optional<MotionFftPlan> motion_fft_plan(float angle, float distance, std::int32_t fft_tile,
                                             const base::CancelCheck &cancel);

// In place over ny rows of nx values; false when cancelled (the grid is then undefined).
[[nodiscard]] bool fft_2d(const MotionFftPlan &plan, std::span<Complex> grid,
                          std::span<Complex> transposed, std::span<Complex> scratch,
                          FftDirection direction, const base::CancelCheck &cancel);

// destination[col * height + row] = source[row * width + col]; false when cancelled.
[[nodiscard]] bool transpose_blocked(std::span<const Complex> source, std::size_t width,
                                     std::size_t height, std::span<Complex> destination,
                                     const base::CancelCheck &cancel);

std::optional<std::int64_t> motion_fft_tile_bytes(const MotionFftPlan &plan, std::size_t channels,
                                                  std::int32_t fft_tile) noexcept;

struct FftBatch {
  bool fits = false;
  std::size_t size = 0;
};

FftBatch fft_batch_size(std::int64_t plan_bytes, std::int64_t list_bytes, std::int64_t task_bytes,
                        std::int64_t output_bytes, std::size_t tiles, std::size_t threads) noexcept;

// What the tiles of one run share.
struct MotionFftRun {
  const MotionFftPlan &plan;
  const raster::Surface &source;
  std::optional<geom::IntRect> source_bounds; // read with edge repeat when given
  const raster::Surface *selection_mask = nullptr;
  FilterContext context;
  const FilterControl &control;
  std::atomic<bool> abort{false};
  std::atomic<std::uint64_t> done{0};
  std::uint64_t total = 1;
};

// The motion-blurred value of one pixel in every channel, summed tap by tap; taps outside the
// image add nothing. None when cancelled (asked every 64 taps).
std::optional<std::vector<float>> motion_sample_exact(const FloatImage &source, std::int32_t x,
                                                      std::int32_t y,
                                                      std::span<const MotionTap> taps, bool alpha,
                                                      const base::CancelCheck &cancel);

// One tile; none when it failed or the run was aborted (the abort flag is then set).
std::optional<FilterPiece> motion_blur_fft(MotionFftRun &run, const geom::IntRect &tile);

// The tiles side by side on the worker pool, results in tile order; none when any failed.
std::optional<std::vector<FilterPiece>> motion_fft_batch(MotionFftRun &run,
                                                         std::span<const geom::IntRect> tiles);

} // namespace algo
