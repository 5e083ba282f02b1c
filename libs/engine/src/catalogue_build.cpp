#include "engine/catalogue.hpp"

#include "engine/engine.hpp"

#include "catalogue_facts.hpp"
#include "catalogue_families.hpp"
#include "catalogue_pieces.hpp"

#include "base/contract.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {
namespace {

std::vector<std::string> split_menu(std::string_view menu) {
  std::vector<std::string> names;
  while (!menu.empty()) {
    const std::size_t cut = std::min(menu.find('>'), menu.size());
    names.emplace_back(menu.substr(0, cut));
    menu.remove_prefix(std::min(cut + 1, menu.size()));
  }
  return names;
}

std::string signature_text(const Signature &signature) {
  if (signature.pieces.empty())
    return std::string(signature.text);
  std::string text;
  for (std::string_view piece : signature.pieces)
    text += piece;
  return text;
}

CatalogueEntry from_row(const CommandRow &row) {
  base::expects(!row.signature.text.empty() || !row.signature.pieces.empty(),
                "a catalogue row has no signature");
  CatalogueEntry entry{row.position, {}, {row.flags, row.params, row.keywords}};
  CommandSpec &spec = entry.spec;
  spec.id = row.id;
  spec.title = row.title;
  spec.menu_path = split_menu(row.menu);
  spec.signature = signature_text(row.signature);
  if (row.check)
    spec.check = row.check;
  if (row.handler)
    spec.run = row.handler;
  if (!row.shortcut.empty())
    spec.shortcut = std::string(row.shortcut);
  spec.changes_document = (row.flags & flag::changes_document) != 0;
  return entry;
}

// Every family's rows and the generated entries, ordered by position; positions are 1..N.
std::vector<CatalogueEntry> ordered_entries() {
  std::vector<CatalogueEntry> entries;
  entries.reserve(1024);
  for (const CommandFamily &family : command_families())
    for (const RowsFn rows : family.groups)
      if (rows)
        for (const CommandRow &row : rows())
          entries.push_back(from_row(row));
  append_generated_entries(entries);
  std::sort(entries.begin(), entries.end(), [](const CatalogueEntry &a, const CatalogueEntry &b) {
    return a.position < b.position;
  });
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].position != i + 1)
      base::contract_failure(fmt::format("catalogue position {} is taken by `{}` (expected {})",
                                         entries[i].position, entries[i].spec.id, i + 1));
  return entries;
}

struct Catalogue {
  std::shared_ptr<const CommandTable> table;
  std::vector<CommandFacts> facts; // by catalogue position
};

Catalogue make_catalogue() {
  std::vector<CatalogueEntry> entries = ordered_entries();
  std::vector<CommandSpec> specs;
  Catalogue catalogue;
  specs.reserve(entries.size());
  catalogue.facts.reserve(entries.size());
  for (CatalogueEntry &entry : entries) {
    specs.push_back(std::move(entry.spec));
    catalogue.facts.push_back(entry.facts);
  }
  catalogue.table = make_command_table(std::move(specs));
  return catalogue;
}

const Catalogue &process_catalogue() {
  static const Catalogue catalogue = make_catalogue();
  return catalogue;
}

const CommandFacts *catalogue_facts(std::string_view id) noexcept {
  const Catalogue &catalogue = process_catalogue();
  const CommandSpec *spec = catalogue.table->find(id);
  if (!spec)
    return nullptr;
  return &catalogue.facts[static_cast<std::size_t>(spec - catalogue.table->all().data())];
}

} // namespace

CommandSpec path_edit_entry(std::string_view id, std::string_view title, std::string_view own_piece,
                            CommandHandler run) {
  CommandSpec spec;
  spec.id = id;
  spec.title = title;
  spec.signature = fmt::format("{{{},{}}} → {{name,path}}", pieces::path_edit_shared, own_piece);
  spec.check = check_document_open;
  spec.run = std::move(run);
  return spec;
}

std::vector<CommandSpec> build_catalogue() {
  std::vector<CommandSpec> specs;
  for (CatalogueEntry &entry : ordered_entries())
    specs.push_back(std::move(entry.spec));
  return specs;
}

std::shared_ptr<const CommandTable> command_catalogue() { return process_catalogue().table; }

const CommandSpec *find_command(std::string_view id) noexcept {
  static const CommandTable &table = *command_catalogue();
  return table.find(id);
}

std::span<const CommandSpec> all_commands() noexcept { return command_catalogue()->all(); }

const CommandFacts &command_facts(std::string_view id) noexcept {
  static constexpr CommandFacts none{};
  const CommandFacts *facts = catalogue_facts(id);
  return facts ? *facts : none;
}

bool command_has(std::string_view id, CommandFlags flags) noexcept {
  const CommandFacts *facts = catalogue_facts(id);
  const CommandFlags own = facts ? facts->flags : window_command_flags(id);
  return ((own | prefix_flags(id)) & flags) == flags;
}

bool is_recordable_command(std::string_view id, bool changes_document) noexcept {
  if (command_has(id, flag::always_recorded))
    return true;
  if (command_has(id, flag::never_recorded))
    return false;
  return changes_document;
}

} // namespace engine
