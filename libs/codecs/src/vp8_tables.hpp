#pragma once
// The fixed tables of the VP8 key-frame bitstream: quantiser steps, token and mode trees with
// their probabilities, and the coefficient scan order and bands.

#include <array>
#include <cstdint>

namespace codecs::vp8 {

using TokenProbs = std::array<std::array<std::array<std::array<std::uint8_t, 11>, 3>, 8>, 4>;

extern const std::array<std::int32_t, 128> dc_qlookup;
extern const std::array<std::int32_t, 128> ac_qlookup;
extern const TokenProbs default_coeff_probs;
extern const TokenProbs coeff_update_probs;
extern const std::array<std::array<std::array<std::uint8_t, 9>, 10>, 10> kf_bmode_probs;

inline constexpr std::array<std::uint8_t, 16> coeff_bands = {0, 1, 2, 3, 6, 4, 5, 6,
                                                             6, 6, 6, 6, 6, 6, 6, 7};
inline constexpr std::array<std::uint8_t, 16> zigzag = {0, 1,  4,  8,  5, 2,  3,  6,
                                                        9, 12, 13, 10, 7, 11, 14, 15};

// Trees: an entry above 0 is the index of the next branch pair, 0 or below a leaf (negated value).
inline constexpr std::array<std::int8_t, 22> coeff_tree = {
    -11, 2, 0, 4, -1, 6, 8, 12, -2, 10, -3, -4, 14, 16, -5, -6, 18, 20, -7, -8, -9, -10};
inline constexpr std::array<std::int8_t, 8> kf_ymode_tree = {-4, 2, 4, 6, 0, -1, -2, -3};
inline constexpr std::array<std::uint8_t, 4> kf_ymode_prob = {145, 156, 163, 128};
inline constexpr std::array<std::int8_t, 6> uv_mode_tree = {0, 2, -1, 4, -2, -3};
inline constexpr std::array<std::uint8_t, 3> kf_uv_mode_prob = {142, 114, 183};
inline constexpr std::array<std::int8_t, 18> bmode_tree = {0,  2,  -1, 4,  -2, 6,  8,  12, -3,
                                                           10, -5, -6, -4, 14, -7, 16, -8, -9};

// Extra-bit probabilities of token categories 1 to 6.
inline constexpr std::array<std::uint8_t, 1> pcat1 = {159};
inline constexpr std::array<std::uint8_t, 2> pcat2 = {165, 145};
inline constexpr std::array<std::uint8_t, 3> pcat3 = {173, 148, 140};
inline constexpr std::array<std::uint8_t, 4> pcat4 = {176, 155, 140, 135};
inline constexpr std::array<std::uint8_t, 5> pcat5 = {180, 157, 141, 134, 130};
inline constexpr std::array<std::uint8_t, 11> pcat6 = {254, 254, 243, 230, 196, 177,
                                                       153, 140, 133, 130, 129};

} // namespace codecs::vp8
