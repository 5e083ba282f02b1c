/*
 * Reads and writes a document's variables and data sets. The model keeps both as JSON, so each
 * direction passes through typed records: decode reads the manifest into VariablesFields, encodes
 * the parts back to JSON and flattens the definitions for the model, while encode nests the
 * model's definitions, decodes them into the same records and writes those. When the model's JSON
 * does not fit the records, encode writes it as held instead of failing.
 */
#include "records/variable_specs.hpp"

#include "codec/container_codec.hpp"
#include "codec/record_codec.hpp"
#include "codec/usize_codec.hpp"

#include <algorithm>
#include <array>
#include <variant>

namespace format::codec {

namespace {

// In memory a name is held as its index in one of these tables. Reordering a table changes what
// center_anchor, pixel_kind and the tests against kind 0 refer to, so they must change together.
constexpr std::array<std::string_view, 3> var_kind_names{"visibility", "textReplacement",
                                                         "pixelReplacement"};
constexpr std::array<std::string_view, 4> fit_method_names{"fit", "fill", "asIs", "conform"};
constexpr std::array<std::string_view, 9> anchor_names{"topLeft",    "topCenter",    "topRight",
                                                       "centerLeft", "center",       "centerRight",
                                                       "bottomLeft", "bottomCenter", "bottomRight"};
constexpr std::array<std::string_view, 3> data_kind_names{"visibility", "text", "pixels"};
constexpr std::size_t center_anchor = 4;
constexpr std::size_t pixel_kind = 2;

// The numbers index var_kind_names, fit_method_names and anchor_names. The last three members
// count for pixel_kind alone; for the other types encode leaves them out and decode keeps the
// defaults "fit", "center" and no clipping.
struct VarKindM {
  std::size_t type = 0;
  std::size_t method = 0;
  std::size_t align = center_anchor;
  bool clip = false;
};

struct VariableDefM {
  std::string name;
  std::uint64_t layer = 0;
  VarKindM kind;
};

// The kind, an index into data_kind_names, decides which member holds the value: 0 uses visible,
// the others use text.
struct DataValueM {
  std::string variable;
  std::size_t kind = 0;
  bool visible = false;
  std::string text; // the replacement text, or the image path for "pixels"
};

struct DataSetM {
  std::string name;
  std::vector<DataValueM> values;
};

struct VariablesFields {
  std::vector<VariableDefM> defs;
  std::vector<DataSetM> data_sets;
  std::optional<std::uint64_t> active;
};

// A name of an enumeration without data: the string, or a one-member object whose value is null
// or an empty object.
std::expected<std::size_t, ReadError> read_unit_name(const json &j,
                                                     std::span<const std::string_view> names) {
  // Points at the string or key inside j, so no copy is made and j must stay alive while it is
  // used.
  std::string_view name;
  if (j.is_string()) {
    name = j.get_ref<const std::string &>();
  } else if (j.is_object()) {
    // Checked before begin() is used, which an empty object could not serve. For the fit methods,
    // "fill" and {"fill": null} both give 1, while {"fill": 3} is a type error.
    if (j.size() != 1)
      return invalid_value(j, "map with a single key");
    const json &value = j.begin().value();
    if (!value.is_null() && !(value.is_object() && value.empty()))
      return invalid_type(value, "unit");
    name = j.begin().key();
  } else {
    return invalid_type(j, "string or map");
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name)
      return i;
  return unknown_variant(name, names);
}

// Adapts read_unit_name to a Status; out keeps its value, often a default, when the name is
// refused.
Status read_unit_into(const json &j, std::span<const std::string_view> names, std::size_t &out) {
  auto index = read_unit_name(j, names);
  if (!index)
    return std::unexpected(std::move(index.error()));
  out = *index;
  return {};
}

} // namespace

// Type and fields share one level. The default pixel kind is written as {"type":
// "pixelReplacement", "method": "fit", "align": "center", "clip": false}, the other kinds as the
// type alone.
template <> struct Codec<VarKindM> : Untested {
  static ordered_json encode(const VarKindM &k) {
    ordered_json out = ordered_json::object();
    // The tables are read without a range check, so the indexes must be valid; those that decode
    // produces are.
    out.emplace("type", std::string(var_kind_names[k.type]));
    if (k.type == pixel_kind) {
      out.emplace("method", std::string(fit_method_names[k.method]));
      out.emplace("align", std::string(anchor_names[k.align]));
      out.emplace("clip", k.clip);
    }
    return out;
  }

  // An object is read by member name and an array by position, tag first: ["pixelReplacement",
  // "fill"] gives method 1 and keeps the default anchor and clip. The tag is settled first because
  // it decides which fields are read. On failure out is left unchanged.
  static Status decode(const json &j, VarKindM &out) {
    const json *tag = nullptr;
    if (j.is_object()) {
      const auto it = j.find("type");
      if (it == j.end())
        return missing_field("type");
      tag = &*it;
    } else if (j.is_array()) {
      if (j.empty())
        return missing_field("type");
      tag = &j[0];
    } else {
      return invalid_type(j, "internally tagged enum VarKind");
    }
    // The tag has to be a plain string; the one-member object that read_unit_name accepts is
    // refused here.
    if (!tag->is_string())
      return invalid_type(*tag, "variant identifier");
    VarKindM k;
    const std::string &name = tag->get_ref<const std::string &>();
    const auto found = std::find(var_kind_names.begin(), var_kind_names.end(), name);
    if (found == var_kind_names.end())
      return unknown_variant(name, var_kind_names);
    k.type = static_cast<std::size_t>(found - var_kind_names.begin());
    auto status = j.is_object() ? read_members(j, k) : read_elements(j, k);
    if (status)
      out = k;
    return status;
  }

private:
  // Members a kind does not use are ignored whatever they hold, and a pixel kind keeps the default
  // for each one it lacks.
  static Status read_members(const json &j, VarKindM &k) {
    if (k.type != pixel_kind)
      return {};
    if (const auto it = j.find("method"); it != j.end())
      if (auto status = read_unit_into(*it, fit_method_names, k.method); !status)
        return status;
    if (const auto it = j.find("align"); it != j.end())
      if (auto status = read_unit_into(*it, anchor_names, k.align); !status)
        return status;
    if (const auto it = j.find("clip"); it != j.end())
      return codec::decode(*it, k.clip);
    return {};
  }

  // Stricter than read_members: surplus elements are an error for any kind. The subtraction cannot
  // wrap, since decode has already refused an empty array.
  static Status read_elements(const json &j, VarKindM &k) {
    const std::size_t fields = j.size() - 1;
    if (k.type != pixel_kind)
      return fields == 0 ? Status{} : invalid_length(fields, "0 elements in sequence");
    if (fields >= 1)
      if (auto status = read_unit_into(j[1], fit_method_names, k.method); !status)
        return status;
    if (fields >= 2)
      if (auto status = read_unit_into(j[2], anchor_names, k.align); !status)
        return status;
    if (fields >= 3)
      if (auto status = codec::decode(j[3], k.clip); !status)
        return status;
    // Tested after the values are read, so a bad value among the first three is reported ahead of
    // the surplus length.
    if (fields > 3)
      return invalid_length(fields, "3 elements in sequence");
    return {};
  }
};

template <> struct Codec<DataValueM> : Untested {
  static ordered_json encode(const DataValueM &v) {
    ordered_json out = ordered_json::object();
    out.emplace("variable", v.variable);
    out.emplace("kind", std::string(data_kind_names[v.kind]));
    // The JSON type of "value" follows the kind: a boolean for "visibility", a string for "text"
    // and "pixels".
    if (v.kind == 0)
      out.emplace("value", v.visible);
    else
      out.emplace("value", v.text);
    return out;
  }

  // The type of "value" depends on "kind", so members are looked up by name and not taken in
  // document order. This also fixes which error wins: a bad kind, then a bad value, then a missing
  // or bad variable, then a missing kind, and last a missing value.
  static Status decode(const json &j, DataValueM &out) {
    if (!j.is_object())
      return invalid_type(j, "struct DataValue");
    DataValueM v;
    const auto kind = j.find("kind");
    if (kind != j.end())
      if (auto status = read_unit_into(*kind, data_kind_names, v.kind); !status)
        return status;
    const auto value = j.find("value");
    // Without a kind there is no telling how to read the value, so it is left alone and the
    // missing kind is reported further down.
    if (kind != j.end() && value != j.end()) {
      auto status = v.kind == 0 ? codec::decode(*value, v.visible) : codec::decode(*value, v.text);
      if (!status)
        return status;
    }
    const auto variable = j.find("variable");
    if (variable == j.end())
      return missing_field("variable");
    if (auto status = codec::decode(*variable, v.variable); !status)
      return status;
    if (kind == j.end())
      return missing_field("kind");
    if (value == j.end())
      return missing_field("value");
    out = std::move(v);
    return {};
  }
};

template <> struct Spec<VariableDefM> {
  using D = VariableDefM;
  static constexpr auto value = record<D>("VariableDef", req("name", &D::name),
                                          req("layer", &D::layer), req("kind", &D::kind));
};

template <> struct Spec<DataSetM> {
  using S = DataSetM;
  static constexpr auto value =
      record<S>("DataSet", req("name", &S::name), opt("values", &S::values));
};

// The three members are optional: an empty object reads as no definitions, no data sets and
// nothing active.
template <> struct Spec<VariablesFields> {
  using V = VariablesFields;
  static constexpr auto value =
      record<V>("Variables", opt("defs", &V::defs), opt("data_sets", &V::data_sets),
                as<OptionalUsize>(opt("active", &V::active)));
};

namespace {

// The document model holds a definition flat, its kind's members beside "name" and "layer" (the
// form the engine's variable commands read and write); the manifest nests them under "kind".
constexpr std::array<std::string_view, 4> kind_members{"type", "method", "align", "clip"};

// Lifts the members of "kind" to the level of the definition: {"name": "a", "layer": 3, "kind":
// {"type": "visibility"}} becomes {"name": "a", "layer": 3, "type": "visibility"}. The names in a
// kind differ from "name" and "layer", so nothing is overwritten.
json model_defs(const json &manifest) {
  json out = json::array();
  for (const json &def : manifest) {
    json flat = def;
    if (const auto kind = flat.find("kind"); kind != flat.end() && kind->is_object()) {
      // Moved out before the erase, which destroys the member and makes the iterator invalid.
      json members = std::move(*kind);
      flat.erase("kind");
      for (auto &[key, value] : members.items())
        flat[key] = std::move(value);
    }
    out.push_back(std::move(flat));
  }
  return out;
}

// The manifest form of the model's definitions; one that already has a "kind" stays as it is.
json manifest_defs(const json &model) {
  // Anything but an array goes back as it is, leaving the typed decode in the caller to judge it.
  if (!model.is_array())
    return model;
  json out = json::array();
  for (const json &def : model) {
    // Entries with no flat kind to nest pass through unchanged, so a malformed one reaches the
    // typed decode as the model holds it.
    if (!def.is_object() || def.contains("kind") || !def.contains("type")) {
      out.push_back(def);
      continue;
    }
    json nested = json::object();
    json kind = json::object();
    for (const auto &[key, value] : def.items()) {
      // Members outside the four kind names stay on the outer object, known or not.
      const bool of_kind = std::ranges::find(kind_members, key) != kind_members.end();
      (of_kind ? kind : nested)[key] = value;
    }
    nested["kind"] = std::move(kind);
    out.push_back(std::move(nested));
  }
  return out;
}

} // namespace

ordered_json Codec<doc::Variables>::encode(const doc::Variables &v) {
  VariablesFields fields;
  fields.active = v.active;
  // The typed decode doubles as the validity test. Both halves must pass; if either fails, both
  // are written raw.
  if (codec::decode(manifest_defs(v.defs.json()), fields.defs) &&
      codec::decode(v.data_sets.json(), fields.data_sets))
    return write_record(Spec<VariablesFields>::value, fields);
  // A form no reader made: written as held, so nothing the model carries is dropped.
  ordered_json out = ordered_json::object();
  out.emplace("defs", ordered_json(v.defs.json()));
  out.emplace("data_sets", ordered_json(v.data_sets.json()));
  out.emplace("active", OptionalUsize::encode(v.active));
  return out;
}

Status Codec<doc::Variables>::decode(const json &j, doc::Variables &out) {
  VariablesFields fields;
  if (auto status = read_record(Spec<VariablesFields>::value, j, fields); !status)
    return status;
  doc::Variables v;
  // Built from the typed records and not copied from j, so the model sees one spelling: a kind
  // given as an array becomes members, and {"fill": null} becomes "fill".
  v.defs = doc::JsonValue(model_defs(json(codec::encode(fields.defs))));
  v.data_sets = doc::JsonValue(json(codec::encode(fields.data_sets)));
  v.active = fields.active;
  out = std::move(v);
  return {};
}

} // namespace format::codec
