#pragma once
// The document's web slices ("slices"): the group name and the slice list, every key optional
// with the model's defaults. The document writer leaves the record out when the list is empty.

#include "codec/container_codec.hpp"
#include "codec/enum_codec.hpp"
#include "codec/record_codec.hpp"
#include "doc/slice.hpp"
#include "records/document_level_specs.hpp"

namespace format::codec {

template <> struct EnumNames<doc::SliceOrigin> {
  static constexpr auto &value = doc::slice_origin_names;
};

template <> struct EnumNames<doc::SliceKind> {
  static constexpr auto &value = doc::slice_kind_names;
};

template <> struct Spec<doc::Slice> {
  using S = doc::Slice;
  static constexpr auto value = record<S>(
      "Slice", opt("id", &S::id), opt("groupId", &S::groupId), opt("origin", &S::origin),
      opt("layer", &S::layer), opt("name", &S::name), opt("rect", &S::rect), opt("kind", &S::kind),
      opt("url", &S::url), opt("target", &S::target), opt("message", &S::message),
      opt("alt", &S::alt), opt("cellTextIsHtml", &S::cellTextIsHtml), opt("cellText", &S::cellText),
      opt("horizontalAlign", &S::horizontalAlign), opt("verticalAlign", &S::verticalAlign),
      opt("background", &S::background), opt("outsets", &S::outsets));
};

template <> struct Spec<doc::Slices> {
  using S = doc::Slices;
  static constexpr auto value =
      record<S>("Slices", opt("groupName", &S::groupName), opt("list", &S::list));
};

// True when the document record writes "slices" (and the check visits it).
[[nodiscard]] inline bool slices_written(const doc::Slices &slices) { return !slices.list.empty(); }

} // namespace format::codec
