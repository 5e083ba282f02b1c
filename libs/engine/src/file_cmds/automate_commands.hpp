#pragma once
// The handlers of Batch and Run Droplet.
//
// "file.automate.batch" plays a step list on every input image, each opened on a private engine
// (the engine's own documents are never touched), and saves the document the steps leave active
// into the output folder under the input's name; one input's failure goes to "errors" and the
// run goes on. "file.automate.runDroplet" reads a droplet file (its action and output options)
// and runs it through Batch on files and folders.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace engine::file_cmds {

EngineResult<nlohmann::json> batch_cmd(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> run_droplet_cmd(Engine &engine, const nlohmann::json &params);

// The folder's openable images (regular files, links followed, whose name names a format the
// codecs know), sorted, not recursive; "{folder}: {reason}" when it cannot be listed.
[[nodiscard]] EngineResult<std::vector<std::string>> list_folder_files(const std::string &folder);

// "droplet-output" inside the folder of the first input ("droplet-output" alone without one).
std::string droplet_output_folder(const std::vector<std::string> &inputs);

} // namespace engine::file_cmds
