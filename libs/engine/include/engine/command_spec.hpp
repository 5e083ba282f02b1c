#pragma once
// One command of the engine: its catalogue entry, and the table the engine looks commands up in.
//
// A check reads the engine and answers success or a reason text ("no document open"); it never
// changes anything. A handler takes the writable engine and the prepared JSON parameters and
// answers a JSON result or an EngineError. An entry without a handler belongs to a family that
// is not built yet: running it answers Unavailable naming the command, never a pretend success.
//
// Entries are immutable once built; a table is read by any thread without locks.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Engine;

using CheckResult = std::expected<void, std::string>;
using CommandCheck = std::function<CheckResult(const Engine &)>;
using CommandHandler =
    std::function<EngineResult<nlohmann::json>(Engine &, const nlohmann::json &params)>;

struct CommandSpec {
  std::string id;
  std::string title;
  std::vector<std::string> menu_path; // menu bar down; empty when the command is in no menu
  std::string signature;
  CommandCheck check; // empty: always available
  CommandHandler run; // empty: the family is not built yet
  std::optional<std::string> shortcut;
  bool changes_document = true;
};

// A lookup table of entries: the process-wide catalogue, or a private set (tests, tools).
class CommandTable {
public:
  virtual ~CommandTable() = default;
  // The entry whose id equals `id` byte for byte, or null. Constant time, allocates nothing.
  virtual const CommandSpec *find(std::string_view id) const noexcept = 0;
  // Every entry in table order.
  virtual std::span<const CommandSpec> all() const noexcept = 0;
};

// A table over the given entries in their order; of repeated ids the first is found.
std::shared_ptr<const CommandTable> make_command_table(std::vector<CommandSpec> entries);

} // namespace engine
