#pragma once
// The layer record `LayerM` (21 keys) and its content `ContentM` (tagged by "kind"), with the
// small records only a layer holds: blend-if ranges and the smart filters. The content and all
// it holds is read as a buffered copy (read_errors.hpp). Both codecs are defined in
// layer_specs.cpp, which keeps the field tables that refer to each other (a group holds layers)
// out of every other file.

#include "codec/container_codec.hpp"
#include "codec/record_codec.hpp"
#include "doc/blending.hpp"
#include "doc/smart_object.hpp"
#include "doc/text_style.hpp"
#include "format/layer_m.hpp"
#include "records/layer_name_specs.hpp"
#include "records/text_style_specs.hpp"

namespace format::codec {

// A blend-if limit: an array of exactly two integers 0..255.
struct BlendLimitPair : Untested {
  static ordered_json encode(const doc::BlendLimit &v) {
    return ordered_json::array({v.first, v.second});
  }
  static Status decode(const json &j, doc::BlendLimit &out) {
    return decode_fixed(j, 2, "an array of length 2", [&](std::size_t i, const json &e) {
      return decode_integer(e, i == 0 ? out.first : out.second);
    });
  }
};

template <> struct Spec<doc::BlendRange> {
  using B = doc::BlendRange;
  static constexpr auto value = record<B>("BlendRange", as<BlendLimitPair>(req("black", &B::black)),
                                          as<BlendLimitPair>(req("white", &B::white)));
};

// One channel's entry: [this layer's range, the underlying layers' range].
template <> struct Codec<doc::BlendIfChannel> : Untested {
  static ordered_json encode(const doc::BlendIfChannel &c) {
    return ordered_json::array({codec::encode(c.this_layer), codec::encode(c.underlying)});
  }
  static Status decode(const json &j, doc::BlendIfChannel &out) {
    return decode_fixed(j, 2, "an array of length 2", [&](std::size_t i, const json &e) {
      return codec::decode(e, i == 0 ? out.this_layer : out.underlying);
    });
  }
};

template <> struct Spec<doc::BlendIf> {
  static constexpr auto value =
      record<doc::BlendIf>("BlendIf", req("ranges", &doc::BlendIf::ranges));
};

template <> struct Spec<doc::SmartFilter> {
  using F = doc::SmartFilter;
  static constexpr auto value =
      record<F>("SmartFilter", req("command", &F::command), req("params", &F::params),
                req("blend", &F::blend), req("opacity", &F::opacity), req("visible", &F::visible));
};

template <> struct Spec<doc::TextRun> {
  using R = doc::TextRun;
  static constexpr auto value = record<R>("TextRun", req("len", &R::len), req("style", &R::style));
};

template <> struct Spec<doc::ParagraphRun> {
  using R = doc::ParagraphRun;
  static constexpr auto value =
      record<R>("ParagraphRun", req("len", &R::len), req("style", &R::style));
};

template <> struct Codec<ContentM> {
  static ordered_json encode(const ContentM &c);
  static Status decode(const json &j, ContentM &out);
  static CheckResult check(const ContentM &c, CheckPath &path);
};

template <> struct Codec<LayerM> {
  static ordered_json encode(const LayerM &l);
  static Status decode(const json &j, LayerM &out);
  static CheckResult check(const LayerM &l, CheckPath &path);
};

} // namespace format::codec
