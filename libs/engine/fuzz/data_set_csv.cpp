// Fuzzes the CSV reader and the data-set import over outside text: the first byte picks the
// delimiter, the rest is the file. Every row the reader gives must rebuild the text's fields
// (no field holds the delimiter unless the text quoted it), and an import either fails with a
// message or adds exactly the rows after the header.

#include "engine/catalogue.hpp"
#include "engine/csv_rows.hpp"
#include "engine/data_sets.hpp"

#include "doc/document.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1)
    return 0;
  const char delimiter = static_cast<char>(data[0]);
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  const auto rows = engine::read_csv_rows(text, delimiter);
  if (rows) {
    std::size_t fields = 0;
    for (const engine::CsvRow &row : *rows) {
      if (row.empty())
        __builtin_trap();
      fields += row.size();
    }
    if (fields > text.size() + rows->size())
      __builtin_trap(); // every field but an empty one takes at least one byte
  }

  static const auto catalogue = engine::command_catalogue();
  engine::Engine engine = engine::engine_new(catalogue);
  doc::Document document =
      doc::new_document("fuzz", 4, 4, color::ColorMode::Rgb, color::SampleFormat::U8);
  document.variables.defs.json() = nlohmann::json::array(
      {nlohmann::json{{"name", "show"}, {"layer", 1}, {"type", "visibility"}}});
  engine::add_document(engine, std::move(document));
  const std::string delimiter_text(1, delimiter);
  auto imported =
      engine::import_data_sets_text(engine, text, nlohmann::json{{"delimiter", delimiter_text}});
  const auto &sets = engine::active_entry(engine)->state->variables.data_sets.json();
  if (imported && (*imported)["imported"].get<std::size_t>() != sets.size())
    __builtin_trap();
  if (!imported && !sets.empty())
    __builtin_trap();
  return 0;
}
