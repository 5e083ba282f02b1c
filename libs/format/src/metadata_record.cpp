/*
 * Converts document metadata between the model, which holds raw bytes, and the manifest record,
 * which holds the text that the blob callback gives for them. Storage is reached only through the
 * put and get callbacks, so the conversion does not depend on where blobs live. The record's own
 * decoder takes a JSON array in fixed order as well as an object.
 */
#include "format/metadata_record.hpp"

#include "format/hex_key.hpp"
#include "records/metadata_codec.hpp"

namespace format {

namespace codec {

namespace {

constexpr std::size_t metadata_text_position = 2;

} // namespace

Status Codec<MetadataM>::decode(const json &j, MetadataM &out) {
  if (!j.is_array())
    return read_record(metadata_fields, j, out);
  MetadataM m;
  // Only the text may be absent without an error here, yet the elements after it may not. An array
  // of two elements therefore passes position 2 and is refused at position 3.
  const auto element = [&](std::size_t position, auto &value) -> Status {
    if (position < j.size())
      return codec::decode(j[position], value);
    if (position == metadata_text_position)
      return {};
    return invalid_length(position, "struct MetadataM with 5 elements");
  };
  Status status = element(0, m.xmp);
  if (status)
    status = element(1, m.exif);
  if (status)
    status = element(2, m.text);
  if (status)
    status = element(3, m.psd_resources);
  if (status)
    status = element(4, m.psd_global_blocks);
  if (!status)
    return status;
  // Tested after the five elements are decoded, so a bad element is reported ahead of a surplus
  // one.
  if (j.size() > 5)
    return invalid_length(j.size(), fewer_elements);
  out = std::move(m);
  return {};
}

} // namespace codec

namespace {

// A null buffer is stored as a blob of zero bytes, so the record has a blob text in either case.
std::string put(const PutBlob &put_blob, const doc::SharedBytes &bytes) {
  static const std::vector<std::uint8_t> none;
  return put_blob(bytes ? std::span<const std::uint8_t>(*bytes) : std::span(none));
}

} // namespace

MetadataM metadata_record(const doc::DocumentMetadata &metadata, const PutBlob &put_blob) {
  MetadataM m;
  m.xmp = metadata.xmp;
  // Absent Exif data stays unset in the record, unlike absent PSD data below, which becomes an
  // empty blob.
  if (metadata.exif)
    m.exif = put(put_blob, metadata.exif);
  for (const auto &[key, value] : metadata.text)
    m.text.emplace_back(key, value);
  for (const doc::PsdImageResource &resource : metadata.psd_image_resources)
    m.psd_resources.emplace_back(resource.id, resource.name, put(put_blob, resource.data));
  for (const doc::PsdGlobalBlock &block : metadata.psd_global_blocks)
    m.psd_global_blocks.emplace_back(hex_encode(block.signature), hex_encode(block.key),
                                     put(put_blob, block.data));
  return m;
}

std::expected<doc::DocumentMetadata, std::string> document_metadata(const MetadataM &record,
                                                                    const GetBlob &get_blob) {
  doc::DocumentMetadata metadata;
  metadata.xmp = record.xmp;
  if (record.exif) {
    auto exif = get_blob(*record.exif);
    if (!exif)
      return std::unexpected(std::move(exif.error()));
    metadata.exif = std::move(*exif);
  }
  for (const auto &[key, value] : record.text)
    metadata.text.emplace_back(key, value);
  for (const auto &[id, name, blob] : record.psd_resources) {
    auto data = get_blob(blob);
    if (!data)
      return std::unexpected(std::move(data.error()));
    metadata.psd_image_resources.push_back({id, name, std::move(*data)});
  }
  // Both hex texts are parsed before the blob is fetched, so a malformed signature or key is the
  // error reported even if the blob is unreadable too.
  for (const auto &[signature_text, key_text, blob] : record.psd_global_blocks) {
    auto signature = parse_hex_key(signature_text);
    if (!signature)
      return std::unexpected(std::move(signature.error()));
    auto key = parse_hex_key(key_text);
    if (!key)
      return std::unexpected(std::move(key.error()));
    auto data = get_blob(blob);
    if (!data)
      return std::unexpected(std::move(data.error()));
    metadata.psd_global_blocks.push_back({*signature, *key, std::move(*data)});
  }
  return metadata;
}

} // namespace format
