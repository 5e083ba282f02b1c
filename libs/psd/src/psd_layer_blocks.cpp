/*
 * Decodes the tagged blocks of a layer into typed values, builds some of them, and answers
 * questions about a layer from the result. layer_block_value picks the decoding by key. The layer
 * accessors find a block and go through typed, which treats a failed decode like a missing value,
 * so a damaged block leads to a fallback instead of an error. The divider and name blocks built
 * here follow the layouts that the readers expect.
 */
#include "psd/psd_layer_blocks.hpp"

#include "psd/descriptor_read.hpp"
#include "psd/psd_bytes.hpp"
#include "psd_fail.hpp"

#include "base/utf8.hpp"

#include <algorithm>

namespace psd {
namespace {

// The pointer refers into record.blocks and is valid only until that vector changes.
const TaggedBlock *first_block(const LayerRecord &record, const FourCC &key) {
  const auto found = std::find_if(record.blocks.begin(), record.blocks.end(),
                                  [&](const TaggedBlock &b) { return b.key == key; });
  return found == record.blocks.end() ? nullptr : &*found;
}

std::string latin1_or_utf8(const Bytes &name) {
  const std::string_view text(reinterpret_cast<const char *>(name.data()), name.size());
  // Valid UTF-8 is kept as it is. Otherwise each byte becomes the code point of the same number: a
  // lone 0xE9 becomes U+00E9, stored as C3 A9.
  if (base::is_valid_utf8(text))
    return std::string(text);
  std::string out;
  for (const std::uint8_t byte : name)
    base::append_utf8(out, byte);
  return out;
}

// Each listed key must have at least four characters, because the comparison reads as many as a
// FourCC holds.
bool is_one_of(const FourCC &key, std::initializer_list<const char *> keys) {
  for (const char *k : keys)
    if (std::equal(key.begin(), key.end(), k))
      return true;
  return false;
}

} // namespace

// There are three outcomes: an error when a known key has unusable data, an empty optional when
// the key has no typed form, and otherwise the value. Bytes left over after a value are not
// reported.
PsdResult<std::optional<LayerBlockValue>> layer_block_value(const TaggedBlock &block) {
  const FourCC &key = block.key;
  PsdCursor cursor(block.data);
  if (is_one_of(key, {"clbl", "infx", "tsly", "lmgm", "vmgm", "knko", "iOpa"})) {
    auto byte = cursor.read_u8();
    if (!byte)
      return fail(byte);
    // These two keep the byte as stored; the other keys in the list are reduced to true or false.
    if (is_one_of(key, {"knko", "iOpa"}))
      return LayerBlockValue(LayerByte{key, *byte});
    return LayerBlockValue(LayerFlag{key, *byte != 0});
  }
  if (key == fourcc("lclr")) {
    auto label = cursor.read_u16();
    if (!label)
      return fail(label);
    return LayerBlockValue(ColorLabel{*label});
  }
  if (key == fourcc("lyid") || key == fourcc("lspf")) {
    auto value = cursor.read_u32();
    if (!value)
      return fail(value);
    return key == fourcc("lyid") ? LayerBlockValue(LayerIdValue{*value})
                                 : LayerBlockValue(Protection{*value});
  }
  if (key == fourcc("lnsr")) {
    auto source = read_fourcc(cursor);
    if (!source)
      return fail(source);
    return LayerBlockValue(NameSource{*source});
  }
  if (key == fourcc("luni")) {
    auto units = read_unicode_string(cursor);
    if (!units)
      return fail(units);
    return LayerBlockValue(UnicodeName{unicode_to_string(*units)});
  }
  if (key == fourcc("lsct") || key == fourcc("lsdk")) {
    auto divider = read_section_divider(block.data);
    if (!divider)
      return fail(divider);
    return LayerBlockValue(*divider);
  }
  if (key == fourcc("shmd"))
    return LayerBlockValue(MetadataSettings{block.data});
  return std::optional<LayerBlockValue>{};
}

TaggedBlock make_luni_block(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  TaggedBlock block;
  block.key = fourcc("luni");
  // The count is in UTF-16 units, not bytes or characters, and no terminator is added.
  put_u32(block.data, static_cast<std::uint32_t>(units.size()));
  for (const char16_t unit : units)
    put_u16(block.data, unit);
  // Rounds up to a multiple of 4: three units take 4 + 6 = 10 bytes and are padded to 12.
  block.data.resize((block.data.size() + 3) / 4 * 4, 0);
  return block;
}

TaggedBlock make_lsct_block(const SectionDivider &divider) {
  TaggedBlock block;
  block.key = fourcc("lsct");
  put_u32(block.data, divider.value);
  // The reader finds fields by offset, so the sub type can only follow a blend key; without a
  // blend it is not written. The block is 4, 12 or 16 bytes long.
  if (divider.blend) {
    put_bytes(block.data, fourcc("8BIM"));
    put_bytes(block.data, divider.blend->key);
    if (divider.sub_type)
      put_u32(block.data, *divider.sub_type);
  }
  return block;
}

PsdResult<SectionDivider> read_section_divider(std::span<const std::uint8_t> data) {
  if (data.size() < 4)
    return std::unexpected(PsdError::eof(0, 4 - data.size()));
  PsdCursor cursor(data);
  SectionDivider divider;
  divider.value = *cursor.read_u32();
  // Values above 3 map to Unknown, while the number itself stays in value for writing back.
  divider.kind = divider.value <= 3 ? static_cast<SectionDivider::Kind>(divider.value)
                                    : SectionDivider::Kind::Unknown;
  // The signature and blend key are read only when all eight bytes are there. Between 5 and 11
  // bytes, the extra ones are ignored.
  if (data.size() >= 12) {
    const FourCC signature = *read_fourcc(cursor);
    if (signature != fourcc("8BIM"))
      return std::unexpected(PsdError::signature(signature, "8BIM"));
    divider.blend = PsdBlendMode::from_key(*read_fourcc(cursor));
  }
  // Sixteen bytes imply that the branch above has run, so the cursor stands at offset 12.
  if (data.size() >= 16)
    divider.sub_type = *cursor.read_u32();
  return divider;
}

namespace {

// The typed value of `block` when it decodes to a T.
template <class T> std::optional<T> typed(const TaggedBlock &block) {
  auto value = layer_block_value(block);
  // The first test catches a failed decode, the second a key without a typed form.
  if (!value || !*value)
    return std::nullopt;
  if (const T *typed_value = std::get_if<T>(&**value))
    return *typed_value;
  return std::nullopt;
}

} // namespace

std::optional<SectionDivider> layer_section_divider(const LayerRecord &record) {
  // lsct is preferred, but if it is missing or does not decode, lsdk is tried as well.
  for (const FourCC &key : {fourcc("lsct"), fourcc("lsdk")})
    if (const TaggedBlock *block = first_block(record, key))
      if (auto divider = typed<SectionDivider>(*block))
        return divider;
  return std::nullopt;
}

std::string layer_unicode_name(const LayerRecord &record) {
  // Goes on to the next luni block if one does not decode, unlike the lookups that use
  // first_block. The name in the layer record is the last resort.
  for (const TaggedBlock &block : record.blocks)
    if (block.key == fourcc("luni"))
      if (auto name = typed<UnicodeName>(block))
        return std::move(name->text);
  return latin1_or_utf8(record.name);
}

std::optional<std::uint32_t> layer_id(const LayerRecord &record) {
  const TaggedBlock *block = first_block(record, fourcc("lyid"));
  if (!block)
    return std::nullopt;
  const auto id = typed<LayerIdValue>(*block);
  return id ? std::optional<std::uint32_t>(id->id) : std::nullopt;
}

std::uint8_t layer_fill_opacity(const LayerRecord &record) {
  const TaggedBlock *block = first_block(record, fourcc("iOpa"));
  const auto opacity = block ? typed<LayerByte>(*block) : std::nullopt;
  // A missing or unreadable block means full opacity, 255.
  return opacity ? opacity->value : 255;
}

} // namespace psd
