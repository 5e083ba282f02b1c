#include "engine/command_list.hpp"

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"

#include "catalogue_facts.hpp"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

bool has_active_document(const Engine &engine) {
  return engine.active_document && *engine.active_document < engine.documents.size();
}

bool names_missing_document(std::string_view reason) {
  return reason.starts_with("no document") || reason.starts_with("no active document") ||
         reason.starts_with("no open document");
}

} // namespace

nlohmann::json command_entry_json(const Engine &engine, const CommandSpec &spec,
                                  const CheckResult &availability) {
  nlohmann::json value = nlohmann::json::object();
  value["disabledReason"] = availability ? nlohmann::json() : nlohmann::json(availability.error());
  value["enabled"] = availability.has_value();
  value["id"] = spec.id;
  if (const std::string_view keywords = command_facts(spec.id).keywords; !keywords.empty())
    value["keywords"] = keywords;
  value["label"] = spec.title;
  value["menu"] = spec.menu_path;
  value["needsDocument"] =
      !has_active_document(engine) && !availability && names_missing_document(availability.error());
  value["params"] = spec.signature;
  value["shortcut"] = spec.shortcut ? nlohmann::json(*spec.shortcut) : nlohmann::json();
  return value;
}

nlohmann::json command_list_value(const Engine &engine, std::span<const CommandSpec> commands) {
  nlohmann::json list = nlohmann::json::array();
  for (const CommandSpec &spec : commands) {
    const CheckResult availability = spec.check ? spec.check(engine) : CheckResult{};
    list.push_back(command_entry_json(engine, spec, availability));
  }
  return list;
}

EngineResult<nlohmann::json> run_command_list(Engine &engine, const nlohmann::json &) {
  return command_list_value(engine, all_commands());
}

} // namespace engine
