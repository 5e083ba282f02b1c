/*
 * Checks a filter's JSON parameters against its constant rules and reports the first failure as
 * InvalidParams. validate_filter_params looks up the rules by command id and picks the strict or
 * the choices-only check; both judge single values through accepts. The strict check also words
 * its refusals through description, so those two functions must cover the same kinds. Parameters
 * are only read, and no defaults are filled in.
 */
#include "engine/filter_params.hpp"

#include "catalogue_facts.hpp"
#include "filter_cmds/param_rules.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace engine {
namespace {

using namespace param_rules;

// JSON built in code from a signed int is stored as signed, so a value such as 5 may arrive either
// way; both pass, while -1 and 5.0 do not.
bool is_unsigned_integer(const nlohmann::json &value) {
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// Compares one name at a time: for "zoom" in "spin|zoom", "spin" fails, five characters are
// dropped, and "zoom" matches.
bool is_alternative(std::string_view alternatives, std::string_view text) {
  while (true) {
    const std::size_t bar = alternatives.find('|');
    if (alternatives.substr(0, bar) == text)
      return true;
    // Must come before the removal: npos + 1 wraps to 0, so nothing would be removed and the loop
    // would never end.
    if (bar == std::string_view::npos)
      return false;
    alternatives.remove_prefix(bar + 1);
  }
}

bool accepts(const ParamSpec &spec, const nlohmann::json &value) {
  switch (spec.kind) {
  case ParamSpec::Kind::Number:
    // Integers count as numbers too, and a NaN fails both comparisons.
    return value.is_number() && value.get<double>() >= spec.min && value.get<double>() <= spec.max;
  case ParamSpec::Kind::UnsignedUpTo:
    return is_unsigned_integer(value) && value.get<std::uint64_t>() <= spec.max_unsigned;
  case ParamSpec::Kind::Choice:
    return value.is_string() &&
           is_alternative(spec.alternatives, value.get_ref<const std::string &>());
  case ParamSpec::Kind::Bool:
    return value.is_boolean();
  }
  return false;
}

std::string description(const ParamSpec &spec) {
  switch (spec.kind) {
  case ParamSpec::Kind::Number:
    // Exact comparison works because finite_number() stores these very constants; otherwise the
    // message would print two enormous limits.
    if (spec.min == std::numeric_limits<double>::lowest() &&
        spec.max == std::numeric_limits<double>::max())
      return "a finite number";
    return fmt::format("a number in {}..{}", spec.min, spec.max);
  case ParamSpec::Kind::UnsignedUpTo:
    return fmt::format("an integer in 0..{}", spec.max_unsigned);
  case ParamSpec::Kind::Choice:
    return fmt::format("one of {}", spec.alternatives);
  case ParamSpec::Kind::Bool:
    return "a boolean";
  }
  return {};
}

bool is_target(const nlohmann::json &value) {
  if (value.is_string()) {
    const auto &text = value.get_ref<const std::string &>();
    return text == "pixels" || text == "mask" || text == "quickMask";
  }
  // Exactly one key is allowed, so {"channel":0,"x":1} is refused.
  if (!value.is_object() || value.size() != 1)
    return false;
  const auto channel = value.find("channel");
  return channel != value.end() && is_unsigned_integer(*channel);
}

// The description of a common key's accepted value when the value is refused; none when it is
// accepted or the key is no common key.
std::optional<std::string_view> common_key_refusal(std::string_view key,
                                                   const nlohmann::json &value, bool &is_common) {
  // Set first and cleared only after every common key has failed to match, so the caller can tell
  // an accepted common key from an unknown one; both return none.
  is_common = true;
  if (key == "layer")
    return is_unsigned_integer(value) ? std::nullopt
                                      : std::optional<std::string_view>("an unsigned layer id");
  if (key == "target")
    return is_target(value)
               ? std::nullopt
               : std::optional<std::string_view>("pixels, mask, quickMask or {\"channel\":index}");
  if (key == "coalesce")
    return value.is_string() ? std::nullopt : std::optional<std::string_view>("a string");
  is_common = false;
  return std::nullopt;
}

EngineResult<void> refuse(std::string_view id, std::string message) {
  return std::unexpected(EngineError::invalid_params(std::string(id), std::move(message)));
}

EngineResult<void> check_strict(std::string_view id, const ParamRules &rule,
                                const nlohmann::json &params) {
  // Null stands for a command run without parameters and passes.
  if (params.is_null())
    return {};
  if (!params.is_object())
    return refuse(id, "params must be a JSON object");
  // The object keeps its keys in ascending byte order: the first failure in that order wins.
  for (const auto &[key, value] : params.items()) {
    // The filter's own keys are looked up first, so an own rule would take precedence over a
    // common key of the same name.
    const auto own = std::find_if(rule.keys.begin(), rule.keys.end(),
                                  [&](const KeyRule &k) { return k.key == key; });
    if (own != rule.keys.end()) {
      if (!accepts(own->spec, value))
        return refuse(id, fmt::format("`{}` must be {}", key, description(own->spec)));
      continue;
    }
    bool is_common = false;
    if (const auto refusal = common_key_refusal(key, value, is_common))
      return refuse(id, fmt::format("`{}` must be {}", key, *refusal));
    if (!is_common)
      return refuse(id, fmt::format("unknown parameter `{}`", key));
  }
  return {};
}

// Walks the rules, not the parameters, so the order of the key list decides which failure is
// reported. Anything but an object passes unchecked.
EngineResult<void> check_choices(std::string_view id, const ParamRules &rule,
                                 const nlohmann::json &params) {
  if (!params.is_object())
    return {};
  for (const KeyRule &k : rule.keys) {
    const auto it = params.find(k.key);
    if (it != params.end() && !accepts(k.spec, *it))
      return refuse(id, fmt::format("`{}` must be one of {}", k.key, k.spec.alternatives));
  }
  return {};
}

} // namespace

EngineResult<void> validate_filter_params(std::string_view id, const nlohmann::json &params) {
  // A command without rules accepts whatever it is given.
  const ParamRules *rule = command_facts(id).params;
  if (!rule)
    return {};
  if (rule->kind == RuleKind::ChoicesOnly)
    return check_choices(id, *rule, params);
  return check_strict(id, *rule, params);
}

} // namespace engine
