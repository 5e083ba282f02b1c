/*
 * Reads the default disks out of the `scratchDisks` section's own default value, under `disks`.
 */
#include "engine/scratch_disks.hpp"

#include "settings/preferences.hpp"
#include "settings/record_reader.hpp"

#include <nlohmann/json.hpp>

namespace engine {

nlohmann::json default_scratch_disks() {
  return settings::default_value(*settings::section_type("scratchDisks")).at("disks");
}

} // namespace engine
