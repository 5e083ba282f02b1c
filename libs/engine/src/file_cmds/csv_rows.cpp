/*
 * Splits delimited text into rows of string fields, working with one cursor over a view of the
 * caller's text. The read loop asks for a row at a time, and each row picks the quoted or plain
 * field reader from the field's first character. The cursor and the count of passed line breaks
 * are shared by all the steps, so whatever moves past a line break must count it. The first
 * malformed quoted field ends the whole read with an error.
 */
#include "engine/csv_rows.hpp"

#include <fmt/format.h>

namespace engine {
namespace {

class CsvReader {
public:
  CsvReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  std::expected<std::vector<CsvRow>, std::string> read() {
    std::vector<CsvRow> rows;
    // A line break at the very end adds no row, but an empty line elsewhere gives a row with one
    // empty field.
    while (at_ < text_.size()) {
      auto row = read_row();
      if (!row)
        return std::unexpected(std::move(row.error()));
      rows.push_back(std::move(*row));
    }
    return rows;
  }

private:
  // True when a line break starts here; steps over it.
  bool take_line_break() {
    if (text_[at_] == '\n') {
      ++at_;
      ++line_;
      return true;
    }
    if (text_[at_] != '\r')
      return false;
    // CR LF is stepped over as one break, so it adds one to the line count.
    at_ += at_ + 1 < text_.size() && text_[at_ + 1] == '\n' ? 2 : 1;
    ++line_;
    return true;
  }

  std::expected<CsvRow, std::string> read_row() {
    CsvRow row;
    for (;;) {
      // Indexing is in range here: read() checks for the end before each row, and the check after
      // a delimiter covers later fields.
      auto field = text_[at_] == '"' ? read_quoted() : read_plain();
      if (!field)
        return std::unexpected(std::move(field.error()));
      row.push_back(std::move(*field));
      if (at_ >= text_.size() || take_line_break())
        return row;
      ++at_; // the delimiter
      if (at_ >= text_.size()) {
        row.emplace_back(); // a delimiter at the very end leaves one empty field after it
        return row;
      }
    }
  }

  std::expected<std::string, std::string> read_plain() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != delimiter_ && text_[at_] != '\n' &&
           text_[at_] != '\r')
      ++at_;
    return std::string(text_.substr(start, at_ - start));
  }

  std::expected<std::string, std::string> read_quoted() {
    // Kept now because breaks inside the field advance line_ before an unclosed quote is noticed.
    const std::size_t opened_on = line_ + 1;
    std::string field;
    ++at_;
    for (;;) {
      const std::size_t quote = text_.find('"', at_);
      if (quote == std::string_view::npos)
        return std::unexpected(fmt::format("line {}: a quoted field is not closed", opened_on));
      count_line_breaks(text_.substr(at_, quote - at_));
      field.append(text_.substr(at_, quote - at_));
      at_ = quote + 1;
      // A doubled quote stands for one quote: "a""b" appends a, then a quote, then b, giving a"b.
      if (at_ < text_.size() && text_[at_] == '"') {
        field.push_back('"');
        ++at_;
        continue;
      }
      break;
    }
    if (at_ < text_.size() && text_[at_] != delimiter_ && text_[at_] != '\n' && text_[at_] != '\r')
      return std::unexpected(
          fmt::format("line {}: text after the closing quote of a field", line_ + 1));
    return field;
  }

  // Line breaks inside quotes still count for the line numbers of later messages.
  void count_line_breaks(std::string_view inside) {
    for (std::size_t i = 0; i < inside.size(); ++i)
      if (inside[i] == '\n' ||
          (inside[i] == '\r' && (i + 1 >= inside.size() || inside[i + 1] != '\n')))
        ++line_;
  }

  std::string_view text_;
  char delimiter_;
  std::size_t at_ = 0;
  std::size_t line_ = 0; // line breaks passed
};

} // namespace

std::expected<std::vector<CsvRow>, std::string> read_csv_rows(std::string_view text,
                                                              char delimiter) {
  return CsvReader(text, delimiter).read();
}

} // namespace engine
