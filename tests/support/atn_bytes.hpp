#pragma once
// Builds the bytes of small .atn action files for tests: big-endian numbers, UTF-16 names,
// byte strings and minimal descriptors, appended in file order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class AtnBytes {
public:
  std::vector<std::uint8_t> bytes;

  AtnBytes &u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  AtnBytes &u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(v & 0xFF); }
  AtnBytes &u32(std::uint32_t v) {
    return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v));
  }
  AtnBytes &raw(std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // u32 count of UTF-16 units, then the units (ASCII text only).
  AtnBytes &unicode(std::string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    for (const char c : text)
      u16(static_cast<std::uint8_t>(c));
    return *this;
  }
  AtnBytes &byte_string(std::string_view text) {
    return u32(static_cast<std::uint32_t>(text.size())).raw(text);
  }

  // Version 16, the set name, the expanded flag and the action count.
  AtnBytes &set(std::string_view name, std::uint32_t actions) {
    return u32(16).unicode(name).u8(1).u32(actions);
  }
  AtnBytes &action(std::string_view name, std::uint32_t steps, std::uint16_t key = 0,
                   bool shift = false, bool command = false) {
    return u16(key).u8(shift).u8(command).u16(0).unicode(name).u8(1).u32(steps);
  }
  // A step with a four-character event code and no descriptor.
  AtnBytes &step(std::string_view code, std::string_view name, bool enabled = true,
                 bool dialog = false) {
    return u8(0).u8(enabled).u8(dialog).u8(0).raw("long").raw(code).byte_string(name).u32(0);
  }
  // A step with a string event id and a descriptor of class "null" holding one integer and one
  // boolean item.
  AtnBytes &step_with_descriptor(std::string_view event, std::string_view name) {
    u8(0).u8(1).u8(0).u8(0).raw("TEXT").byte_string(event).byte_string(name).u32(0xFFFFFFFF);
    unicode("").u32(0).raw("null").u32(2);
    u32(0).raw("Amnt").raw("long").u32(7);
    return u32(0).raw("Vsbl").raw("bool").u8(1);
  }
};

} // namespace testing_support
