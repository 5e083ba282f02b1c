/*
 * Decides whether a long motion blur should be done by FFT on tiles, and prepares the transformed
 * kernel for it. The decision weighs memory, the number of tiles that can run at once and the
 * estimated work against direct summing. The plan step lays the taps on a grid and transforms it
 * in place into a spectrum. Both steps size the grid by the same rule, so the plan builds the size
 * that was judged. Other helpers count the bytes of a tile and derive from them how many tiles may
 * run together within a fixed budget.
 */
#include "algo/motion_fft.hpp"

#include "base/saturating.hpp"
#include "zeroed_vec.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace algo {
namespace {

constexpr std::int32_t kFftLimit = 16384;

// Tells whether 2, 3 and 5 are the only prime factors. The input must be positive, since 0 would
// divide forever.
bool smooth(std::int64_t n) noexcept {
  for (std::int64_t p : {2, 3, 5})
    while (n % p == 0)
      n /= p;
  return n == 1;
}

std::int64_t floor_log2(std::int64_t n) noexcept {
  return n > 0 ? std::bit_width(static_cast<std::uint64_t>(n)) - 1 : 0;
}

// Multiplications and sums that must not overflow: none means the estimate cannot be made.
std::optional<std::int64_t> mul(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r))
    return std::nullopt;
  return r;
}
std::optional<std::int64_t> add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return std::nullopt;
  return r;
}

struct Sizes {
  std::int32_t nx = 0, ny = 0;
};

// The grid covers a tile plus the extent of the kernel, which leaves room for the circular
// convolution to wrap without touching the tile's own results.
std::optional<Sizes> grid_sizes(const MotionKernelBounds &b, std::int32_t fft_tile) noexcept {
  const auto nx = fft_size(fft_tile + b.xext());
  const auto ny = fft_size(fft_tile + b.yext());
  if (!nx || !ny)
    return std::nullopt;
  return Sizes{*nx, *ny};
}

// Bytes of the plan, the tile list and one tile in flight, as the decision counts them.
struct DecisionBytes {
  std::int64_t per_tile = 0, fixed = 0;
};

std::optional<DecisionBytes> decision_bytes(const Sizes &s, const MotionKernelBounds &b,
                                            std::int32_t t, std::int64_t c,
                                            std::size_t tap_capacity) {
  const std::int64_t cells = std::int64_t{s.nx} * s.ny;
  const auto w = mul((t + b.xext()) * (t + b.yext()), c);
  if (!w)
    return std::nullopt;
  const auto m = add((4 * std::int64_t{std::max(s.nx, s.ny)} + 2 * cells) * 16,
                     4 * *w + 8 * std::int64_t{t} * t * c);
  if (!m)
    return std::nullopt;
  // A tile is charged the larger of the two estimates and not their sum, plus a term for its t * t
  // * c values. The fixed part is charged once, however many tiles run.
  const auto per_tile = add(std::max(8 * *w, *m), 4 * std::int64_t{t} * t * c);
  const auto fixed = add((std::int64_t{s.nx} + s.ny) * 256 + 16 * cells,
                         16 * static_cast<std::int64_t>(tap_capacity));
  if (!per_tile || !fixed)
    return std::nullopt;
  return DecisionBytes{*per_tile, *fixed};
}

// Here p is the number of FFT tiles that can run at once and g the number of direct ones. With g =
// 16, p = 8 passes by the second rule and 7 fails; with g = 1, two tiles pass by the first.
bool parallel_enough(std::int64_t p, std::int64_t g) noexcept {
  return p >= 2 * g || (p >= 4 && 2 * p >= g);
}

} // namespace

// Finds the next size of at least 64 that has no prime factor above 5, so 67 gives 72. The search
// always ends, because 8192 is a power of two and the largest input allowed.
std::optional<std::int32_t> fft_size(std::int64_t n) noexcept {
  if (n < 1 || n > 8192)
    return std::nullopt;
  for (std::int64_t m = std::max<std::int64_t>(n, 64);; ++m)
    if (smooth(m))
      return static_cast<std::int32_t>(m);
}

bool rect_within_fft_limits(const geom::IntRect &r) noexcept {
  const auto in = [](std::int32_t v) { return v >= -kFftLimit && v <= kFftLimit; };
  // The side lengths need their own test: edges at -16384 and 16384 are both in range, yet they
  // are 32768 apart. Widening to 64 bits before subtracting avoids overflow.
  return r.x0 < r.x1 && r.y0 < r.y1 && in(r.x0) && in(r.y0) && in(r.x1) && in(r.y1) &&
         std::int64_t{r.x1} - r.x0 <= kFftLimit && std::int64_t{r.y1} - r.y0 <= kFftLimit;
}

// Grows the default bounds to take in each tap, so an empty list returns those defaults.
MotionKernelBounds motion_kernel_bounds(std::span<const MotionTap> taps) noexcept {
  MotionKernelBounds b;
  for (const MotionTap &t : taps) {
    b.min_dx = std::min(b.min_dx, t.dx);
    b.max_dx = std::max(b.max_dx, t.dx);
    b.min_dy = std::min(b.min_dy, t.dy);
    b.max_dy = std::max(b.max_dy, t.dy);
  }
  return b;
}

// Cheap tests come first, so that the kernel is built only for blurs long enough to gain. DoNot
// means that direct summing is preferred, while Cannot means that the kernel, the sizes or an
// estimate could not be had. An empty target that gets to the end has both costs at 0 and yields
// DoNot.
MotionFftChoice motion_fft_decide(float angle, float distance, std::int32_t fft_tile,
                                  const geom::IntRect &target, std::int32_t executor_tile,
                                  std::size_t channels, std::size_t threads) {
  const auto c = static_cast<std::int64_t>(channels);
  // The shortest distance that qualifies depends on the channel count, with (c + 1) / 2 rounded
  // down: 1500 for one channel, 750 for two or four, 1000 for three and 900 for five.
  if (threads < 4 || c < 1 || c > 5 || !std::isfinite(distance) ||
      !(static_cast<float>(c) * std::fabs(distance) >= static_cast<float>((c + 1) / 2) * 1500.0f))
    return MotionFftChoice::DoNot;
  const auto taps = motion_kernel(angle, distance);
  if (!taps || fft_tile < 1 || executor_tile < 1)
    return MotionFftChoice::Cannot;
  const MotionKernelBounds b = motion_kernel_bounds(*taps);
  const auto sizes = grid_sizes(b, fft_tile);
  if (!sizes)
    return MotionFftChoice::Cannot;
  const std::int64_t cells = std::int64_t{sizes->nx} * sizes->ny;
  if (cells > kMotionFftMaxCells)
    return MotionFftChoice::DoNot;
  if (target.x1 < target.x0 || target.y1 < target.y0)
    return MotionFftChoice::Cannot;
  const std::int64_t w = std::int64_t{target.x1} - target.x0;
  const std::int64_t h = std::int64_t{target.y1} - target.y0;
  // Rounds up, so a partly covered tile counts as a whole one: 1000 pixels in tiles of 256 make 4.
  const auto tiles_of = [](std::int64_t n, std::int64_t t) { return (n + t - 1) / t; };
  const std::int64_t n_fft = tiles_of(w, fft_tile) * tiles_of(h, fft_tile);
  const std::int64_t g = std::min<std::int64_t>(
      tiles_of(w, executor_tile) * tiles_of(h, executor_tile), static_cast<std::int64_t>(threads));
  const auto bytes = decision_bytes(*sizes, b, fft_tile, c, taps->capacity());
  // Checks that the fixed bytes and 32 bytes per tile fit before they are subtracted, so the room
  // divided below is never negative.
  if (!bytes || bytes->fixed > kMotionFftBudget || kMotionFftBudget - bytes->fixed < 32 * n_fft)
    return MotionFftChoice::Cannot;
  const std::int64_t fit = (kMotionFftBudget - bytes->fixed - 32 * n_fft) / bytes->per_tile;
  const std::int64_t p = std::min({static_cast<std::int64_t>(threads), fit, n_fft});
  if (!parallel_enough(p, g))
    return MotionFftChoice::DoNot;
  // The estimate is tiles * cells * (log2 nx + log2 ny) against pixels * taps. Four grids of 1024
  // by 1024 cost 4 * 1048576 * 20 = 83886080. If the inner product overflows, INT64_MAX takes its
  // place; as both sides are at least 64, the log sum is at least 12, so the outer product
  // overflows too and the answer is Cannot.
  const auto fft_cost =
      mul(mul(n_fft, cells).value_or(INT64_MAX), floor_log2(sizes->nx) + floor_log2(sizes->ny));
  const auto direct_cost = mul(w * h, static_cast<std::int64_t>(taps->size()));
  if (!fft_cost || !direct_cost)
    return MotionFftChoice::Cannot;
  return *fft_cost < *direct_cost ? MotionFftChoice::Use : MotionFftChoice::DoNot;
}

// Returns nothing when cancelled, when the kernel or grid is out of range, or when an allocation
// or a transform fails. The taps are moved into the plan last, after the bounds and the grid have
// been taken from them.
std::optional<MotionFftPlan> motion_fft_plan(float angle, float distance, std::int32_t fft_tile,
                                             const base::CancelCheck &cancel) {
  if (base::cancelled(cancel))
    return std::nullopt;
  auto taps = motion_kernel(angle, distance);
  if (!taps || fft_tile < 1)
    return std::nullopt;
  const MotionKernelBounds b = motion_kernel_bounds(*taps);
  const auto sizes = grid_sizes(b, fft_tile);
  if (!sizes || std::int64_t{sizes->nx} * sizes->ny > kMotionFftMaxCells)
    return std::nullopt;
  auto spectrum = try_zeroed_vec<Complex>(std::size_t(sizes->nx) * std::size_t(sizes->ny));
  if (!spectrum)
    return std::nullopt;
  // Flipped, so that the circular convolution reads source(x + dx, y + dy) at (x, y).
  for (const MotionTap &t : *taps) {
    // The remainder of a negative number is negative or zero in C++, so the size is added before
    // the second remainder. On a grid 72 wide, dx = 3 lands in column 69 and dx = -3 in column 3.
    const auto col = ((-std::int64_t{t.dx}) % sizes->nx + sizes->nx) % sizes->nx;
    const auto row = ((-std::int64_t{t.dy}) % sizes->ny + sizes->ny) % sizes->ny;
    (*spectrum)[static_cast<std::size_t>(row * sizes->nx + col)] += t.weight;
  }
  auto rf = FftPlan::make(static_cast<std::size_t>(sizes->nx), FftDirection::Forward);
  auto ri = FftPlan::make(static_cast<std::size_t>(sizes->nx), FftDirection::Inverse);
  auto cf = FftPlan::make(static_cast<std::size_t>(sizes->ny), FftDirection::Forward);
  auto ci = FftPlan::make(static_cast<std::size_t>(sizes->ny), FftDirection::Inverse);
  if (!rf || !ri || !cf || !ci)
    return std::nullopt;
  MotionFftPlan plan{std::move(*spectrum),
                     std::move(*rf),
                     std::move(*ri),
                     std::move(*cf),
                     std::move(*ci),
                     sizes->nx,
                     sizes->ny,
                     fft_tile,
                     fft_tile,
                     b,
                     0,
                     distance,
                     std::move(*taps)};
  // Taking the longest of the four needs lets one scratch buffer serve row and column passes in
  // both directions.
  plan.scratch_length =
      std::max({plan.row_forward.scratch_length(), plan.row_inverse.scratch_length(),
                plan.column_forward.scratch_length(), plan.column_inverse.scratch_length()});
  auto transposed = try_zeroed_vec<Complex>(plan.spectrum.size());
  auto scratch = try_zeroed_vec<Complex>(plan.scratch_length);
  if (!transposed || !scratch ||
      !fft_2d(plan, plan.spectrum, *transposed, *scratch, FftDirection::Forward, cancel))
    return std::nullopt;
  return plan;
}

// Small square blocks keep reads and writes close together in memory, where a plain column walk
// would jump a full row each time. Source and destination must not overlap. Cancelling is checked
// once per band of 32 rows and leaves the destination partly written.
bool transpose_blocked(std::span<const Complex> source, std::size_t width, std::size_t height,
                       std::span<Complex> destination, const base::CancelCheck &cancel) {
  constexpr std::size_t kBlock = 32;
  for (std::size_t r0 = 0; r0 < height; r0 += kBlock) {
    if (base::cancelled(cancel))
      return false;
    const std::size_t r1 = std::min(height, r0 + kBlock);
    for (std::size_t c0 = 0; c0 < width; c0 += kBlock) {
      const std::size_t c1 = std::min(width, c0 + kBlock);
      for (std::size_t r = r0; r < r1; ++r)
        for (std::size_t c = c0; c < c1; ++c)
          destination[c * height + r] = source[r * width + c];
    }
  }
  return true;
}

namespace {

// Transforms the rows in place, looking for a cancel every 8 rows. When it returns false, some
// rows may already be transformed.
bool transform_rows(const FftPlan &fft, std::span<Complex> grid, std::size_t rows,
                    std::span<Complex> scratch, const base::CancelCheck &cancel) {
  const std::size_t n = fft.size();
  for (std::size_t r = 0; r < rows; ++r) {
    if (r % 8 == 0 && base::cancelled(cancel))
      return false;
    if (!fft.run(grid.subspan(r * n, n), scratch))
      return false;
  }
  return true;
}

} // namespace

// Transforms rows, transposes, transforms the former columns as rows and transposes back, so the
// result ends up in grid with its original layout. The chain stops at the first step that fails or
// is cancelled, and the contents of grid are then not usable. The transposed buffer needs nx * ny
// elements of its own.
bool fft_2d(const MotionFftPlan &plan, std::span<Complex> grid, std::span<Complex> transposed,
            std::span<Complex> scratch, FftDirection direction, const base::CancelCheck &cancel) {
  const bool forward = direction == FftDirection::Forward;
  const auto nx = static_cast<std::size_t>(plan.nx), ny = static_cast<std::size_t>(plan.ny);
  if (grid.size() < nx * ny || transposed.size() < nx * ny)
    return false;
  return transform_rows(forward ? plan.row_forward : plan.row_inverse, grid, ny, scratch, cancel) &&
         transpose_blocked(grid, nx, ny, transposed, cancel) &&
         transform_rows(forward ? plan.column_forward : plan.column_inverse, transposed, nx,
                        scratch, cancel) &&
         transpose_blocked(transposed, ny, nx, grid, cancel);
}

std::optional<std::int64_t> motion_fft_tile_bytes(const MotionFftPlan &plan, std::size_t channels,
                                                  std::int32_t fft_tile) noexcept {
  const auto c = static_cast<std::int64_t>(channels);
  // An overflow in the sum is turned into -1, which the multiplication keeps negative and the test
  // below rejects.
  const auto complex_part =
      mul(add(2 * plan.cells(), static_cast<std::int64_t>(plan.scratch_length)).value_or(-1), 16);
  const auto read = mul(
      mul((fft_tile + plan.bounds.xext()), fft_tile + plan.bounds.yext()).value_or(INT64_MAX / 2),
      c * 4);
  const auto out = mul(mul(fft_tile, fft_tile).value_or(INT64_MAX / 2), c * 8);
  if (!complex_part || *complex_part < 0 || !read || !out)
    return std::nullopt;
  const auto sum = add(*complex_part, *read);
  return sum ? add(*sum, *out) : std::nullopt;
}

// Runs as many tasks as the tiles, the threads and the remaining budget allow. With room for 100
// bytes, 30 bytes per task, 8 tiles and 4 threads, it gives 3. Overflow, a fixed part above the
// budget or a task size that is not positive returns the default batch.
FftBatch fft_batch_size(std::int64_t plan_bytes, std::int64_t list_bytes, std::int64_t task_bytes,
                        std::int64_t output_bytes, std::size_t tiles,
                        std::size_t threads) noexcept {
  const auto fixed = add(plan_bytes, list_bytes);
  const auto each = add(task_bytes, output_bytes);
  if (!fixed || !each || *fixed > kMotionFftBudget || *each <= 0)
    return {};
  const std::int64_t room = kMotionFftBudget - *fixed;
  const auto tasks = std::min<std::int64_t>(
      {static_cast<std::int64_t>(tiles), static_cast<std::int64_t>(threads), room / *each});
  // With no tiles, no threads or no room for one task the flag is false, so it has to be read
  // before the count is used.
  return {room >= *each && tasks >= 1, static_cast<std::size_t>(std::max<std::int64_t>(tasks, 0))};
}

} // namespace algo
