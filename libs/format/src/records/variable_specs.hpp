#pragma once
// The document's variables and data sets ("variables"). The model keeps the definitions and the
// data sets as JSON; they are read through their typed records here (the variable kind tagged by
// its "type" member, a data value's "value" typed by its "kind"), so the model holds their
// checked form, and written back in the records' key order. Nothing in them is a float.

#include "codec/codec.hpp"
#include "doc/document_records.hpp"

namespace format::codec {

template <> struct Codec<doc::Variables> : Untested {
  static ordered_json encode(const doc::Variables &v);
  static Status decode(const json &j, doc::Variables &out);
};

} // namespace format::codec
