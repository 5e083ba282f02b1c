#pragma once
// The descriptor of PSD and action files: a class with an ordered list of keyed items. A key is
// either a text key or a four-character code (written with a zero length); values are the kinds
// the engine's records need so far: booleans, 64-bit floats, text, enumerated values, unit
// floats and nested descriptors; a value of any other kind is kept as its type key and bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace psd {

struct DescriptorKey {
  std::string text;
  bool four_char = false; // a four-character code rather than a text key
  friend bool operator==(const DescriptorKey &, const DescriptorKey &) = default;
};

// A four-byte key as a four-character code ("Rd  " keeps its blanks).
DescriptorKey descriptor_key(std::array<char, 4> code);
DescriptorKey text_key(std::string_view text);

struct Enumerated {
  std::string type;
  std::string value;
  friend bool operator==(const Enumerated &, const Enumerated &) = default;
};

struct UnitFloat {
  std::array<char, 4> unit{}; // "#Prc", "#Ang", ...
  double value = 0;
  friend bool operator==(const UnitFloat &, const UnitFloat &) = default;
};

// A value of a kind the record does not model yet (integers, lists, references, classes, raw
// data and the rest of the byte format), kept as its type key and the bytes that followed it, so
// nothing read is lost.
struct RawValue {
  std::array<char, 4> type{};
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const RawValue &, const RawValue &) = default;
};

struct Descriptor;

// A nested descriptor, held by value semantics through a shared immutable record.
struct NestedDescriptor {
  std::shared_ptr<const Descriptor> value;
  friend bool operator==(const NestedDescriptor &a, const NestedDescriptor &b);
};

using DescriptorValue =
    std::variant<bool, double, std::string, Enumerated, UnitFloat, NestedDescriptor, RawValue>;

struct Descriptor {
  std::string name;
  std::array<char, 4> class_id{};
  std::vector<std::pair<DescriptorKey, DescriptorValue>> items;
  friend bool operator==(const Descriptor &, const Descriptor &) = default;
};

inline bool operator==(const NestedDescriptor &a, const NestedDescriptor &b) {
  return a.value && b.value ? *a.value == *b.value : a.value == b.value;
}

NestedDescriptor nest(Descriptor descriptor);

} // namespace psd
