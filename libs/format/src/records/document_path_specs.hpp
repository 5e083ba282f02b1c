#pragma once
// The document's saved paths `NamedPathM` {name, path, psd_raw} and its `ClippingPath`
// {name, flatness}: names and geometry required, `psd_raw` null when missing.

#include "doc/document_records.hpp"
#include "format/named_path_m.hpp"
#include "records/path_specs.hpp"

namespace format::codec {

template <> struct Spec<NamedPathM> {
  using N = NamedPathM;
  static constexpr auto value = record<N>("NamedPathM", req("name", &N::name),
                                          req("path", &N::path), opt("psd_raw", &N::psd_raw));
};

template <> struct Spec<doc::ClippingPath> {
  using C = doc::ClippingPath;
  static constexpr auto value =
      record<C>("ClippingPath", req("name", &C::name), req("flatness", &C::flatness));
};

} // namespace format::codec
