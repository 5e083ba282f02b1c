/*
 * Tests the actions file reader and the descriptor reader on byte sequences built in memory.
 * Successful reads are compared field by field, and failures mostly by their full message, so a
 * change of wording or of an offset breaks a test. Descriptor tests also look at the cursor, which
 * must end right after a descriptor that was read and stay put after the nesting failure.
 */
#include "psd/atn.hpp"
#include "psd/descriptor_read.hpp"

#include "support/atn_bytes.hpp"

#include <gtest/gtest.h>

namespace {

using testing_support::AtnBytes;

// Returns a plain word on success, so a file that should have failed shows up as a text mismatch.
std::string atn_error(const AtnBytes &file) {
  auto set = psd::read_atn(file.bytes);
  return set ? std::string("read") : set.error().display();
}

TEST(AtnRead, SetActionsAndSteps) {
  AtnBytes file;
  // The action declares 2 steps, so exactly two have to follow on the next line.
  file.set("Set 1", 2).action("Resize", 2, 5, true, true);
  file.step("Mk  ", "Make", false, true).step_with_descriptor("gaussianBlur", "Gaussian Blur");
  // An action without steps, then ten bytes that belong to nothing and must only cause a warning.
  file.action("Other", 0).raw("0123456789");
  auto set = psd::read_atn(file.bytes);
  ASSERT_TRUE(set) << set.error().display();
  EXPECT_EQ(set->name, u"Set 1");
  ASSERT_EQ(set->actions.size(), 2u);
  const auto &resize = set->actions[0];
  EXPECT_EQ(resize.name, u"Resize");
  EXPECT_EQ(resize.function_key, 5);
  EXPECT_TRUE(resize.shift && resize.command);
  // Asserted, not just expected, because the lines below index both steps.
  ASSERT_EQ(resize.steps.size(), 2u);
  EXPECT_EQ(resize.steps[0].event.kind, psd::AtnEvent::Kind::Code);
  // The trailing spaces belong to the four-character code and must survive.
  EXPECT_EQ(resize.steps[0].event.text, "Mk  ");
  EXPECT_FALSE(resize.steps[0].enabled);
  EXPECT_TRUE(resize.steps[0].show_dialog);
  EXPECT_FALSE(resize.steps[0].descriptor);
  const auto &blur = resize.steps[1];
  EXPECT_EQ(blur.event.text, "gaussianBlur");
  EXPECT_EQ(blur.name, "Gaussian Blur");
  ASSERT_TRUE(blur.descriptor);
  ASSERT_EQ(blur.descriptor->items.size(), 2u);
  // An integer is kept as its raw bytes; a boolean is read into the record.
  EXPECT_EQ(blur.descriptor->items[0].second,
            psd::DescriptorValue(psd::RawValue{{'l', 'o', 'n', 'g'}, {0, 0, 0, 7}}));
  EXPECT_EQ(blur.descriptor->items[1].second, psd::DescriptorValue(true));
  // name, class id, count, then key, type and value of each item.
  EXPECT_EQ(blur.descriptor_bytes.size(), 4u + 8u + 4u + (8u + 4u + 4u) + (8u + 4u + 1u));
  EXPECT_TRUE(set->actions[1].steps.empty());
  EXPECT_EQ(set->warnings, std::vector<std::string>{"10 trailing bytes ignored"});
}

TEST(AtnRead, Failures) {
  // Version 16 is accepted, so the failure comes from the next field, at offset 4.
  EXPECT_EQ(atn_error(AtnBytes().u32(16)),
            "unexpected end of data at offset 4 (needed 4 more bytes)");
  EXPECT_EQ(atn_error(AtnBytes().u32(12)),
            "unsupported: actions file version 12 (only version 16, Photoshop 6 and later, is "
            "supported)");
  // Counts are checked against the bytes first, then against their caps.
  EXPECT_EQ(atn_error(AtnBytes().set("s", 3)),
            "unexpected end of data at offset 15 (needed 45 more bytes)");
  AtnBytes many;
  // Supplies 15 bytes for each of the 10001 actions, so the byte check passes and the cap is what
  // fails.
  many.set("s", 10001).raw(std::string(10001 * 15, '\0'));
  EXPECT_EQ(atn_error(many), "limit exceeded: too many actions in one set");
  AtnBytes steps;
  // The same idea for steps, with 20 bytes for each of 100001.
  steps.set("s", 1).action("a", 100001).raw(std::string(100001 * 20, '\0'));
  EXPECT_EQ(atn_error(steps), "limit exceeded: too many steps in one action");
  AtnBytes kind;
  // The 16 extra bytes bring the step to 24, above the 20-byte minimum, so the reader gets as far
  // as the event kind.
  kind.set("s", 1).action("a", 1).u32(0).raw("text").raw(std::string(16, '\0'));
  EXPECT_EQ(atn_error(kind), "invalid data: unknown event kind \"text\"");
  AtnBytes flag;
  // A flag of 1 is rejected, while the 0xFFFFFFFF used in the next case leads the reader into a
  // descriptor.
  flag.set("s", 1).action("a", 1).u32(0x01010000).raw("long").raw("Mk  ").byte_string("").u32(1);
  flag.raw(std::string(8, '\0'));
  EXPECT_EQ(atn_error(flag), "invalid data: bad descriptor flag 1");
  AtnBytes cut;
  cut.set("s", 1).action("a", 1).u32(0x01010000).raw("long").raw("Mk  ").byte_string("");
  cut.u32(0xFFFFFFFF).raw(std::string(8, '\0'));
  // Searching backwards from position 0 can match only at the start, so the exact offset and count
  // are left open.
  EXPECT_EQ(atn_error(cut).rfind("unexpected end of data", 0), 0u) << atn_error(cut);
}

// Lists nest one level per element; past depth 64 the reader stops instead of recursing on.
TEST(AtnRead, DescriptorNestingHasALimit) {
  AtnBytes descriptor;
  descriptor.unicode("").u32(0).raw("null").u32(1).u32(0).raw("Lst ");
  // Each round opens a list with one element, and the bool after the loop fills the innermost. The
  // data is complete, so depth is the only reason to fail.
  for (int i = 0; i < 200; ++i)
    descriptor.raw("VlLs").u32(1);
  descriptor.raw("bool").u8(1);
  psd::PsdCursor cursor(descriptor.bytes);
  auto read = psd::read_descriptor(cursor, 0);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().display(), "limit exceeded: descriptor nesting too deep");
  // A failed read leaves the caller's cursor where it was.
  EXPECT_EQ(cursor.position(), 0u);
}

// One item of each kind: read into the record where it has a place, walked through and kept
// byte for byte otherwise, the cursor ending right after the descriptor.
TEST(AtnRead, DescriptorValueKinds) {
  // Wraps a value as the only item of a descriptor. Name, class id, count, key and type take 4 + 8
  // + 4 + 8 + 4 bytes, so the value starts at offset 28.
  const auto one_item = [](const char *type, const AtnBytes &value) {
    AtnBytes d;
    d.unicode("").u32(0).raw("null").u32(1).u32(0).raw("Key ").raw(type);
    d.bytes.insert(d.bytes.end(), value.bytes.begin(), value.bytes.end());
    return d;
  };
  AtnBytes klass;
  klass.unicode("C").u32(0).raw("Lyr ");
  AtnBytes reference;
  // Three reference items of different forms, so the walker has to get the size of each right to
  // reach the next.
  reference.u32(3).raw("prop").unicode("").u32(0).raw("Lyr ").u32(0).raw("Nm  ");
  reference.raw("Enmr").unicode("").u32(0).raw("Lyr ").u32(0).raw("Ordn").u32(0).raw("Trgt");
  reference.raw("name").unicode("").u32(0).raw("Lyr ").unicode("Layer 1");
  AtnBytes list;
  // Two elements of different types, since every list element carries its own type.
  list.u32(2).raw("long").u32(1).raw("TEXT").unicode("x");
  AtnBytes nested;
  nested.unicode("").u32(0).raw("Objc").u32(0);
  AtnBytes ob_array;
  ob_array.u32(16).bytes.insert(ob_array.bytes.end(), nested.bytes.begin(), nested.bytes.end());
  struct Case {
    const char *type;
    AtnBytes value;
    // True where the value is expected to be kept as bytes and not read into a field.
    bool raw;
  };
  const std::vector<Case> cases = {
      {"TEXT", AtnBytes().unicode("hi"), false},
      {"enum", AtnBytes().u32(0).raw("Ordn").u32(0).raw("Trgt"), false},
      {"UntF", AtnBytes().raw("#Pxl").u32(0x40000000).u32(0), false},
      {"doub", AtnBytes().u32(0x3FF00000).u32(0), false},
      {"Objc", nested, false},
      {"comp", AtnBytes().u32(0).u32(5), true},
      {"type", klass, true},
      {"GlbC", klass, true},
      {"tdta", AtnBytes().u32(3).raw("abc"), true},
      {"UnFl", AtnBytes().raw("#Prc").u32(1).u32(0).u32(0), true},
      {"VlLs", list, true},
      {"obj ", reference, true},
      {"ObAr", ob_array, true},
  };
  for (const auto &c : cases) {
    const AtnBytes d = one_item(c.type, c.value);
    psd::PsdCursor cursor(d.bytes);
    auto read = psd::read_descriptor(cursor, 0);
    ASSERT_TRUE(read) << c.type << ": " << read.error().display();
    // A wrong size for any kind would leave bytes over or run short.
    EXPECT_EQ(cursor.remaining(), 0u) << c.type;
    const auto &value = read->items.at(0).second;
    // Null when the variant holds something other than raw bytes.
    const auto *raw = std::get_if<psd::RawValue>(&value);
    EXPECT_EQ(raw != nullptr, c.raw) << c.type;
    if (raw) {
      EXPECT_EQ(raw->bytes, c.value.bytes) << c.type;
    }
  }
  const auto text = one_item("TEXT", AtnBytes().unicode("hi"));
  psd::PsdCursor cursor(text.bytes);
  EXPECT_EQ(psd::read_descriptor(cursor, 0)->items[0].second,
            psd::DescriptorValue(std::string("hi")));

  // The size of an unknown type can't be worked out, so the reader has to fail, not skip it.
  const auto unknown = one_item("what", AtnBytes());
  psd::PsdCursor at_unknown(unknown.bytes);
  EXPECT_EQ(psd::read_descriptor(at_unknown, 0).error().display(),
            "unsupported: descriptor OSType what");
  const auto bad_ref = one_item("obj ", AtnBytes().u32(1).raw("huh?").u32(0));
  psd::PsdCursor at_ref(bad_ref.bytes);
  EXPECT_EQ(psd::read_descriptor(at_ref, 0).error().display(),
            "unsupported: reference item type huh?");
  // The count ends at offset 32, and a million elements of at least 4 bytes each need 4000000
  // more.
  const auto huge_list = one_item("VlLs", AtnBytes().u32(1000000));
  psd::PsdCursor at_list(huge_list.bytes);
  EXPECT_EQ(psd::read_descriptor(at_list, 0).error().display(),
            "unexpected end of data at offset 32 (needed 4000000 more bytes)");
}

TEST(AtnRead, TextDecoding) {
  const std::uint8_t bad[] = {'a', 0xFF, 'b'};
  // The invalid byte turns into U+FFFD, and its neighbours stay. The literal is split because the
  // b would otherwise be read as part of the hex escape.
  EXPECT_EQ(psd::utf8_replacing(bad), "a\xEF\xBF\xBD"
                                      "b");
  // The explicit length of 5 keeps both NULs in the input, and the conversion must drop them.
  EXPECT_EQ(psd::unicode_to_string(std::u16string(u"Set\0\0", 5)), "Set");
  // Half of a surrogate pair has no UTF-8 form, so it also becomes U+FFFD.
  EXPECT_EQ(psd::unicode_to_string(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
