#pragma once
// The parts of a smart object's content record: the placing transform {"m": six numbers}, the
// source tagged by "kind" ("embedded" or "linked"; read from a buffered value, so the tag may
// also be its position 0 or 1) and the stack mode, one of eleven names (kept by the model as
// the name's text).

#include "codec/container_codec.hpp"
#include "codec/record_codec.hpp"
#include "format/smart_source_m.hpp"
#include "geom/affine.hpp"
#include "records/layer_name_specs.hpp"

#include <array>
#include <optional>

namespace format::codec {

template <> struct Spec<geom::Affine> {
  static constexpr auto value = record<geom::Affine>("Affine", req("m", &geom::Affine::m));
};

template <> struct Codec<SmartSourceM> : Untested {
  static ordered_json encode(const SmartSourceM &s);
  static Status decode(const json &j, SmartSourceM &out);
};

// The optional stack mode: null, a name, or a one-key object holding the name and null.
struct StackModeName : Untested {
  static ordered_json encode(const std::optional<std::string> &mode);
  static Status decode(const json &j, std::optional<std::string> &out);
};

} // namespace format::codec
