#pragma once
// Stacking and blending layers that cover the same region (Auto-Blend Layers).
//
// Planes are row-major, width x height floats; samples are interleaved, `channels` floats a
// pixel. focus_select_masks gives every pixel to the layer that is sharpest there: the absolute
// 4-neighbour Laplacian of its luminance (edges clamped), box-filtered across then down with
// radius min(width, height) / 64 clamped to 2..12, and -1 where the layer's alpha is at most
// one half; ties go to the first layer. multiband_blend joins the layers under weight masks
// band by band (a Laplacian pyramid of the samples, a Gaussian pyramid of the masks), so seams
// are soft at coarse scales and sharp at fine ones; one band is a plain weighted mean. A pixel
// whose masks are all zero gets zero samples. Rows run in bands on the pool.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

using FloatPlane = std::vector<float>;

std::vector<FloatPlane> focus_select_masks(std::uint32_t width, std::uint32_t height,
                                           std::span<const FloatPlane> luma,
                                           std::span<const FloatPlane> alpha);

// Halvings, rounding up, that bring the shorter side below 32 pixels, at most 10.
std::uint32_t automatic_pyramid_depth(std::uint32_t width, std::uint32_t height) noexcept;

std::vector<float> multiband_blend(std::uint32_t width, std::uint32_t height,
                                   std::uint32_t channels,
                                   std::span<const std::vector<float>> samples,
                                   std::span<const FloatPlane> masks, std::uint32_t bands);

// Panorama seams: each pixel goes to the layer (alpha above one half) it lies deepest inside,
// by a chamfer distance to the layer's edge; equal depths go to the layer earlier in `order`.
std::vector<FloatPlane> seam_masks(std::uint32_t width, std::uint32_t height,
                                   std::span<const FloatPlane> alpha,
                                   std::span<const std::size_t> order);

} // namespace algo
