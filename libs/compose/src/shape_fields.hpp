#pragma once
// The byte encoding of everything a shape is drawn from besides its stored rendering: its path,
// fill, stroke and live shape, each part marked present or absent, so equal bytes mean equal
// drawings. Fed to the shape stroke cache's key and to layer fingerprints.

#include "doc/shape_content.hpp"

#include <string>

namespace compose {

void append_shape_fields(std::string &out, const doc::ShapeContent &shape);

} // namespace compose
