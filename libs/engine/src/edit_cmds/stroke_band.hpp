#pragma once
// The band a stroke paints, from an edge mask over the canvas (values 0..1, row-major).
//
// With d_in the distance to the nearest pixel of value at least 0.5 and d_out to the nearest of
// value at most 0.5 (the area around the canvas counting as 0): grown = max(M, clamp(out + 1 -
// d_in)), shrunk = min(M, clamp(d_out - r_in)), band = clamp(grown - shrunk). On a hard mask
// (only 0 and 1) r_in is in - 0.5 and both are cut to 0 or 1, so the band is hard too.

#include <cstddef>
#include <vector>

namespace engine::edit_cmds {

struct StrokeReach {
  int outward = 0;
  int inward = 0;
};

// "outside": w out; "inside": w in; anything else: floor(w / 2) out, the rest in.
StrokeReach stroke_reach(int width, bool inside, bool outside);

std::vector<float> stroke_band(const std::vector<float> &mask, std::size_t width,
                               std::size_t height, int stroke_width, StrokeReach reach);

} // namespace engine::edit_cmds
