#pragma once
// Describing a file without decoding its pixels, for `info`: the file is mapped, its headers
// read (codecs/header_probe.hpp) and the document a full open would give described, with the
// open's warnings. Only flat images without alpha qualify: their one layer covers the canvas,
// while an image with alpha has painted bounds that only its pixels tell. None whenever the
// headers cannot answer (another format, a native bundle's name, a path that cannot be mapped,
// headers that leave something open); the caller then opens the file in full, which also gives
// every error its usual text.

#include "doc/json_value.hpp"

#include <optional>
#include <string>
#include <vector>

namespace automation {

struct HeaderDescription {
  doc::JsonValue description; // engine::inspect_document of the opened document
  std::vector<std::string> warnings;
};

[[nodiscard]] std::optional<HeaderDescription> describe_from_headers(const std::string &path);

} // namespace automation
