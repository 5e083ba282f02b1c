#pragma once
// The names of the preset store's group files: a slug of the group's name (its first 48
// characters with everything but ASCII letters, digits, space, '-' and '_' turned into '_',
// trimmed; "Ungrouped" when nothing is left), '-', the first 8 hex digits of the BLAKE3 hash of
// the whole name, and ".vmbrushes". The hash keeps apart names that give the same slug.

#include <string>
#include <string_view>

namespace engine {

std::string group_file_name(std::string_view group);

} // namespace engine
