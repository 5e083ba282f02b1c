#pragma once
// The images a Batch run works on: files as given, and the openable images of folders (sorted;
// with subfolders, down to 32 levels below each folder and 100000 images in all, every folder
// visited once even where links lead back into the tree). An image found in a subfolder keeps
// that subfolder, so that its result lands in the same subfolder of the output.

#include "engine/engine_error.hpp"

#include <string>
#include <vector>

namespace engine::file_cmds {

struct BatchInput {
  std::string path;
  std::string subfolder; // below the folder input that held it; empty for files given directly
};

// `given`: files and folders in order; "{folder}: {reason}" when a folder cannot be listed.
[[nodiscard]] EngineResult<std::vector<BatchInput>>
gather_batch_inputs(const std::vector<std::string> &given, bool include_subfolders);

// `folder` and `name` joined by '/', unless the folder is empty or already ends in a separator.
std::string join_path(std::string_view folder, std::string_view name);

// The path made absolute and normal, links resolved where they exist, so that two spellings of
// one file compare equal.
std::string comparable_path(const std::string &path);

} // namespace engine::file_cmds
