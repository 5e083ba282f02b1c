#pragma once
// The document's "timeline": the frame rate and four frame counters (length, current frame and
// the work area). The counters are whole frames in the manifest; the model holds them as
// doubles, so they are written rounded down to whole frames (never below 0).

#include "codec/container_codec.hpp"
#include "doc/document_records.hpp"

namespace format::codec {

template <> struct Codec<doc::Timeline> {
  static ordered_json encode(const doc::Timeline &t);
  static Status decode(const json &j, doc::Timeline &out);
  static CheckResult check(const doc::Timeline &t, CheckPath &path) {
    auto scope = path.key("fps");
    return test_f32(t.fps, path);
  }
};

} // namespace format::codec
