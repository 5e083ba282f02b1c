// Fuzzes the readers of the document-wide records (global light, colour table, duotone,
// patterns, file encoding, artboard, metadata, measurement, notes, slices, variables, timeline)
// with arbitrary JSON text: a read fails with the reader's error or gives a record that passes or
// fails the number check; one that passes writes out and reads back to the same written text.

#include "doc/document_records.hpp"
#include "doc/artboard.hpp"
#include "doc/duotone.hpp"
#include "doc/measurement.hpp"
#include "doc/shape_stroke.hpp"
#include "doc/slice.hpp"
#include "doc/text_content.hpp"
#include "format/metadata_record.hpp"
#include "format/pattern_m.hpp"
#include "format/record_io.hpp"
#include "format/smart_source_m.hpp"
#include "geom/affine.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

template <class T> void document_round_trip(const nlohmann::json &j) {
  auto record = format::read_record<T>(j);
  if (!record)
    return;
  format::CheckPath path;
  if (!format::check_record(*record, path))
    return; // a number beyond a 32-bit float's range reads as infinity and is refused here
  const nlohmann::ordered_json written = format::write_record(*record);
  auto again = format::read_record<T>(nlohmann::json::parse(written.dump()));
  if (!again || format::write_record(*again) != written)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  // The first byte picks the record; the rest is the JSON text.
  const auto j = nlohmann::json::parse(data + 1, data + size, nullptr, false);
  if (j.is_discarded())
    return 0;
  switch (data[0] % 17) {
  case 0:
    document_round_trip<doc::GlobalLight>(j);
    break;
  case 1:
    document_round_trip<doc::ColorTable>(j);
    break;
  case 2:
    document_round_trip<doc::Duotone>(j);
    break;
  case 3:
    document_round_trip<format::PatternM>(j);
    break;
  case 4:
    document_round_trip<doc::FileEncoding>(j);
    break;
  case 5:
    document_round_trip<doc::Artboard>(j);
    break;
  case 6:
    document_round_trip<format::MetadataM>(j);
    break;
  case 7:
    document_round_trip<doc::Measurement>(j);
    break;
  case 8:
    document_round_trip<std::vector<doc::Note>>(j);
    break;
  case 9:
    document_round_trip<doc::Slices>(j);
    break;
  case 10:
    document_round_trip<doc::Variables>(j);
    break;
  case 11:
    document_round_trip<doc::Timeline>(j);
    break;
  case 12:
    document_round_trip<doc::TextShape>(j);
    break;
  case 13:
    document_round_trip<doc::TextWarp>(j);
    break;
  case 14:
    document_round_trip<doc::ShapeStroke>(j);
    break;
  case 15:
    document_round_trip<format::SmartSourceM>(j);
    break;
  default:
    document_round_trip<geom::Affine>(j);
    break;
  }
  return 0;
}
