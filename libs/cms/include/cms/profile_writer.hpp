#pragma once
// The ICC version 4.3 writer: a profile's byte image.
//
// `write_profile` is deterministic (a fixed date, no profile ID) and never fails: a lookup slot
// whose stages cannot be expressed in the tag form of its `kind` is left out and the rest is
// written. Identical tag data is stored once and shared by several tag-table entries. Profiles
// built in memory end with `seal_profile`, so they carry their image from creation on; callers
// outside colour management take a profile's bytes only through `profile_icc_bytes`. All
// functions are safe to call from any thread on shared profiles.

#include "cms/pipeline.hpp"
#include "cms/profile.hpp"
#include "cms/tone_curve.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace cms {

using IccBytes = std::vector<std::uint8_t>;

IccBytes write_profile(const IccProfile &profile);

// The profile's stored image, else a fresh `write_profile` result (not stored in the profile).
std::shared_ptr<const IccBytes> profile_icc_bytes(const IccProfile &profile);

// Replaces the profile's image by a fresh one and empties its identity.
IccProfile seal_profile(IccProfile profile);

// Tag writers; each returns the complete bytes of one tag.
IccBytes write_mluc_tag(std::string_view text);
IccBytes write_xyz_tag(const Xyz &xyz);
IccBytes write_curve_tag(const ToneCurve &curve);
// Appends each curve's tag, padded with zeros to a multiple of 4, to a tag under construction.
void write_curve_set(IccBytes &tag, std::span<const ToneCurve> curves);
// A lut16 (`sixteen_bit`) or lut8 tag, or nothing when the stages have another shape.
[[nodiscard]] std::optional<IccBytes> write_lut_tag(std::span<const Stage> stages,
                                                    bool sixteen_bit);

// Number encodings of the format.
std::int32_t s15fixed16(double value) noexcept;
std::uint16_t sample16(float value) noexcept;
std::uint8_t sample8(float value) noexcept;

} // namespace cms
