// Fuzzes the manifest record readers with arbitrary JSON text: every read either fails with the
// reader's error or gives a record that passes or fails the number check; one that passes
// writes out and reads back to the same written text.

#include "doc/adjustment.hpp"
#include "doc/effects.hpp"
#include "doc/fill.hpp"
#include "doc/live_shape.hpp"
#include "doc/path.hpp"
#include "doc/text_style.hpp"
#include "doc/text_styles.hpp"
#include "format/effects_m.hpp"
#include "format/layer_comp_m.hpp"
#include "format/layer_parts_m.hpp"
#include "format/record_io.hpp"
#include "format/surface_m.hpp"
#include "geom/warp.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

template <class T> void round_trip(const nlohmann::json &j) {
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
  switch (data[0] % 14) {
  case 0:
    round_trip<format::EffectsM>(j);
    break;
  case 1:
    round_trip<doc::Adjustment>(j);
    break;
  case 2:
    round_trip<doc::Fill>(j);
    break;
  case 3:
    round_trip<doc::Gradient>(j);
    break;
  case 4:
    round_trip<doc::Path>(j);
    break;
  case 5:
    round_trip<doc::LiveShape>(j);
    break;
  case 6:
    round_trip<geom::Warp>(j);
    break;
  case 7:
    round_trip<format::ChannelM>(j);
    break;
  case 8:
    round_trip<format::MaskM>(j);
    break;
  case 9:
    round_trip<format::VideoDataM>(j);
    break;
  case 10:
    round_trip<format::LayerCompM>(j);
    break;
  case 11:
    round_trip<doc::TextStyles>(j);
    break;
  case 12:
    round_trip<doc::CharStyle>(j);
    break;
  default:
    round_trip<doc::ParagraphStyle>(j);
    break;
  }
  return 0;
}
