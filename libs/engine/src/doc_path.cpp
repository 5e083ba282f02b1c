#include "engine/doc_path.hpp"

namespace engine {
namespace {
thread_local std::optional<std::string> current_path;
}

DocPathScope doc_path_scope_enter(std::optional<std::string_view> path) {
  DocPathScope scope(std::exchange(current_path, std::nullopt));
  if (path && !path->empty())
    current_path.emplace(*path);
  return scope;
}

DocPathScope::~DocPathScope() {
  if (active_)
    current_path = std::move(previous_);
}

std::optional<std::string> current_doc_path() { return current_path; }

} // namespace engine
