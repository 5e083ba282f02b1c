#pragma once
// The filter settings record every filter command reports: {"filter": the kind's name, then
// the kind's parameters under their keys}, written from a `FilterKind` (algo/filter_kind.hpp).
// Numbers are the 32-bit values widened (null when not finite), whole numbers JSON integers,
// one-byte choices their texts, colours arrays of four numbers; the lighting filter's lights,
// the Blur Gallery's pins and paths and the Filter Gallery's effect stack are nested objects.
// The record is written only; nothing reads it back. Writing cannot fail.

#include "algo/filter_kind.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace settings {

nlohmann::json filter_kind_to_json(const algo::FilterKind &kind);

// {"filter": record, "layer": id}: the result of a filter command.
nlohmann::json filter_result_json(const algo::FilterKind &kind, std::uint64_t layer);

// The name of kind `position` ("gaussianBlur" ... "filterGallery"); empty past the list.
std::string_view filter_kind_name(std::size_t position) noexcept;

} // namespace settings
