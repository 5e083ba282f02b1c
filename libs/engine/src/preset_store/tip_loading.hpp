#pragma once
// The tip stage of loading the preset store: which tips the loaded group files' presets can use,
// each as a stored tile reference {key, width, height, preview} with a preview of at most 96
// pixels a side. A usable stored preview costs one small read; a tip without one is read in
// full, eight at a time, decoded on the worker pool, and only its preview kept.

#include "engine/preset_store.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

struct AcceptedGroup {
  std::string file;       // the group file's store name
  std::uint64_t size = 0; // its listed size
  nlohmann::json record;  // the group file record as read
};

struct LoadedTips {
  std::map<std::string, nlohmann::json> table;        // content name to stored tile reference
  std::set<std::string> loaded_in_full;               // tips read from their full tip file
  std::map<std::string, nlohmann::json> descriptions; // content name to the first TipInfo
};

// `listed`: the tip files of the store listing, by content name. Warnings are appended.
LoadedTips load_store_tips(const StoreBackend &backend, const std::vector<AcceptedGroup> &groups,
                           const std::map<std::string, std::uint64_t> &listed,
                           std::vector<std::string> &warnings);

// "tips/{name}.vmtip".
std::string tip_file_name(const std::string &content_name);

} // namespace engine
