// The swatch colour rule and the swatch tables.

#include "settings/swatch_records.hpp"

#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace settings {
namespace {

using namespace types;
using json = nlohmann::json;

constexpr Type three = fixed_array(f32, 3, "an array of length 3");
constexpr Type four = fixed_array(f32, 4, "an array of length 4");
constexpr Type four_words = fixed_array(u16, 4, "an array of length 4");
constexpr Field book_fields[] = {{"space", &u16, "", true}, {"values", &four_words, "", true}};
constexpr Type book = record("SwatchColor::Book", book_fields);

// Names without payload, so a model reads as a plain string. A name added here also needs a branch
// in read_values unless its values are three numbers.
constexpr Variant model_names[] = {{"rgb"}, {"hsb"}, {"cmyk"}, {"lab"}, {"gray"}, {"book"}};
constexpr Type model = enumeration(model_names);

// The model decides the shape: four numbers for cmyk, one bare number for gray, an object for book
// and three numbers for the rest. The name must already have been checked, as an unknown one would
// end up with the three.
std::expected<json, JsonError> read_values(const std::string &name, const json &values) {
  if (name == "cmyk")
    return read_value(four, values);
  if (name == "gray")
    return read_value(f32, values);
  if (name == "book") {
    // read_value would also take a record given as an array, so the object form is enforced first.
    if (!values.is_object())
      return std::unexpected(invalid_type(values, "struct variant SwatchColor::Book"));
    return read_value(book, values);
  }
  return read_value(three, values);
}

// Accepts {"model": "gray", "values": 0.5} as well as the pair ["gray", 0.5]. The two pointers
// refer into value, so nothing is copied before the checks.
std::expected<json, JsonError> read_swatch_color(const json &value) {
  const json *name = nullptr;
  const json *values = nullptr;
  if (value.is_object()) {
    const auto found_model = value.find("model");
    const auto found_values = value.find("values");
    if (found_model == value.end())
      return std::unexpected(missing_field("model"));
    name = &*found_model;
    if (found_values != value.end())
      values = &*found_values;
  } else if (value.is_array()) {
    if (value.size() != 2)
      return std::unexpected(invalid_length(value.size(), "tuple variant SwatchColor"));
    name = &value[0];
    values = &value[1];
  } else {
    return std::unexpected(invalid_type(value, "struct SwatchColor"));
  }
  // The model is checked before missing values are reported, so a colour with a bad model and no
  // values gets the error about the model.
  auto model_name = read_value(model, *name);
  if (!model_name)
    return model_name;
  if (values == nullptr)
    return std::unexpected(missing_field("values"));
  return deserialize_swatch_color_values(model_name->get<std::string>(), *values);
}

} // namespace

// Checks the model name itself, so callers can pass one that has not been read yet. The result has
// the object form, whichever form the colour came in.
std::expected<json, JsonError> deserialize_swatch_color_values(std::string_view model_name,
                                                               const json &values) {
  auto known = read_value(model, json(std::string(model_name)));
  if (!known)
    return known;
  auto read = read_values(std::string(model_name), values);
  if (!read)
    return read;
  return json{{"model", std::move(*known)}, {"values", std::move(*read)}};
}

// A custom type is used because the shape of values depends on the model, which a table of fields
// cannot express.
constexpr Type swatch_color_record{.kind = Kind::Custom, .custom = read_swatch_color};

namespace {
constexpr Variant kind_names[] = {{"process"}, {"global"}, {"spot"}};
constexpr Type swatch_kind = enumeration(kind_names);
// A swatch without a kind reads as "process"; the fallback is JSON text and so carries its own
// quotes.
constexpr Field swatch_fields[] = {
    {"name", &types::text, "", true},
    {"color", &swatch_color_record, "", true},
    {"kind", &swatch_kind, R"("process")"},
};
constexpr Type swatch = record("Swatch", swatch_fields);

json write_color(const json &color) {
  json out = color;
  // The colour must have values, since operator[] on a constant object requires the key to exist.
  const json &values = color["values"];
  // Covers gray, whose values are one number. A book colour's values are an object and match
  // neither branch, so they stay as copied.
  if (values.is_number_float() && !std::isfinite(values.get<double>()))
    out["values"] = nullptr;
  else if (values.is_array())
    out["values"] = write_value(three, values); // non-finite components become null
  return out;
}
} // namespace

constexpr Type swatch_record = swatch;

const Type &swatch_color_type() noexcept { return swatch_color_record; }
const Type &swatch_type() noexcept { return swatch; }

std::expected<json, JsonError> deserialize_swatch_color(const json &value) {
  return read_swatch_color(value);
}

// A null pointer gives null, which keeps absent groups apart from an empty list. The groups should
// have been read before, because the keys are looked up without checks.
json serialize_swatch_groups(const json *groups) {
  if (groups == nullptr)
    return nullptr;
  json out = json::array();
  for (const json &group : *groups) {
    json items = json::array();
    for (const json &item : group["items"]) {
      json written = {{"name", item["name"]}, {"color", write_color(item["color"])}};
      // The default kind is left out of the output, and the reader puts "process" back through the
      // field's fallback, so nothing is lost.
      if (item.value("kind", "process") != "process")
        written["kind"] = item["kind"];
      items.push_back(std::move(written));
    }
    out.push_back(json{{"name", group["name"]}, {"items", std::move(items)}});
  }
  return out;
}

} // namespace settings
