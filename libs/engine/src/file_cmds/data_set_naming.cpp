/*
 * Works out which data sets to export and what each file will be called. The plan filters the sets
 * by name, expands the naming pattern for each and compares a case-folded key of every file name
 * with the earlier ones. It touches no files, so a clash or an empty choice is reported before
 * anything is written.
 */
#include "engine/data_set_naming.hpp"

#include "base/utf8.hpp"
#include "file_cmds/unicode_chars.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>

namespace engine {
namespace {

using file_cmds::for_each_character;
using file_cmds::is_unicode_alnum;
using file_cmds::unicode_lower;

// The search resumes after the inserted value, so a value that contains the placeholder is not
// expanded again and the loop ends.
void replace_all(std::string &text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

} // namespace

// Each character that is neither a hyphen nor alphanumeric becomes one underscore, so "Sale 50%"
// gives "Sale_50_". Braces are replaced too, which keeps a set name from bringing in a
// placeholder.
std::string sanitize_data_set_name(std::string_view name) {
  std::string out;
  for_each_character(name, [&](char32_t code, std::string_view bytes) {
    if (code == '-' || is_unicode_alnum(code))
      out += bytes;
    else
      out += '_';
  });
  return out;
}

// Cuts at the last dot: "a.b.psd" gives "a.b", and a name without a dot is kept whole.
std::string document_stem(std::string_view document_name) {
  const std::size_t dot = document_name.rfind('.');
  return std::string(dot == std::string_view::npos ? document_name : document_name.substr(0, dot));
}

std::string data_set_file_name(std::string_view naming, std::string_view set_name,
                               std::size_t index, std::string_view document_name,
                               std::string_view format) {
  std::string name(naming);
  replace_all(name, "{name}", sanitize_data_set_name(set_name));
  // Pads to at least three digits: 7 becomes 007, while 1234 stays as it is.
  replace_all(name, "{index}", fmt::format("{:03}", index));
  // Expanded last, so text such as {index} inside the document's name stays literal.
  replace_all(name, "{document}", document_stem(document_name));
  return fmt::format("{}.{}", name, format);
}

// Lower-cases the name so that files differing just in case count as the same, as they do on
// case-insensitive file systems.
std::string collision_key(std::string_view file_name) {
  std::string key;
  for_each_character(file_name, [&](char32_t code, std::string_view bytes) {
    // A single high byte reported as U+FFFD is malformed input, since the real character takes
    // three bytes. Keeping the raw byte lets names with different bad bytes stay distinct.
    if (code == 0xFFFD && bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) >= 0x80)
      key += bytes;
    else
      base::append_utf8(key, unicode_lower(code));
  });
  return key;
}

std::string data_set_name(const nlohmann::json &data_set) {
  const auto it = data_set.is_object() ? data_set.find("name") : data_set.end();
  return it != data_set.end() && it->is_string() ? it->get<std::string>() : std::string();
}

namespace {

constexpr std::string_view kExportCommand = "file.export.dataSetsAsFiles";

std::string text_param(const nlohmann::json &params, const char *key, std::string_view fallback) {
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// Positions of the chosen sets, in the document's order, each once.
std::vector<std::size_t> chosen_sets(const nlohmann::json &data_sets,
                                     const nlohmann::json &params) {
  // No array means every set; an empty array means none, which the plan reports as an error. Sets
  // that share a wanted name are all taken.
  const auto wanted = params.find("dataSets");
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < data_sets.size(); ++i) {
    bool take = wanted == params.end() || !wanted->is_array();
    if (!take)
      for (const nlohmann::json &name : *wanted)
        take = take || (name.is_string() && name.get<std::string>() == data_set_name(data_sets[i]));
    if (take)
      chosen.push_back(i);
  }
  return chosen;
}

} // namespace

EngineResult<std::vector<PlannedDataSet>> plan_data_set_export(const nlohmann::json &data_sets,
                                                               std::string_view document_name,
                                                               const nlohmann::json &params) {
  const auto invalid = [](std::string text) {
    return std::unexpected(
        EngineError::invalid_params(std::string(kExportCommand), std::move(text)));
  };
  const nlohmann::json options = params.is_object() ? params : nlohmann::json::object();
  const nlohmann::json sets = data_sets.is_array() ? data_sets : nlohmann::json::array();
  const std::vector<std::size_t> chosen = chosen_sets(sets, options);
  if (chosen.empty())
    return invalid("no data sets to export");
  const std::string format = text_param(options, "format", "png");
  const std::string naming = text_param(options, "naming", "{name}");
  std::vector<PlannedDataSet> plan;
  std::map<std::string, std::string> first_by_key; // collision key -> set name
  // The index counts chosen sets, not stored positions: choosing positions 2 and 5 numbers them
  // 001 and 002.
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::string name = data_set_name(sets[chosen[i]]);
    std::string file = data_set_file_name(naming, name, i + 1, document_name, format);
    // emplace keeps the existing entry, so on a clash earlier still holds the first set's name. "A
    // b" and "a_b" clash under the default pattern, as both keys are "a_b.png".
    const auto [earlier, fresh] = first_by_key.emplace(collision_key(file), name);
    if (!fresh)
      return invalid(fmt::format("data sets `{}` and `{}` resolve to the same output `{}`; "
                                 "include {{index}} in `naming` to use distinct filenames",
                                 earlier->second, name, file));
    // Stores the position in the full list, because the exporter indexes the unfiltered data sets
    // with it.
    plan.push_back({chosen[i], name, std::move(file)});
  }
  return plan;
}

} // namespace engine
