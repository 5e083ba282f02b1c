#pragma once
// The scratch disks a preferences file without a list of its own stands for.

#include <nlohmann/json_fwd.hpp>

namespace engine {

// A new list of one entry: the system's temporary folder, "(system temp)", in use. Each entry
// is a scratch-disk record ({"enabled", "path"}).
nlohmann::json default_scratch_disks();

} // namespace engine
