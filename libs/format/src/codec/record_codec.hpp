#pragma once
// Records: a record type is described once by specialising `Spec<R>` with its fields in file
// order; that one description writes it, reads it and walks it for the number check.
//
//   template <> struct Spec<doc::Guides> {
//     static constexpr auto value = record<doc::Guides>("Guides",
//         req("horizontal", &doc::Guides::horizontal), req("vertical", &doc::Guides::vertical),
//         opt("colors", &doc::Guides::colors, omit_empty));
//   };
//
// Writing: every field in order, except one whose `omit` test holds. Reading: an object keyed
// by the field keys (members in the tree's order; unknown keys skipped; after the last member
// the first missing required key, in field order, fails with "missing field `{}`"; other missing
// keys keep the value of `R{}`), or an array of the values in field order (a missing trailing
// value keeps its default, or fails with "invalid length {n}, expected struct R with N elements"
// when required; surplus values fail expecting "fewer elements in array"). Anything else fails
// expecting "struct R". The number check walks the written fields in order, each under ".key".

#include "codec/codec.hpp"

#include <array>
#include <tuple>

#include <fmt/format.h>

namespace format::codec {

enum class Missing {
  Required,      // refused when missing
  Default,       // takes the value of `R{}`
  ArrayRequired, // takes the default when missing from an object, but the array form needs it
};

// `C` is the codec of the field's value: the value type's own, unless the field names another
// form (`as<C>(field)`: a point written as a pair rather than an object, say).
template <class R, class M, class C = Codec<M>> struct Field {
  using ValueCodec = C;
  std::string_view key;
  M R::*member;
  Missing missing = Missing::Default;
  bool (*omit)(const M &) = nullptr; // the key is left out when this holds
};

template <class R, class M> constexpr Field<R, M> req(std::string_view key, M R::*member) {
  return {key, member, Missing::Required, nullptr};
}

template <class R, class M>
constexpr Field<R, M> opt(std::string_view key, M R::*member, bool (*omit)(const M &) = nullptr) {
  return {key, member, Missing::Default, omit};
}

// A key that an object may leave out but that the array form must hold (it may be null there).
template <class R, class M> constexpr Field<R, M> array_req(std::string_view key, M R::*member) {
  return {key, member, Missing::ArrayRequired, nullptr};
}

// The same field written and read through the codec `C`.
template <class C, class R, class M, class D> constexpr Field<R, M, C> as(Field<R, M, D> f) {
  return {f.key, f.member, f.missing, f.omit};
}

template <class M> bool omit_empty(const M &v) { return v.empty(); }
inline bool omit_false(const bool &v) { return !v; }
template <class M> bool omit_absent(const M &v) { return !v.has_value(); }

template <class R, class... F> struct Record {
  std::string_view name; // "Guides": errors say "struct Guides"
  std::tuple<F...> fields;
};

template <class R, class... F>
constexpr Record<R, F...> record(std::string_view name, F... fields) {
  return {name, {fields...}};
}

template <class R> struct Spec;
template <class R>
concept Described = requires {
  Spec<R>::value;
};

template <class F> using codec_of = typename std::decay_t<F>::ValueCodec;

template <class R, class M, class C> bool omitted(const Field<R, M, C> &f, const R &r) {
  return f.omit != nullptr && f.omit(r.*f.member);
}

// The position of `key` among the record's fields, or the number of fields for any other key.
template <class R, class... M>
constexpr std::size_t field_position(const Record<R, M...> &spec, std::string_view key) noexcept {
  std::size_t position = 0;
  bool found = false;
  const auto match = [&](const auto &f) {
    if (!found && f.key == key)
      found = true;
    else if (!found)
      ++position;
  };
  std::apply([&](const auto &...f) { (match(f), ...); }, spec.fields);
  return position;
}

template <class R, class... M>
void write_fields(const Record<R, M...> &spec, const R &r, ordered_json &out) {
  const auto put = [&](const auto &f) {
    if (!omitted(f, r))
      out.emplace(std::string(f.key), codec_of<decltype(f)>::encode(r.*f.member));
  };
  std::apply([&](const auto &...f) { (put(f), ...); }, spec.fields);
}

template <class R, class... M> ordered_json write_record(const Record<R, M...> &spec, const R &r) {
  ordered_json out = ordered_json::object();
  write_fields(spec, r, out);
  return out;
}

// Reads the known members of an object into `r`; `seen` marks the fields found.
template <class R, class... M>
[[nodiscard]] Status read_members(const Record<R, M...> &spec, const json &j, R &r,
                                  std::array<bool, sizeof...(M)> &seen) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    Status status;
    std::size_t index = 0;
    const std::string &key = it.key();
    const auto take = [&](const auto &f) {
      if (status && !seen[index] && f.key == key) {
        seen[index] = true;
        status = codec_of<decltype(f)>::decode(*it, r.*f.member);
      }
      ++index;
    };
    std::apply([&](const auto &...f) { (take(f), ...); }, spec.fields);
    if (!status)
      return status;
  }
  return {};
}

template <class R, class... M>
[[nodiscard]] Status first_missing(const Record<R, M...> &spec,
                                   const std::array<bool, sizeof...(M)> &seen) {
  std::size_t index = 0;
  std::string_view missing;
  const auto find = [&](const auto &f) {
    if (missing.empty() && !seen[index] && f.missing == Missing::Required)
      missing = f.key;
    ++index;
  };
  std::apply([&](const auto &...f) { (find(f), ...); }, spec.fields);
  if (!missing.empty())
    return missing_field(missing);
  return {};
}

template <class R, class... M>
[[nodiscard]] Status read_elements(const Record<R, M...> &spec, const json &j, R &r) {
  constexpr std::size_t n = sizeof...(M);
  Status status;
  std::size_t index = 0;
  const auto take = [&](const auto &f) {
    if (status) {
      if (index < j.size())
        status = codec_of<decltype(f)>::decode(j[index], r.*f.member);
      else if (f.missing != Missing::Default)
        status = invalid_length(
            index, fmt::format("struct {} with {} element{}", spec.name, n, n == 1 ? "" : "s"));
    }
    ++index;
  };
  std::apply([&](const auto &...f) { (take(f), ...); }, spec.fields);
  if (status && j.size() > n)
    return surplus_items(j.size(), n);
  return status;
}

template <class R, class... M>
[[nodiscard]] Status read_record(const Record<R, M...> &spec, const json &j, R &out) {
  R r = Blank<R>::make();
  if (j.is_object()) {
    std::array<bool, sizeof...(M)> seen{};
    if (auto status = read_members(spec, j, r, seen); !status)
      return status;
    if (auto status = first_missing(spec, seen); !status)
      return status;
  } else if (j.is_array()) {
    if (auto status = read_elements(spec, j, r); !status)
      return status;
  } else {
    return invalid_type(j, fmt::format("struct {}", spec.name));
  }
  out = std::move(r);
  return {};
}

template <class R, class... M>
[[nodiscard]] CheckResult check_record(const Record<R, M...> &spec, const R &r, CheckPath &path) {
  CheckResult result;
  const auto walk = [&](const auto &f) {
    if (!result || omitted(f, r))
      return;
    auto scope = path.key(f.key);
    result = codec_of<decltype(f)>::check(r.*f.member, path);
  };
  std::apply([&](const auto &...f) { (walk(f), ...); }, spec.fields);
  return result;
}

template <class R> struct RecordCodec {
  static ordered_json encode(const R &r) { return write_record(Spec<R>::value, r); }
  static Status decode(const json &j, R &out) { return read_record(Spec<R>::value, j, out); }
  static CheckResult check(const R &r, CheckPath &path) {
    return check_record(Spec<R>::value, r, path);
  }
};

template <Described R> struct Codec<R> : RecordCodec<R> {};

} // namespace format::codec
