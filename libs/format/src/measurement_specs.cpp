/*
 * Encodes, decodes and checks a measurement whose count groups and ruler the model holds as free
 * JSON. Decoding passes through typed records and encodes them again into the JSON that the model
 * keeps. Encoding and checking first read that JSON back into the same records, and work on it as
 * it is held when it does not fit them.
 */
#include "records/measurement_specs.hpp"

#include <array>

namespace format::codec {

namespace {

using Mark = std::array<double, 2>;

// The initial values stand in for keys that a stored group leaves out, as all six are optional.
// Changing one changes how such groups are read.
struct CountGroupM {
  std::string name = "Count Group 1";
  color::Color color{color::ColorMode::Rgb, {1, 0, 0, 0}, 1};
  std::uint32_t marker_size = 1;
  std::uint32_t label_size = 8;
  bool visible = true;
  std::vector<Mark> points;
};

// Both ends are required once a ruler is present; only the protractor mark may be left out.
struct RulerM {
  Mark start{};
  Mark end{};
  std::optional<Mark> protractor;
};

struct MeasurementFields {
  doc::MeasurementScale scale;
  std::vector<CountGroupM> count_groups;
  std::uint64_t active_count_group = 0;
  std::optional<RulerM> ruler;
};

} // namespace

template <> struct Spec<CountGroupM> {
  using G = CountGroupM;
  static constexpr auto value =
      record<G>("CountGroup", opt("name", &G::name), opt("color", &G::color),
                opt("marker_size", &G::marker_size), opt("label_size", &G::label_size),
                opt("visible", &G::visible), opt("points", &G::points));
};

template <> struct Spec<RulerM> {
  using R = RulerM;
  static constexpr auto value = record<R>("Ruler", req("start", &R::start), req("end", &R::end),
                                          opt("protractor", &R::protractor));
};

template <> struct Spec<MeasurementFields> {
  using M = MeasurementFields;
  static constexpr auto value = record<M>(
      "Measurement", opt("scale", &M::scale), opt("count_groups", &M::count_groups),
      as<Usize>(opt("active_count_group", &M::active_count_group)), opt("ruler", &M::ruler));
};

namespace {

// The model's JSON read back into the typed records; it came from `decode` or from the
// measurement commands, which keep the same form.
std::optional<MeasurementFields> typed_fields(const doc::Measurement &m) {
  MeasurementFields fields;
  fields.scale = m.scale;
  fields.active_count_group = m.active_count_group;
  // Either part failing to decode gives nullopt, which sends encode and check down their untyped
  // route.
  if (!codec::decode(m.count_groups.json(), fields.count_groups) ||
      !codec::decode(m.ruler.json(), fields.ruler))
    return std::nullopt;
  return fields;
}

} // namespace

ordered_json Codec<doc::Measurement>::encode(const doc::Measurement &m) {
  if (auto fields = typed_fields(m))
    return write_record(Spec<MeasurementFields>::value, *fields);
  // A form no reader made: written as held, so nothing the model carries is dropped.
  ordered_json out = ordered_json::object();
  out.emplace("scale", codec::encode(m.scale));
  out.emplace("count_groups", ordered_json(m.count_groups.json()));
  out.emplace("active_count_group", m.active_count_group);
  out.emplace("ruler", ordered_json(m.ruler.json()));
  return out;
}

// Fills local values and assigns out last, so a failed read leaves the caller's measurement as it
// was.
Status Codec<doc::Measurement>::decode(const json &j, doc::Measurement &out) {
  MeasurementFields fields;
  if (auto status = read_record(Spec<MeasurementFields>::value, j, fields); !status)
    return status;
  doc::Measurement m;
  m.scale = std::move(fields.scale);
  // Encoding the typed groups again, instead of keeping the input JSON, gives the model the
  // codec's own form, which typed_fields can read back.
  m.count_groups = doc::JsonValue(json(codec::encode(fields.count_groups)));
  m.active_count_group = fields.active_count_group;
  m.ruler = doc::JsonValue(json(codec::encode(fields.ruler)));
  out = std::move(m);
  return {};
}

CheckResult Codec<doc::Measurement>::check(const doc::Measurement &m, CheckPath &path) {
  if (auto fields = typed_fields(m))
    return check_record(Spec<MeasurementFields>::value, *fields, path);
  if (auto scale =
          [&] {
            // The lambda ends this key's scope before the next key is added; otherwise a bad count
            // group would be reported under scale.count_groups.
            auto key = path.key("scale");
            return codec::check(m.scale, path);
          }();
      !scale)
    return scale;
  {
    // The enclosing block has the same purpose: the path must be back at its old length before the
    // ruler key goes on.
    auto key = path.key("count_groups");
    if (auto groups = check_free_json(m.count_groups.json(), path); !groups)
      return groups;
  }
  auto key = path.key("ruler");
  return check_free_json(m.ruler.json(), path);
}

} // namespace format::codec
