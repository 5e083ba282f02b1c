#pragma once
// The exact Euclidean distance transform of a mask: for every pixel of a width x height block,
// the distance to the nearest pixel whose mask entry is set (0 on such pixels; infinity when no
// pixel is set). Columns, then rows, each a one-dimensional lower-envelope pass of squared
// distances, in bands on the worker pool.

#include <cstddef>
#include <span>
#include <vector>

namespace algo {

[[nodiscard]] std::vector<float> distance_transform(std::span<const bool> mask, std::size_t width,
                                                    std::size_t height);

} // namespace algo
