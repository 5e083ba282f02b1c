#pragma once
// Unsharp Mask by fast convolution, for radii of 64 and more over large areas: the target is
// blurred with the same sampled Gaussian as the spatial form, first along rows and then along
// columns in strips of 32, each 1-D convolution one power-of-two complex FFT carrying two
// channels. Nothing comes back when the attempt declines (limits, samples that are not finite or
// beyond +-1e6, alpha outside 0..1, a blurred alpha too small to divide by, the 1 GiB budget,
// an allocation, or a stop from the cancel check); the caller then decides between "cancelled"
// and the tiled path, so a declined attempt leaves no trace.

#include "algo/fft.hpp"
#include "algo/filter_control.hpp"
#include "raster/surface.hpp"

#include <optional>
#include <span>
#include <vector>

namespace algo {

// Circular convolution with a kernel that starts at index 0, at a power-of-two length n.
struct FftConvolver {
  std::size_t n = 1;
  std::vector<Complex> spectrum; // forward transform of kernel / n
  FftPlan forward, inverse;
  std::size_t scratch_length = 0;
};

// None when n > 32768, n is shorter than the kernel, or an allocation fails.
std::optional<FftConvolver> fft_convolver(std::size_t signal_length, std::span<const float> kernel);

// False (buffer untouched) for a buffer of another length or a short scratch.
[[nodiscard]] bool fft_convolve(const FftConvolver &convolver, std::span<Complex> buffer,
                                std::span<Complex> scratch);

// The source with the target replaced by the sharpened pixels (threshold 0).
std::optional<raster::Surface> unsharp_mask_fft(const raster::Surface &source,
                                                const geom::IntRect &target, float amount,
                                                float radius, const raster::Surface *selection_mask,
                                                const std::optional<geom::IntRect> &clip,
                                                const FilterControl &control);

} // namespace algo
