#pragma once
// The document's guides {horizontal, vertical, colors}: both position lists required, `colors`
// left out when empty; each `GuideColor` {vertical, position, rgb} with every key required and
// `rgb` exactly three integers 0 to 255.

#include "codec/container_codec.hpp"
#include "codec/record_codec.hpp"
#include "doc/guides.hpp"

namespace format::codec {

template <> struct Spec<doc::GuideColor> {
  using G = doc::GuideColor;
  static constexpr auto value = record<G>("GuideColor", req("vertical", &G::vertical),
                                          req("position", &G::position), req("rgb", &G::rgb));
};

template <> struct Spec<doc::Guides> {
  using G = doc::Guides;
  static constexpr auto value =
      record<G>("Guides", req("horizontal", &G::horizontal), req("vertical", &G::vertical),
                opt("colors", &G::colors, omit_empty<std::vector<doc::GuideColor>>));
};

} // namespace format::codec
