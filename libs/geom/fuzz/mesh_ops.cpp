// Meshes and warps as they arrive from outside: whatever passes mesh_is_valid must survive every
// mesh and warp operation, and style texts and preset parameters of any value must be safe.
#include "geom/mesh_drag.hpp"
#include "geom/warp.hpp"
#include "geom/warp_patch.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

struct Reader {
  const std::uint8_t *data;
  std::size_t size;

  std::uint8_t byte() {
    if (size == 0)
      return 0;
    --size;
    return *data++;
  }
  double number() {
    double v = 0;
    if (size >= sizeof v) {
      std::memcpy(&v, data, sizeof v);
      data += sizeof v;
      size -= sizeof v;
    }
    return v;
  }
  // A knot list that is often valid: a byte decides between raw doubles and even steps.
  std::vector<double> knots(std::size_t count) {
    std::vector<double> k(count);
    const bool raw = byte() & 1;
    for (std::size_t i = 0; i < count; ++i)
      k[i] = raw ? number() : static_cast<double>(i) / static_cast<double>(count - 1);
    return k;
  }
};

void exercise_mesh(geom::BezierMesh mesh, Reader &in) {
  const std::vector<geom::Point> snapshot = mesh.points;
  const double u = in.number(), v = in.number();
  (void)geom::mesh_eval(mesh, u, v);
  (void)geom::mesh_closest_point(mesh, {in.number(), in.number()});
  const geom::Warp warp{.style = geom::WarpStyle::Custom, .bounds = {0, 0, 10, 10}, .mesh = mesh};
  (void)geom::warp_map_point(warp, in.number(), in.number());
  (void)geom::warp_is_identity(warp);
  (void)geom::warp_grid_points(warp, in.byte(), in.byte());
  geom::mesh_drag_control_point(mesh, snapshot, in.byte() % (snapshot.size() + 2),
                                {in.number(), in.number()});
  geom::mesh_drag_surface_point(mesh, snapshot, u, v, {in.number(), in.number()});
  geom::BezierMesh edited = mesh;
  if (geom::mesh_split_u(edited, in.number()))
    (void)geom::mesh_eval(edited, u, v);
  geom::mesh_transpose(edited);
  if (geom::mesh_remove_u_knot(edited, in.byte() % (edited.us.size() + 1)))
    (void)geom::mesh_eval(edited, u, v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Reader in{data, size};
  const std::size_t m = 1 + in.byte() % 6, n = 1 + in.byte() % 6;
  geom::BezierMesh mesh;
  mesh.us = in.knots(m);
  mesh.vs = in.knots(n);
  const std::size_t want = (3 * m - 2) * (3 * n - 2);
  mesh.points.resize(in.byte() % 4 == 0 ? want + 1 : want);
  for (geom::Point &p : mesh.points)
    p = in.byte() & 1 ? geom::Point{in.number(), in.number()}
                      : geom::Point{static_cast<double>(in.byte()), static_cast<double>(in.byte())};
  if (geom::mesh_is_valid(mesh))
    exercise_mesh(mesh, in);

  const auto style = static_cast<geom::WarpStyle>(in.byte() % geom::kWarpStyleCount);
  const geom::Rect bounds{in.number(), in.number(), in.number(), in.number()};
  const geom::Warp preset{style,  in.number(), in.number(), in.number(), (in.byte() & 1) != 0,
                          bounds, std::nullopt};
  if (const auto patch = geom::warp_preset_mesh(preset.style, preset.bend, preset.hDistort,
                                                preset.vDistort, preset.vertical, bounds))
    (void)geom::mesh_map_normalized(*patch, in.number(), in.number());
  (void)geom::warp_map_point(preset, in.number(), in.number());
  (void)geom::warp_grid_points(preset, in.byte(), in.byte());

  (void)geom::parse_warp_style(std::string_view(reinterpret_cast<const char *>(in.data), in.size));
  return 0;
}
