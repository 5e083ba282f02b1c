#pragma once
// The handlers the catalogue can attach today, by command id; none for a family not built yet.

#include "engine/command_spec.hpp"

#include <string_view>

namespace engine {

CommandHandler catalogue_handler(std::string_view id);

} // namespace engine
