#pragma once
// The data-set export's file names are the engine's (engine/data_set_naming.hpp); the scoped
// export plans with the same rules.

#include "engine/data_set_naming.hpp"

namespace automation {

using engine::collision_key;
using engine::data_set_file_name;
using engine::document_stem;
using engine::sanitize_data_set_name;

} // namespace automation
