#pragma once
// The manifest forms of `SurfaceM`, `TileRef` and `ChannelM`. Every key of a surface and a tile
// is required; a channel requires `name` and `surface` (in the array form also `spot`, which
// may be null) and gives the others their defaults.

#include "codec/compiled_codec.hpp"
#include "format/surface_m.hpp"
#include "records/color_specs.hpp"

namespace format::codec {

template <> struct EnumNames<doc::ChannelIndicates> {
  static constexpr auto &value = doc::channel_indicates_names;
};

template <> struct Spec<TileRef> {
  static constexpr auto value = record<TileRef>(
      "TileRef", req("tx", &TileRef::tx), req("ty", &TileRef::ty), req("hash", &TileRef::hash));
};

template <> struct Spec<SurfaceM> {
  static constexpr auto value =
      record<SurfaceM>("SurfaceM", req("format", &SurfaceM::format),
                       req("default", &SurfaceM::default_pixel), req("tiles", &SurfaceM::tiles));
};

template <> struct Codec<SurfaceM> : Compiled<SurfaceM> {};

template <> struct Spec<ChannelM> {
  using C = ChannelM;
  static constexpr auto value = record<C>(
      "ChannelM", req("name", &C::name), req("surface", &C::surface), array_req("spot", &C::spot),
      opt("color", &C::color), opt("opacity", &C::opacity), opt("indicates", &C::indicates));
};

template <> struct Codec<ChannelM> : Compiled<ChannelM> {};

} // namespace format::codec
