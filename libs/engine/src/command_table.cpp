#include "engine/command_spec.hpp"

#include <string>
#include <unordered_map>
#include <utility>

namespace engine {
namespace {

struct ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

class VectorTable final : public CommandTable {
public:
  explicit VectorTable(std::vector<CommandSpec> entries) : entries_(std::move(entries)) {
    index_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
      index_.try_emplace(entries_[i].id, i); // the first of a repeated id keeps it
  }

  const CommandSpec *find(std::string_view id) const noexcept override {
    const auto it = index_.find(id);
    return it == index_.end() || it->second >= entries_.size() ? nullptr : &entries_[it->second];
  }
  std::span<const CommandSpec> all() const noexcept override { return entries_; }

private:
  std::vector<CommandSpec> entries_;
  std::unordered_map<std::string, std::size_t, ViewHash, std::equal_to<>> index_;
};

} // namespace

std::shared_ptr<const CommandTable> make_command_table(std::vector<CommandSpec> entries) {
  return std::make_shared<const VectorTable>(std::move(entries));
}

} // namespace engine
