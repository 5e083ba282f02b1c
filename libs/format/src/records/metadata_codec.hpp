#pragma once
// The codec of the document record's "metadata" (`MetadataM`). In an object a missing "xmp" or
// "exif" is null and a missing "text" empty; in the array form only "text" may be left off, and
// a short array fails at the position of the first other value it lacks.

#include "codec/container_codec.hpp"
#include "codec/record_codec.hpp"
#include "codec/tuple_codec.hpp"
#include "format/metadata_record.hpp"

namespace format::codec {

inline constexpr auto metadata_fields = record<MetadataM>(
    "MetadataM", opt("xmp", &MetadataM::xmp), opt("exif", &MetadataM::exif),
    opt("text", &MetadataM::text, omit_empty), req("psd_resources", &MetadataM::psd_resources),
    req("psd_global_blocks", &MetadataM::psd_global_blocks));

template <> struct Codec<MetadataM> {
  static ordered_json encode(const MetadataM &m) { return write_record(metadata_fields, m); }
  static Status decode(const json &j, MetadataM &out);
  static CheckResult check(const MetadataM &m, CheckPath &path) {
    return check_record(metadata_fields, m, path);
  }
};

} // namespace format::codec
