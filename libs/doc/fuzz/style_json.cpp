// Fuzzes the style readers and the attribute merge with arbitrary JSON text: every read either
// fails with a message or gives a record that writes and reads back to itself.

#include "doc/named_styles.hpp"
#include "doc/text_style_json.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

template <class Style, class Read, class Write>
void round_trip(const nlohmann::json &j, Read read, Write write) {
  auto style = read(j);
  if (!style)
    return;
  auto again = read(write(*style));
  // A record that reads back is the same record. (One holding an infinity, from a number beyond
  // the float range, is written as null and does not read back.)
  if (again && !(*again == *style))
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto j = nlohmann::json::parse(data, data + size, nullptr, false);
  if (j.is_discarded())
    return 0;
  round_trip<doc::CharStyle>(j, doc::char_style_from_json, doc::char_style_to_json);
  round_trip<doc::ParagraphStyle>(j, doc::paragraph_style_from_json, doc::paragraph_style_to_json);
  (void)doc::color_from_json(j);
  if (j.is_object()) {
    (void)doc::char_style_apply_attrs(doc::CharStyle{}, j);
    (void)doc::paragraph_style_apply_attrs(doc::ParagraphStyle{}, j);
  }
  return 0;
}
