#include "cms/display_lut.hpp"

#include "base/contract.hpp"
#include "pixel/sample_encoding.hpp"

namespace cms {

DisplayLut3d display_lut3d(const ColorTransform &transform, std::size_t n) {
  base::expects(transform.pipeline.inputs == 3 &&
                    (transform.pipeline.outputs == 3 || transform.pipeline.outputs == 1),
                "display LUTs need a 3→3 or 3→1 transform");
  base::expects(n >= 2, "LUT size");
  DisplayLut3d lut;
  lut.size = n;
  lut.entries.assign(n * n * n, {0.0f, 0.0f, 0.0f, 1.0f});
  const float last = static_cast<float>(n - 1);
  std::size_t index = 0;
  for (std::size_t b = 0; b < n; ++b)
    for (std::size_t g = 0; g < n; ++g)
      for (std::size_t r = 0; r < n; ++r, ++index) {
        const float in[3] = {static_cast<float>(r) / last, static_cast<float>(g) / last,
                             static_cast<float>(b) / last};
        float out[3] = {0, 0, 0};
        pipeline_eval(transform.pipeline, in, std::span(out, transform.pipeline.outputs));
        std::array<float, 4> &e = lut.entries[index];
        if (transform.pipeline.outputs == 3)
          e = {out[0], out[1], out[2], 1.0f};
        else
          e = {out[0], out[0], out[0], 1.0f};
      }
  return lut;
}

std::vector<std::uint8_t> display_lut3d_rgba8(const DisplayLut3d &lut) {
  std::vector<std::uint8_t> out;
  out.reserve(lut.entries.size() * 4);
  for (const std::array<float, 4> &e : lut.entries)
    for (float v : e)
      out.push_back(color::encode_u8(v));
  return out;
}

} // namespace cms
