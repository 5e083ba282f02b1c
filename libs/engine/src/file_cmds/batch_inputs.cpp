#include "file_cmds/batch_inputs.hpp"

#include "file_cmds/automate_commands.hpp"

#include "codecs/image_format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace engine::file_cmds {
namespace {

constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxImages = 100000;

EngineError listing_error(const std::string &folder, const std::error_code &error) {
  return EngineError::message(fmt::format("{}: {}", folder, error.message()));
}

EngineResult<std::vector<std::string>> subfolder_names(const std::string &folder) {
  std::error_code error;
  std::vector<std::string> names;
  std::filesystem::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (std::filesystem::is_directory(it->path(), kind))
      names.push_back(it->path().filename().string());
  }
  if (error)
    return std::unexpected(listing_error(folder, error));
  std::sort(names.begin(), names.end());
  return names;
}

struct FolderWalk {
  bool include_subfolders = false;
  std::set<std::string> visited;
  std::vector<BatchInput> &out;

  EngineResult<void> walk(const std::string &folder, const std::string &subfolder, int depth) {
    if (!visited.insert(comparable_path(folder)).second)
      return {}; // a link back into a folder already taken
    auto images = list_folder_files(folder);
    if (!images)
      return std::unexpected(std::move(images.error()));
    for (std::string &image : *images) {
      if (out.size() >= kMaxImages)
        return std::unexpected(EngineError::invalid_params(
            "file.automate.batch", fmt::format("the inputs hold more than {} images", kMaxImages)));
      out.push_back({std::move(image), subfolder});
    }
    if (!include_subfolders || depth >= kMaxDepth)
      return {};
    auto names = subfolder_names(folder);
    if (!names)
      return std::unexpected(std::move(names.error()));
    for (const std::string &name : *names)
      if (auto walked = walk(join_path(folder, name), join_path(subfolder, name), depth + 1);
          !walked)
        return walked;
    return {};
  }
};

} // namespace

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty())
    return std::string(name);
  if (folder.ends_with('/') || folder.ends_with('\\'))
    return fmt::format("{}{}", folder, name);
  return fmt::format("{}/{}", folder, name);
}

std::string comparable_path(const std::string &path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::absolute(path, error).lexically_normal().string()
               : canonical.string();
}

EngineResult<std::vector<std::string>> list_folder_files(const std::string &folder) {
  std::error_code error;
  std::vector<std::string> files;
  std::filesystem::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (!std::filesystem::is_regular_file(it->path(), kind))
      continue;
    const std::string name = it->path().filename().string();
    if (codecs::format_from_path(name) != codecs::kUnknownFormat)
      files.push_back(join_path(folder, name));
  }
  if (error)
    return std::unexpected(listing_error(folder, error));
  std::sort(files.begin(), files.end());
  return files;
}

EngineResult<std::vector<BatchInput>> gather_batch_inputs(const std::vector<std::string> &given,
                                                          bool include_subfolders) {
  std::vector<BatchInput> inputs;
  FolderWalk walk{include_subfolders, {}, inputs};
  for (const std::string &path : given) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      inputs.push_back({path, {}}); // opening it reports what is wrong with it
      continue;
    }
    if (auto walked = walk.walk(path, {}, 0); !walked)
      return std::unexpected(std::move(walked.error()));
  }
  return inputs;
}

} // namespace engine::file_cmds
