/*
 * Turns the JSON parameters of one command into a complete ColorSettings value and installs it in
 * the engine. requested_settings picks the starting values, apply_names and apply_switches then
 * walk tables that tie JSON keys to ColorSettings members, and the finished value is validated as
 * a whole. All of this works on a local copy, so a refusal at any step leaves the engine as it
 * was. After the last check the copy is moved into the engine, the revision goes up, the
 * preferences are applied and the reply is read back from the engine.
 */
#include "edit_cmds/color_settings_cmd.hpp"

#include "edit_cmds/monitor_status.hpp"
#include "prefs_cmds/preference_store.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <span>
#include <string_view>

namespace engine::edit_cmds {
namespace {

using json = nlohmann::json;
using Names = std::span<const std::string_view>;

constexpr std::string_view command_id = "edit.colorSettings";

// These names are matched exactly, case included, and also appear in the refusal text, so renaming
// one changes what callers may send.
constexpr std::array<std::string_view, 6> rgb_spaces = {
    "srgb", "display-p3", "adobe-rgb-compat", "prophoto-compat", "linear-srgb", "rec2020"};
constexpr std::array<std::string_view, 1> cmyk_spaces = {"coated-cmyk"};
constexpr std::array<std::string_view, 3> gray_spaces = {"dot-gain-20-compat", "sgray",
                                                         "gray-gamma-2.2"};
constexpr std::array<std::string_view, 3> policies = {"preserve", "convert", "off"};
constexpr std::array<std::string_view, 4> intents = {"relative", "perceptual", "saturation",
                                                     "absolute"};
constexpr std::array<std::string_view, 6> monitor_profiles = {
    "auto", "srgb", "display-p3", "adobe-rgb-compat", "prophoto-compat", "rec2020"};

constexpr float min_gamma = 1.0f;
constexpr float max_gamma = 2.2f;
constexpr float default_gamma = 1.45f;

EngineError refuse(std::string message) {
  return EngineError::invalid_params(std::string(command_id), std::move(message));
}

// Joins the names with a bar for refusal messages: the three policies give preserve|convert|off.
std::string joined(Names names) {
  std::string out;
  for (std::string_view name : names)
    out += (out.empty() ? "" : "|") + std::string(name);
  return out;
}

// Judges the text by its ending alone, without looking at the file. The letters are lowered before
// the comparison, so press.ICC passes, while .icc with nothing before it fails the size test.
bool is_icc_path(std::string_view text) {
  constexpr std::string_view suffix = ".icc";
  // Also keeps the iterator arithmetic below in range: a text shorter than four characters has no
  // position four before its end.
  if (text.size() <= suffix.size())
    return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

// The value of `key` when it is one of `names` (or, with `paths`, an .icc file path).
EngineResult<std::string> name_param(const json &value, std::string_view key, Names names,
                                     bool paths) {
  if (value.is_string()) {
    const auto &text = value.get_ref<const std::string &>();
    if (std::find(names.begin(), names.end(), text) != names.end() || (paths && is_icc_path(text)))
      return text;
  }
  return std::unexpected(refuse(fmt::format("`{}` must be one of {}{}", key, joined(names),
                                            paths ? " or the path of an .icc file" : "")));
}

// Takes JSON true and false; 0, 1 and the string "true" are refused instead of being converted.
EngineResult<bool> bool_param(const json &value, std::string_view key) {
  if (!value.is_boolean())
    return std::unexpected(refuse(fmt::format("`{}` must be a bool", key)));
  return value.get<bool>();
}

// A flag stands for the switch of gamma blending: on is the usual 1.45, off blends at 1.0.
EngineResult<float> gamma_param(const json &value) {
  if (value.is_boolean())
    return value.get<bool>() ? default_gamma : min_gamma;
  if (value.is_number()) {
    const double gamma = value.get<double>();
    // The bounds are floats widened to double. 2.2f is slightly above 2.2, so a given 2.2 passes
    // the upper test.
    if (std::isfinite(gamma) && gamma >= min_gamma && gamma <= max_gamma)
      return static_cast<float>(gamma);
  }
  return std::unexpected(refuse("`blendTextGamma` must be 1.0..2.2 or a bool"));
}

ColorPolicy policy_of(const std::string &name) {
  if (name == "convert")
    return ColorPolicy::Convert;
  if (name == "off")
    return ColorPolicy::Off;
  // name_param has already limited the text to the policies table, so what arrives here is
  // "preserve".
  return ColorPolicy::Preserve;
}

// One row ties a JSON key to the string member it sets and to the names it accepts. The names are
// a view, so they must refer to arrays that outlive the table.
struct NameField {
  std::string_view key;
  std::string ColorSettings::*field;
  Names names;
  bool paths;
};

struct PolicyField {
  std::string_view key;
  ColorPolicy ColorSettings::*field;
};

struct FlagField {
  std::string_view key;
  bool ColorSettings::*field;
};

// A row added here is checked and stored by the loop in apply_names with no further code. intent
// is the one row that takes no path.
const std::array<NameField, 5> name_fields = {{
    {"workingRgb", &ColorSettings::working_rgb, rgb_spaces, true},
    {"workingCmyk", &ColorSettings::working_cmyk, cmyk_spaces, true},
    {"workingGray", &ColorSettings::working_gray, gray_spaces, true},
    {"intent", &ColorSettings::intent, intents, false},
    {"monitorProfile", &ColorSettings::monitor_profile, monitor_profiles, true},
}};

constexpr std::array<PolicyField, 3> policy_fields = {{
    {"policyRgb", &ColorSettings::policy_rgb},
    {"policyCmyk", &ColorSettings::policy_cmyk},
    {"policyGray", &ColorSettings::policy_gray},
}};

constexpr std::array<FlagField, 5> flag_fields = {{
    {"askOnMismatch", &ColorSettings::ask_on_mismatch},
    {"askOnPaste", &ColorSettings::ask_on_paste},
    {"askOnMissing", &ColorSettings::ask_on_missing},
    {"bpc", &ColorSettings::bpc},
    {"dither", &ColorSettings::dither},
}};

// Returns a pointer into params, or null when the key is absent. A key given as JSON null counts
// as present, so the type checks refuse it rather than keeping the old value.
const json *find_param(const json &params, std::string_view key) {
  const auto found = params.find(key);
  return found == params.end() ? nullptr : &*found;
}

// Writes each member as soon as its own value passes, so after an error settings may be partly
// changed. The caller must then discard it, as requested_settings does.
EngineResult<void> apply_names(const json &params, ColorSettings &settings) {
  for (const NameField &f : name_fields) {
    if (const json *value = find_param(params, f.key)) {
      auto name = name_param(*value, f.key, f.names, f.paths);
      if (!name)
        return std::unexpected(name.error());
      settings.*f.field = std::move(*name);
    }
  }
  for (const PolicyField &f : policy_fields) {
    if (const json *value = find_param(params, f.key)) {
      auto name = name_param(*value, f.key, policies, false);
      if (!name)
        return std::unexpected(name.error());
      settings.*f.field = policy_of(*name);
    }
  }
  return {};
}

EngineResult<void> apply_switches(const json &params, ColorSettings &settings) {
  for (const FlagField &f : flag_fields) {
    if (const json *value = find_param(params, f.key)) {
      auto flag = bool_param(*value, f.key);
      if (!flag)
        return std::unexpected(flag.error());
      settings.*f.field = *flag;
    }
  }
  // Stands outside the table because it takes a number as well as a bool: true becomes 1.45, false
  // 1.0, and 1.8 stays 1.8.
  if (const json *value = find_param(params, "blendTextGamma")) {
    auto gamma = gamma_param(*value);
    if (!gamma)
      return std::unexpected(gamma.error());
    settings.blend_text_gamma = *gamma;
  }
  return {};
}

EngineResult<ColorSettings> requested_settings(const Engine &engine, const json &params) {
  bool reset = false;
  if (const json *value = find_param(params, "reset")) {
    auto flag = bool_param(*value, "reset");
    if (!flag)
      return std::unexpected(flag.error());
    reset = *flag;
  }
  // reset has to be known before anything else is applied, since it chooses the base. With reset
  // true and bpc false the result is the defaults with bpc off; without reset, members not given
  // keep their current values.
  ColorSettings settings = reset ? ColorSettings{} : engine.color_settings;
  if (auto named = apply_names(params, settings); !named)
    return std::unexpected(named.error());
  if (auto switched = apply_switches(params, settings); !switched)
    return std::unexpected(switched.error());
  // Runs on the finished value, so it sees the given and the kept members together.
  if (auto valid = prefs::validate_color_settings(settings); !valid)
    return std::unexpected(refuse(valid.error()));
  return settings;
}

} // namespace

EngineResult<json> edit_color_settings(Engine &engine, const json &params_in) {
  // Parameters that are not an object count as empty: the current settings are installed again and
  // the revision still goes up.
  const json params = params_in.is_object() ? params_in : json::object();
  auto settings = requested_settings(engine, params);
  if (!settings)
    return std::unexpected(settings.error());
  engine.color_settings = std::move(*settings);
  ++engine.preferences_revision;
  prefs::apply_changed_preferences(engine);
  // Read from the engine, since the local settings were moved from above.
  json reply = prefs::color_settings_json(engine.color_settings);
  reply["monitorStatus"] = monitor_status_json(engine);
  return reply;
}

} // namespace engine::edit_cmds
