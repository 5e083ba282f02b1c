/*
 * Turns tab-separated translation text into a Catalogue and looks up its plain entries. Each line
 * is split into context, source and translation, then its escapes are decoded, and the context
 * decides which of four maps receives it. Lines that do not fit are skipped without an error, and
 * a later duplicate replaces an earlier one.
 */
#include "editor_ui/catalogue.hpp"

namespace ui {
namespace {

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> columns;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // Empty columns are kept, so a line starting with a tab has an empty context. On the last
    // column the length is huge and substr cuts it to the rest.
    columns.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos)
      return columns;
    start = tab + 1;
  }
}

// Works on decoded text, and no escape protects a bar, so each one separates two forms. Text
// without a bar gives a single form.
std::vector<std::string> split_forms(const std::string &translation) {
  std::vector<std::string> forms;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = translation.find('|', start);
    forms.push_back(translation.substr(start, bar - start));
    if (bar == std::string::npos)
      return forms;
    start = bar + 1;
  }
}

void store_entry(Catalogue &catalogue, const std::string &context, std::string source,
                 std::string translation) {
  if (context.empty())
    catalogue.plain.insert_or_assign(std::move(source), std::move(translation));
  else if (context == "@id")
    catalogue.by_id.insert_or_assign(std::move(source), std::move(translation));
  else if (context == "@plural")
    catalogue.plural_forms.insert_or_assign(std::move(source), split_forms(translation));
  else
    catalogue.by_context.insert_or_assign(context + kContextSeparator + source,
                                          std::move(translation));
}

} // namespace

// Scans once from left to right, so an escaped backslash followed by n stays a backslash and an n.
// Unknown escapes and a lone backslash at the end are kept as written.
std::string decode_catalogue_escapes(std::string_view column) {
  std::string out;
  out.reserve(column.size());
  for (std::size_t i = 0; i < column.size(); ++i) {
    if (column[i] != '\\' || i + 1 == column.size()) {
      out += column[i];
      continue;
    }
    const char next = column[i + 1];
    if (next == 'n')
      out += '\n';
    else if (next == 't')
      out += '\t';
    else if (next == '\\')
      out += '\\';
    else {
      out += '\\';
      out += next;
    }
    ++i;
  }
  return out;
}

Catalogue parse_catalogue_text(std::string_view text) {
  Catalogue catalogue;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // The blank test comes first so that front() never meets an empty line. A '#' marks a comment
    // only as the very first character.
    if (!is_blank(line) && line.front() != '#') {
      // Splitting precedes decoding, so an escaped tab ends up inside a column instead of starting
      // a new one.
      const auto columns = split_tabs(line);
      if (columns.size() == 3 && !columns[1].empty() && !columns[2].empty())
        store_entry(catalogue, decode_catalogue_escapes(columns[0]),
                    decode_catalogue_escapes(columns[1]), decode_catalogue_escapes(columns[2]));
    }
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return catalogue;
}

// The view points into the catalogue's own string, so it is valid only as long as that entry
// remains.
std::optional<std::string_view> catalogue_lookup(const Catalogue &catalogue,
                                                 std::string_view text) noexcept {
  const auto hit = catalogue.plain.find(text);
  if (hit == catalogue.plain.end())
    return std::nullopt;
  return std::string_view(hit->second);
}

} // namespace ui
