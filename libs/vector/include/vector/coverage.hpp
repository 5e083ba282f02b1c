#pragma once
// Exact-area anti-aliased coverage of an EdgeList: one float in [0, 1] per pixel of a half-open
// rectangle, row by row. Each pixel row is cut into horizontal strips at every edge end inside
// the row; strips in which edges cross are split at the crossing (at most 24 times along a
// chain), and each edge deposits its signed area into an accumulation row that is
// prefix-summed. Values below 1e-6 are stored as 0. Large rectangles are scanned in bands of
// 32 rows on the worker pool; the EdgeList is only read.

#include "geom/rect.hpp"
#include "vector/edge_list.hpp"

#include <span>
#include <vector>

namespace vector {

// Scans rows band.y0 .. band.y1 - 1, columns band.x0 .. band.x1 - 1, into out (width x height
// values, row-major) on the calling thread.
void scan_band(const EdgeList &list, const geom::IntRect &band, std::span<float> out);

// The coverage buffer of the rectangle (empty for an empty rectangle).
std::vector<float> fill_edges_to_mask(const EdgeList &list, const geom::IntRect &rect);

// path_edge_list at 0.01 px, then fill_edges_to_mask.
std::vector<float> path_coverage(const doc::Path &path, const geom::IntRect &rect);

} // namespace vector
