#pragma once
// A codec compiled once. The records that many others hold (an adjustment, a layer style, a
// fill, a path, the text styles) would otherwise have their whole field tree instantiated again
// in every file that reads or writes a record holding them, at tens of seconds of compile time
// each. Such a type's header declares
//   template <> struct Codec<T> : Compiled<T> {};
// beside its field table, and one source file of its own instantiates the codec:
//   #include "codec/compiled_codec_body.hpp"
//   template struct Compiled<T>;
// Behaviour is that of the codec the type would otherwise have.

#include "codec/codec.hpp"

namespace format::codec {

template <class T> struct Compiled {
  static ordered_json encode(const T &value);
  static Status decode(const json &j, T &out);
  static CheckResult check(const T &value, CheckPath &path);
};

} // namespace format::codec
