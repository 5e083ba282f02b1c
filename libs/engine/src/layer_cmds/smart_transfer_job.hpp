#pragma once
// Running a smart-filter transfer: at once without a job scope, else as a background job whose
// finishing step (finish_smart_filter_transfer_job) commits the changed document.

#include "layer_cmds/smart_filter_transfer.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace engine {

// {"from", "to"} when it committed at once, {"job": id} when it started a job.
[[nodiscard]] EngineResult<nlohmann::json>
start_smart_filter_transfer(Engine &engine, std::string step_name, SmartFilterTransfer transfer);

} // namespace engine
