#pragma once
// The lookup-slot writer: a slot's stages in the tag form its `kind` asks for.

#include "cms/lut_tag.hpp"
#include "cms/profile_writer.hpp"

#include <optional>

namespace cms {

// The tag bytes, or nothing when the stages do not have the shape the kind needs.
[[nodiscard]] std::optional<IccBytes> write_lut_slot(const IccLut &lut, LutDirection direction);

} // namespace cms
