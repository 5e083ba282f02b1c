#pragma once
// Writing, reading and checking one manifest record on its own, for the bundle and the other
// callers outside the record code. Each is available for the record types instantiated in
// src/record_io.cpp (the layer style, adjustments, fills, gradients, paths, live shapes, warps,
// surfaces, channels, masks, vector masks, video data, fill caches, layer comps, text styles
// and run styles, and the document-wide records: global light, colour table, duotone, patterns,
// file encoding, artboard, metadata, measurement, notes, slices, variables and the timeline; the
// text shape and warp, the shape stroke, the smart object's source and the transform; the layer
// record, a list of them and the layer content, blend-if ranges and smart filters); the forms,
// defaults, errors and checked values are those of each record's description.
//
// `write_record` never fails; `read_record` reads from the parsed manifest tree and returns the
// record or the reader's error; `check_record` walks what `write_record` writes, under `path`.

#include "format/number_check.hpp"
#include "format/read_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

namespace format {

template <class T> nlohmann::ordered_json write_record(const T &record);
template <class T>
[[nodiscard]] std::expected<T, ReadError> read_record(const nlohmann::json &value);
template <class T> [[nodiscard]] CheckResult check_record(const T &record, CheckPath &path);

} // namespace format
