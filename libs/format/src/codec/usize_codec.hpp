#pragma once
// Machine-word counts and indexes: non-negative JSON integers that fit 64 bits, named "usize" by
// the reader's errors (unlike the fixed-width integers, named "u64"). `OptionalUsize` takes null
// for none.

#include "codec/codec.hpp"

#include <optional>

namespace format::codec {

struct Usize : Untested {
  static ordered_json encode(std::uint64_t v) { return v; }
  static Status decode(const json &j, std::uint64_t &out) {
    if (!j.is_number_integer())
      return invalid_type(j, "usize");
    if (!j.is_number_unsigned() && j.get<std::int64_t>() < 0)
      return invalid_value(j, "usize");
    out = j.get<std::uint64_t>();
    return {};
  }
};

struct OptionalUsize : Untested {
  static ordered_json encode(const std::optional<std::uint64_t> &v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
  }
  static Status decode(const json &j, std::optional<std::uint64_t> &out) {
    if (j.is_null()) {
      out.reset();
      return {};
    }
    std::uint64_t v = 0;
    if (auto status = Usize::decode(j, v); !status)
      return status;
    out = v;
    return {};
  }
};

} // namespace format::codec
