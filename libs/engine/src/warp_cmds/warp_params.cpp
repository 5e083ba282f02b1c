/*
 * Builds a geom::Warp from command parameters. A `warp` value is read whole by full_warp;
 * otherwise the style is settled first, then the numbers, and a mesh is made if the style is
 * custom. Meshes supplied by the caller pass mesh_is_valid before they are returned, while
 * deserialize_bezier_mesh on its own leaves that test to its caller.
 */
#include "warp_cmds/warp_params.hpp"

#include "format/record_io.hpp"
#include "settings/named_value_readers.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kPassStyleText = "pass `style` (arc, flag, …, custom), `mesh` or `warp`";

EngineError warp_error(std::string_view command, std::string message) {
  return invalid_params_error(std::string(command), std::move(message));
}

// The reader holds numbers only; a value built in code may still carry a non-finite one, which
// it writes as null and mesh_is_valid then refuses.
double coordinate(const json &value) {
  return value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

std::vector<double> knots_of(const json &list) {
  std::vector<double> out;
  out.reserve(list.size());
  for (const json &knot : list)
    out.push_back(coordinate(knot));
  return out;
}

double number_or(const json &params, std::string_view key, double fallback) {
  const auto it = params.find(key);
  return it != params.end() && it->is_number() ? it->get<double>() : fallback;
}

// One grid count: a non-negative JSON integer, else 1 (mesh_new_grid clamps to 1..64).
int grid_count(const json &grid, std::size_t index) {
  // A missing second count is 1, so [4] means 4 columns by 1 row.
  if (index >= grid.size())
    return 1;
  const json &count = grid[index];
  // The count is capped at 65536 while still 64 bits wide, because narrowing first could wrap:
  // 4294967297 would become 1 instead of a large count. A floating-point 2.0 is not a JSON integer
  // and ends as 1.
  if (count.is_number_unsigned())
    return static_cast<int>(std::min<std::uint64_t>(count.get<std::uint64_t>(), 1u << 16));
  if (count.is_number_integer() && count.get<std::int64_t>() >= 0)
    return static_cast<int>(std::min<std::int64_t>(count.get<std::int64_t>(), 1 << 16));
  return 1;
}

geom::BezierMesh grid_mesh(const json &params, const geom::Rect &box) {
  const auto it = params.find("grid");
  if (it == params.end() || !it->is_array())
    return geom::mesh_new_grid(box, 1, 1);
  return geom::mesh_new_grid(box, grid_count(*it, 0), grid_count(*it, 1));
}

EngineResult<geom::Warp> full_warp(std::string_view command, const json &value) {
  auto warp = format::read_record<geom::Warp>(value);
  if (!warp)
    return std::unexpected(warp_error(command, fmt::format("bad `warp`: {}", warp.error().text)));
  // A warp without a mesh passes here whatever its style; the mesh is checked if there is one.
  if (warp->mesh && !geom::mesh_is_valid(*warp->mesh))
    return std::unexpected(warp_error(command, "malformed warp mesh"));
  return std::move(*warp);
}

EngineResult<geom::BezierMesh> custom_mesh(std::string_view command, const json &params,
                                           const geom::Rect &box) {
  // `mesh` takes precedence over `grid`. Once the key is present a bad value is an error, with no
  // fallback to the grid.
  const auto it = params.find("mesh");
  if (it == params.end())
    return grid_mesh(params, box);
  auto mesh = deserialize_bezier_mesh(*it);
  if (!mesh)
    return std::unexpected(warp_error(command, fmt::format("bad `mesh`: {}", mesh.error())));
  // A mesh of 2 columns and 1 row needs 7 × 4 = 28 points.
  if (!geom::mesh_is_valid(*mesh))
    return std::unexpected(
        warp_error(command, "malformed mesh (need (3·cols+1)×(3·rows+1) points and knots 0..1)"));
  return std::move(*mesh);
}

EngineResult<geom::WarpStyle> chosen_style(std::string_view command, const json &params) {
  const auto style = params.find("style");
  // A `style` that is not text is treated as absent, so `mesh` or `grid` can still select the
  // custom style. Unknown text is an error even when a mesh is given.
  if (style != params.end() && style->is_string()) {
    const std::string &text = style->get_ref<const std::string &>();
    if (const auto parsed = geom::parse_warp_style(text))
      return *parsed;
    return std::unexpected(warp_error(command, fmt::format("unknown warp style \"{}\"", text)));
  }
  // Presence of the key is enough here; its value is judged later by custom_mesh or grid_mesh.
  if (params.contains("mesh") || params.contains("grid"))
    return geom::WarpStyle::Custom;
  return std::unexpected(warp_error(command, std::string(kPassStyleText)));
}

} // namespace

std::expected<geom::BezierMesh, std::string> deserialize_bezier_mesh(const json &value) {
  const auto read = settings::deserialize_bezier_mesh(value);
  if (!read)
    return std::unexpected(read.error().text);
  // at() throws on a missing key or index, so these reads rely on the reader having accepted the
  // shape and put it in keyed form.
  geom::BezierMesh mesh{knots_of(read->at("us")), knots_of(read->at("vs")), {}};
  const json &points = read->at("points");
  mesh.points.reserve(points.size());
  for (const json &point : points)
    mesh.points.push_back({coordinate(point.at(0)), coordinate(point.at(1))});
  return mesh;
}

EngineResult<geom::Warp> parse_warp_params(std::string_view command, const json &params,
                                           const geom::Rect &box) {
  if (!params.is_object())
    return std::unexpected(warp_error(command, std::string(kPassStyleText)));
  // Tested first, so `style`, `bend`, `mesh` and the other keys are ignored beside a `warp`, and
  // `box` is not used. A null `warp` still counts as given and goes to the record reader.
  if (const auto it = params.find("warp"); it != params.end())
    return full_warp(command, *it);
  const auto style = chosen_style(command, params);
  if (!style)
    return std::unexpected(style.error());
  const auto vertical = params.find("vertical");
  geom::Warp warp{*style,
                  number_or(params, "bend", 50),
                  number_or(params, "hDistort", 0),
                  number_or(params, "vDistort", 0),
                  vertical != params.end() && vertical->is_boolean() && vertical->get<bool>(),
                  box,
                  std::nullopt};
  // With any other style a `mesh` or `grid` is neither read nor checked, and the warp keeps no
  // mesh.
  if (warp.style == geom::WarpStyle::Custom) {
    auto mesh = custom_mesh(command, params, box);
    if (!mesh)
      return std::unexpected(mesh.error());
    warp.mesh = std::move(*mesh);
  }
  return warp;
}

} // namespace engine
