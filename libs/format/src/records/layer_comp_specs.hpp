#pragma once
// Layer comp records: `LayerCompM` (id, name and the three switches required), `CompStateM`
// (only `layer` required; a missing or null aspect is not recorded) and `CompAppearanceM` (all
// four keys required).

#include "format/layer_comp_m.hpp"
#include "records/effect_specs.hpp"

namespace format::codec {

template <> struct Spec<CompAppearanceM> {
  using A = CompAppearanceM;
  static constexpr auto value =
      record<A>("CompAppearanceM", req("blend", &A::blend), req("opacity", &A::opacity),
                req("fill_opacity", &A::fill_opacity), req("effects", &A::effects));
};

template <> struct Spec<CompStateM> {
  using S = CompStateM;
  static constexpr auto value =
      record<S>("CompStateM", req("layer", &S::layer), opt("visible", &S::visible),
                opt("position", &S::position), opt("appearance", &S::appearance));
};

template <> struct Spec<LayerCompM> {
  using C = LayerCompM;
  static constexpr auto value = record<C>(
      "LayerCompM", req("id", &C::id), req("name", &C::name), opt("comment", &C::comment),
      req("apply_visibility", &C::apply_visibility), req("apply_position", &C::apply_position),
      req("apply_appearance", &C::apply_appearance), opt("states", &C::states));
};

} // namespace format::codec
