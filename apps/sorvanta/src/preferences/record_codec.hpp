#pragma once
// Typed preference records and their canonical JSON objects (the form the record tables read
// and the engine's writer takes), converted both ways by one table of keys per record.
//
// Decoding takes JSON the record tables have already read: every key is present and every
// value is of its field's kind, so nothing is checked twice here.

#include "app/prefs/choice.hpp"
#include "doc/json_value.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace app {

template <class R, class T> struct FieldRef {
  std::string_view key;
  T R::*member;
};

template <class R, class T>
constexpr FieldRef<R, T> field(std::string_view key, T R::*member) noexcept {
  return {key, member};
}

// Specialised per record: `static constexpr auto fields = std::tuple{field("key", &R::m), ...}`
// in declaration order.
template <class R> struct RecordFields;

template <class R>
concept Record = requires {
  RecordFields<R>::fields;
};

namespace codec_detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsTextMap : std::false_type {};
template <class T> struct IsTextMap<std::map<std::string, T>> : std::true_type {};
template <class T> struct IsArray : std::false_type {};
template <class T, std::size_t N> struct IsArray<std::array<T, N>> : std::true_type {};
} // namespace codec_detail

template <class T> void decode_value(const nlohmann::json &json, T &out) {
  if constexpr (Record<T>) {
    std::apply(
        [&](const auto &...f) { (decode_value(json.at(std::string(f.key)), out.*f.member), ...); },
        RecordFields<T>::fields);
  } else if constexpr (Choice<T>) {
    out = match_choice<T>(json.template get_ref<const std::string &>()).value_or(T{});
  } else if constexpr (codec_detail::IsOptional<T>::value) {
    if (json.is_null())
      out.reset();
    else
      decode_value(json, out.emplace());
  } else if constexpr (codec_detail::IsVector<T>::value) {
    out.clear();
    out.reserve(json.size());
    for (const nlohmann::json &element : json)
      decode_value(element, out.emplace_back());
  } else if constexpr (codec_detail::IsTextMap<T>::value) {
    out.clear();
    for (const auto &[key, value] : json.items())
      decode_value(value, out[key]);
  } else if constexpr (codec_detail::IsArray<T>::value) {
    for (std::size_t i = 0; i < out.size(); ++i)
      decode_value(json.at(i), out[i]);
  } else if constexpr (std::is_same_v<T, doc::JsonValue>) {
    out = doc::JsonValue(json);
  } else {
    out = json.template get<T>();
  }
}

template <class T> T decode_record(const nlohmann::json &json) {
  T out{};
  decode_value(json, out);
  return out;
}

template <class T> nlohmann::json encode_value(const T &value) {
  if constexpr (Record<T>) {
    nlohmann::json out = nlohmann::json::object();
    std::apply(
        [&](const auto &...f) { ((out[std::string(f.key)] = encode_value(value.*f.member)), ...); },
        RecordFields<T>::fields);
    return out;
  } else if constexpr (Choice<T>) {
    return std::string(choice_name(value));
  } else if constexpr (codec_detail::IsOptional<T>::value) {
    return value ? encode_value(*value) : nlohmann::json(nullptr);
  } else if constexpr (codec_detail::IsVector<T>::value || codec_detail::IsArray<T>::value) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto &element : value)
      out.push_back(encode_value(element));
    return out;
  } else if constexpr (codec_detail::IsTextMap<T>::value) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto &[key, element] : value)
      out[key] = encode_value(element);
    return out;
  } else if constexpr (std::is_same_v<T, doc::JsonValue>) {
    return value.json();
  } else {
    return nlohmann::json(value);
  }
}

// The record's keys in declaration order.
template <Record R> std::vector<std::string_view> record_keys() {
  return std::apply([](const auto &...f) { return std::vector<std::string_view>{f.key...}; },
                    RecordFields<R>::fields);
}

} // namespace app
