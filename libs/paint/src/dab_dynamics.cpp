#include "paint/dab_dynamics.hpp"

#include <algorithm>
#include <numbers>

namespace paint {

void dab_dynamics(const BrushSettings &settings, std::uint64_t &dab_counter,
                  const StrokeSample &sample, std::vector<Dab> &out) {
  const float pressure = std::clamp(sample.point.pressure, 0.0f, 1.0f);
  const float size = (settings.pressure_size ? pressure : 1.0f) * settings.size;
  Dab dab;
  dab.x = sample.point.x;
  dab.y = sample.point.y;
  dab.color = settings.color;
  dab.index = dab_counter++;
  dab.radius = std::max(size / 2, 0.5f);
  dab.flow = std::clamp(settings.flow, 0.0f, 1.0f);
  dab.angle = settings.angle * std::numbers::pi_v<float> / 180;
  dab.roundness = std::clamp(settings.roundness, 0.01f, 1.0f);
  dab.opacity = std::clamp(settings.pressure_opacity ? pressure : 1.0f, 0.0f, 1.0f);
  dab.flip_x = settings.flip_x;
  dab.flip_y = settings.flip_y;
  out.push_back(dab);
}

} // namespace paint
