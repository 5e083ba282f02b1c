#pragma once
// Converting a document's pixels from one ICC profile to another, with a rendering intent and
// black-point compensation. The colour surfaces of every layer (content, cached renderings,
// fill caches, video frames) go through one cached colour transform; layer masks, smart-filter
// masks and the document's channels hold coverage, not colour, and are left as they are. The
// document takes the target's colour mode (by the profile's colour space) and the target as
// its profile. A failure leaves the document unchanged.

#include "engine/color_policy.hpp"
#include "engine/engine_error.hpp"

#include "cms/profile.hpp"

#include <cstdint>
#include <memory>

namespace doc {
struct Document;
}

namespace engine {

// The profile the document's pixels are in: its own when that has the colour space its mode
// expects, else the working space of its mode.
std::shared_ptr<const cms::IccProfile> document_profile(const ColorSettings &settings,
                                                        const doc::Document &document);

// The settings' rendering intent by name; relative colorimetric for a name no intent has.
std::uint8_t settings_intent(const ColorSettings &settings);

// Fails when the profiles cannot be joined into a transform, when the target's colour space is
// not Gray, RGB, CMYK or Lab, or when memory runs out.
[[nodiscard]] EngineResult<void>
convert_document_to_profile(doc::Document &document, const ColorSettings &settings,
                            std::shared_ptr<const cms::IccProfile> target, std::uint8_t intent,
                            bool black_point_compensation);

} // namespace engine
