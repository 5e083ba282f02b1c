// The tables of the vector path records.

#include "settings/path_records.hpp"

#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using namespace types;

constexpr Field point_fields[] = {{"x", &f64, "", true}, {"y", &f64, "", true}};
constexpr Type point = record("Point", point_fields);
// The three positions have no default text; only smooth does. Each position is an object with x
// and y, not a pair of numbers.
constexpr Field knot_fields[] = {
    {"anchor", &point, "", true},
    {"in_ctrl", &point, "", true},
    {"out_ctrl", &point, "", true},
    {"smooth", &boolean, "false"},
};
constexpr Type knot = record("Knot", knot_fields);
constexpr Type knots = list_of(knot);
constexpr Variant op_names[] = {{"Combine"}, {"Subtract"}, {"Intersect"}, {"Exclude"}, {"Join"}};
constexpr Type subpath_op = enumeration(op_names);
// Only op carries a default, "Combine", which has to remain one of op_names.
constexpr Field subpath_fields[] = {
    {"closed", &boolean, "", true},
    {"knots", &knots, "", true},
    {"op", &subpath_op, R"("Combine")"},
};
constexpr Type subpath = record("Subpath", subpath_fields);
constexpr Type subpaths = list_of(subpath);
constexpr Variant fill_rule_names[] = {{"NonZero"}, {"EvenOdd"}};
constexpr Type fill_rule = enumeration(fill_rule_names);
constexpr Field path_fields[] = {
    {"subpaths", &subpaths, "", true},
    {"fill_rule", &fill_rule, R"("NonZero")"},
    {"inverted", &boolean, "false"},
};
constexpr Type path = record("Path", path_fields);

constexpr Type knots_across = list_of(f64);
// A mesh point has the array form [0.25, 0.5], not the object with x and y that point uses.
constexpr Type mesh_point = fixed_array(f64, 2, "an array of length 2");
constexpr Type mesh_points = list_of(mesh_point);
// The three lists are described independently; the table states no relation between their lengths.
constexpr Field mesh_fields[] = {
    {"us", &knots_across, "", true},
    {"vs", &knots_across, "", true},
    {"points", &mesh_points, "", true},
};
constexpr Type bezier_mesh = record("BezierMesh", mesh_fields);

} // namespace

// These are copies, so the address of path_record differs from that of path_type(), although both
// describe the same fields.
constexpr Type path_record = path;
constexpr Type subpath_record = subpath;

const Type &point_type() noexcept { return point; }
const Type &knot_type() noexcept { return knot; }
const Type &subpath_type() noexcept { return subpath; }
const Type &path_type() noexcept { return path; }
const Type &bezier_mesh_type() noexcept { return bezier_mesh; }

nlohmann::json serialize_subpath_snake(const nlohmann::json &subpath) {
  // The parameter hides the table named subpath, so the copy subpath_record is what reaches the
  // type from here.
  return write_value(subpath_record, subpath);
}

} // namespace settings
