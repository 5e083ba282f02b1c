#pragma once
// The handlers the catalogue can attach today, by command id; none for a family not built yet.

#include "engine/command_spec.hpp"

#include <optional>
#include <string_view>

namespace engine {

CommandHandler catalogue_handler(std::string_view id);
// The availability check a built family gives its entries, where it has one of its own.
std::optional<CommandCheck> catalogue_check(std::string_view id);

} // namespace engine
