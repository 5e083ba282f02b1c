#pragma once
// The current document path of the running thread: relative file paths in a command's
// parameters resolve against it. Set for the length of a command by a scope object; scopes nest
// strictly (each end restores exactly what its beginning replaced). A new thread starts empty.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

class [[nodiscard]] DocPathScope {
public:
  explicit DocPathScope(std::optional<std::string> previous) : previous_(std::move(previous)) {}
  DocPathScope(DocPathScope &&other) noexcept
      : previous_(std::move(other.previous_)), active_(std::exchange(other.active_, false)) {}
  DocPathScope &operator=(DocPathScope &&) = delete;
  DocPathScope(const DocPathScope &) = delete;
  DocPathScope &operator=(const DocPathScope &) = delete;
  ~DocPathScope();

private:
  std::optional<std::string> previous_;
  bool active_ = true;
};

// An absent and an empty path both count as no path.
DocPathScope doc_path_scope_enter(std::optional<std::string_view> path);
std::optional<std::string> current_doc_path();

} // namespace engine
