#pragma once
// The text of the store's `index.json`: pretty-printed, two spaces per level, one array element
// per line, an empty array as "[]", no line break after the closing brace.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace engine {

// The index's lists, in the order they are written after "version".
inline constexpr const char *kIndexLists[] = {"groups", "hiddenBuiltins", "order"};

// `index`: {version, groups, hiddenBuiltins, order}, the lists of strings.
std::string index_file_text(const nlohmann::json &index);

} // namespace engine
