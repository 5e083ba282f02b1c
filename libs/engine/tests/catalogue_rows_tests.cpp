// The catalogue's rows as declared: positions, families, the ids the engine's own code names,
// the flags that replace id lists, and the parameter keys every signature names.

#include "catalogue_facts.hpp"
#include "catalogue_families.hpp"
#include "catalogue_ids.hpp"
#include "image_cmds/adjustment_kinds.hpp"

#include "engine/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using engine::all_commands;
using engine::CommandSpec;
using engine::find_command;
namespace flag = engine::flag;

std::vector<engine::CommandRow> declared_rows() {
  std::vector<engine::CommandRow> rows;
  for (const engine::CommandFamily &family : engine::command_families())
    for (const engine::RowsFn group : family.groups)
      if (group)
        for (const engine::CommandRow &row : group())
          rows.push_back(row);
  return rows;
}

TEST(CatalogueRows, PositionsAreOneToNWithoutGapsOrRepeats) {
  std::vector<std::size_t> positions;
  for (const engine::CommandRow &row : declared_rows())
    positions.push_back(row.position);
  std::vector<engine::CatalogueEntry> generated;
  engine::append_generated_entries(generated);
  for (const engine::CatalogueEntry &entry : generated)
    positions.push_back(entry.position);
  std::sort(positions.begin(), positions.end());
  ASSERT_EQ(positions.size(), 918u);
  for (std::size_t i = 0; i < positions.size(); ++i)
    ASSERT_EQ(positions[i], i + 1);
  // The generated entries sit where their rows say: the adjustment kinds right after the head
  // table, the anchor edits after the shape and path family.
  EXPECT_EQ(generated.front().position, 52u);
  EXPECT_EQ(generated.front().spec.id, "layer.newAdjustmentLayer.brightnessContrast");
  EXPECT_EQ(generated.back().position, 274u);
  EXPECT_EQ(generated.back().spec.id, "path.deleteAnchor");
}

TEST(CatalogueRows, EachRowIsInTheFamilyOfItsFirstSegment) {
  std::set<std::string_view> names;
  for (const engine::CommandFamily &family : engine::command_families()) {
    EXPECT_TRUE(names.insert(family.name).second) << "family listed twice: " << family.name;
    for (const engine::RowsFn group : family.groups) {
      if (!group)
        continue;
      for (const engine::CommandRow &row : group())
        EXPECT_EQ(row.id.substr(0, row.id.find('.')), family.name) << row.id;
    }
  }
  EXPECT_EQ(names.size(), 36u);
}

TEST(CatalogueRows, IdsAreUniqueAndWellFormed) {
  const std::regex id_form("[a-z][a-zA-Z0-9]*(\\.[a-zA-Z0-9]+){1,3}");
  std::set<std::string> ids;
  for (const CommandSpec &spec : all_commands()) {
    EXPECT_TRUE(ids.insert(spec.id).second) << "repeated id " << spec.id;
    EXPECT_TRUE(std::regex_match(spec.id, id_form)) << spec.id;
  }
}

TEST(CatalogueRows, EveryIdTheEngineNamesExists) {
  for (std::string_view id : engine::command_ids::all)
    EXPECT_NE(find_command(id), nullptr) << id;
  // The window's own commands are named by the rules but are never catalogue entries.
  for (const engine::WindowCommand &command : engine::window_commands()) {
    EXPECT_EQ(find_command(command.id), nullptr) << command.id;
    EXPECT_NE(command.flags, 0) << command.id;
  }
}

struct FlagCase {
  const char *id;
  engine::CommandFlags flags;
  bool has;
};
void PrintTo(const FlagCase &c, std::ostream *os) { *os << c.id << " " << c.flags; }

class CatalogueFlag : public testing::TestWithParam<FlagCase> {};

TEST_P(CatalogueFlag, FromTheRowTheWindowListOrThePrefix) {
  EXPECT_EQ(engine::command_has(GetParam().id, GetParam().flags), GetParam().has);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, CatalogueFlag,
    testing::Values(
        // From rows.
        FlagCase{"actions.play", flag::always_recorded, true},
        FlagCase{"edit.transform.again", flag::never_recorded, true},
        FlagCase{"file.close", flag::busy_exempt | flag::closes_document, true},
        FlagCase{"file.closeOthers", flag::busy_exempt, false},
        FlagCase{"edit.fillHistory", flag::mask_target | flag::edits_target, true},
        FlagCase{"image.adjustments.levels", flag::mask_target, true},
        FlagCase{"image.adjustments.desaturate", flag::mask_target, false},
        FlagCase{"layer.translate", flag::pixel_edit, true},
        FlagCase{"paint.patch", flag::edits_target, false},
        FlagCase{"layer.showLayers", flag::declared_keys_only | flag::any_layer_param, true},
        FlagCase{"layer.renameLayer", flag::declared_keys_only, false},
        // From the window's list.
        FlagCase{"view.zoomIn", flag::always_recorded | flag::busy_exempt, true},
        FlagCase{"file.save", flag::busy_exempt, false},
        FlagCase{"edit.preferences", flag::busy_exempt, true},
        // From prefixes, for catalogue ids and others alike.
        FlagCase{"filter.blur.gaussianBlur", flag::repeatable_filter | flag::layer_edit, true},
        FlagCase{"filter.anything", flag::mask_target | flag::edits_target, true},
        FlagCase{"image.adjustments.desaturate", flag::edits_target | flag::layer_edit, true},
        FlagCase{"paint.anything", flag::layer_edit, true},
        FlagCase{"actions.list", flag::never_recorded, true},
        FlagCase{"brush.presets.load", flag::busy_exempt, true},
        FlagCase{"gradient.presetsX", flag::busy_exempt, false},
        FlagCase{"viewer.x", flag::busy_exempt, false},
        FlagCase{"test.noop", flag::changes_document, false}));

TEST(CatalogueRows, FiltersWithParameterRulesAreFilters) {
  std::size_t with_rules = 0;
  for (const CommandSpec &spec : all_commands())
    if (engine::command_facts(spec.id).params) {
      ++with_rules;
      EXPECT_TRUE(spec.id.starts_with("filter.")) << spec.id;
    }
  EXPECT_EQ(with_rules, 47u);
  EXPECT_EQ(engine::command_facts("select.rect").keywords.substr(0, 19), "Rectangular Marquee");
  EXPECT_EQ(engine::command_facts("not.a.command").flags, 0);
}

TEST(CatalogueRows, AdjustmentKindNamesFollowTheStoredKinds) {
  // The stored kind is the document's alternative index, not the catalogue order.
  EXPECT_EQ(engine::stored_adjustment_kind_name(0), "brightnessContrast");
  EXPECT_EQ(engine::stored_adjustment_kind_name(10), "colorLookup");
  EXPECT_EQ(engine::stored_adjustment_kind_name(15), "selectiveColor");
  EXPECT_EQ(engine::stored_adjustment_kind_name(16), "");
  EXPECT_TRUE(engine::is_adjustment_kind("gradientMap"));
  EXPECT_FALSE(engine::is_adjustment_kind("desaturate"));
  EXPECT_EQ(engine::adjustment_kind_of("layer.newAdjustmentLayer.curves"), "curves");
  EXPECT_EQ(engine::adjustment_kind_of("image.adjustments.desaturate"), "desaturate");
  EXPECT_EQ(engine::adjustment_kind_of("image.autoTone"), "");
}

// The depth-zero fields of a signature's first brace group (braces, brackets, parentheses and
// quoted text nest).
std::vector<std::string> first_group_fields(std::string_view signature) {
  std::vector<std::string> fields;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (const char c : signature) {
    if (quoted) {
      quoted = c != '"';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '{' || c == '[' || c == '(') {
      if (++depth == 1)
        continue;
    } else if (c == '}' || c == ']' || c == ')') {
      if (--depth == 0)
        break;
    } else if (c == ',' && depth == 1) {
      fields.push_back(std::exchange(current, {}));
      continue;
    }
    if (depth >= 1)
      current += c;
  }
  if (!current.empty() || !fields.empty())
    fields.push_back(current);
  return fields;
}

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The rows that write bare keys ("{fps?, duration?}") instead of quoted ones.
bool writes_bare_keys(std::string_view id) {
  return id.starts_with("timeline.") || id.starts_with("image.variables.") ||
         id == "image.applyDataSet" || id == "file.import.variableDataSets" ||
         id == "file.export.dataSetsAsFiles" || id == "image.trap" ||
         id == "edit.presets.migratePresets";
}

TEST(CatalogueRows, SignaturesNameTheirParameterKeys) {
  // A quoted lower-camel-case key (or several joined by "|"), "?" after it when it may be left
  // out, then its description; "…" or a sentence standing for further keys.
  const std::regex quoted_key(
      R"re("[a-z][a-zA-Z0-9]*(\|[a-z][a-zA-Z0-9]*)*(\|…)?"\??([:;| (].*)?)re");
  const std::regex further_keys("(…|\\.\\.\\.).*|[a-z][a-zA-Z.']* [^:]*(:.*)?");
  const std::regex bare_key("[a-z][a-zA-Z0-9]*(\\?|:|\\|).*|[a-z][a-zA-Z0-9]*");
  for (const CommandSpec &spec : all_commands()) {
    EXPECT_TRUE(spec.signature.starts_with("{")) << spec.id;
    if (spec.signature.starts_with("{…}") || spec.id == "file.openExrParts")
      continue; // not built yet; EXR part keys are patterns ("part/<name>")
    for (const std::string &raw : first_group_fields(spec.signature)) {
      const std::string field = trimmed(raw);
      const bool named = std::regex_match(field, quoted_key) ||
                         std::regex_match(field, further_keys) ||
                         (writes_bare_keys(spec.id) && std::regex_match(field, bare_key));
      EXPECT_TRUE(named) << spec.id << ": " << field;
    }
  }
}

TEST(CatalogueRows, HistorySignaturesNameTheKeysTheHandlersRead) {
  const std::pair<const char *, std::vector<std::string>> cases[] = {
      {"edit.toggleLastState", {}},
      {"history.deleteState", {"state"}},
      {"history.newDocument", {"state", "name"}},
      {"history.newSnapshot", {"name", "from"}},
      {"history.selectSnapshot", {"snapshot"}},
      {"history.renameSnapshot", {"snapshot", "name"}},
      {"history.deleteSnapshot", {"snapshot"}},
      {"history.selectState", {"state"}},
  };
  for (const auto &[id, keys] : cases) {
    const CommandSpec *spec = find_command(id);
    ASSERT_NE(spec, nullptr) << id;
    std::vector<std::string> named;
    for (const std::string &field : first_group_fields(spec->signature))
      named.push_back(field.substr(1, field.find('"', 1) - 1));
    EXPECT_EQ(named, keys) << id << ": " << spec->signature;
  }
}

} // namespace
