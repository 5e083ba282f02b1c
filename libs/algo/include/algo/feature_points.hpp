#pragma once
// Corner features of a luminance image and their descriptors, for registering images that
// overlap (Auto-Align Layers).
//
// Corners are maxima of the Harris response (structure tensor of the image smoothed with sigma
// 1, summed with sigma 1.5), kept at most one per 16 x 16 cell and strongest first. A corner
// counts only where every pixel its descriptor reads has weight above 0.5. Each descriptor is an
// 8 x 8 grid of samples two pixels apart, turned to the corner's orientation (the intensity
// centroid of a disc of radius 7) and normalised to zero mean and unit length, so that it does
// not change with brightness, contrast or rotation. Positions are continuous pixel coordinates
// (the centre of pixel (x, y) is (x + 0.5, y + 0.5)).
//
// Only reads the image; the filtering runs in bands on the pool.

#include "algo/align_translation.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace algo {

inline constexpr std::size_t feature_descriptor_size = 64;

struct FeaturePoint {
  float x = 0, y = 0;
  float score = 0;
  float angle = 0; // radians
  std::array<float, feature_descriptor_size> descriptor{};
};

std::vector<FeaturePoint> detect_features(const LumaImage &image, std::size_t max_points = 2000);

struct FeatureMatch {
  std::size_t moving = 0;    // index into the moving image's features
  std::size_t reference = 0; // index into the reference image's features
  float distance = 0;        // squared descriptor distance
};

// Mutual nearest neighbours whose nearest distance is below `ratio`^2 of the second nearest.
std::vector<FeatureMatch> match_features(const std::vector<FeaturePoint> &moving,
                                         const std::vector<FeaturePoint> &reference,
                                         float ratio = 0.8f);

} // namespace algo
