#pragma once
// The manifest form of the document's file metadata (the document record's "metadata"): the
// XMP packet as text, and the byte data (EXIF block, PSD image resources and global tagged
// blocks) by the blob names under which the bundle stores the bytes beside the manifest. A PSD
// block's signature and key are written as eight lowercase hexadecimal digits each.
//
// Turning the record into the document's metadata and back needs the bundle's blob store; the
// two conversions take it as a pair of callbacks so they stay apart from the container.

#include "doc/document_records.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace format {

struct MetadataM {
  std::optional<std::string> xmp;
  std::optional<std::string> exif; // blob name
  std::vector<std::tuple<std::string, std::string>> text;
  std::vector<std::tuple<std::uint16_t, std::string, std::string>> psd_resources; // id, name, blob
  std::vector<std::tuple<std::string, std::string, std::string>>
      psd_global_blocks; // sig, key, blob
  friend bool operator==(const MetadataM &, const MetadataM &) = default;
};

// Stores bytes in the bundle being written and answers their blob name.
using PutBlob = std::function<std::string(std::span<const std::uint8_t>)>;

// Reads the bytes of a blob by name from the bundle being opened, or the bundle's error text.
using GetBlob = std::function<std::expected<doc::SharedBytes, std::string>(std::string_view)>;

[[nodiscard]] MetadataM metadata_record(const doc::DocumentMetadata &metadata,
                                        const PutBlob &put_blob);

// Fails with the blob store's text or the hex-key texts ("bad hex `{}`", "bad 4-byte key `{}`").
[[nodiscard]] std::expected<doc::DocumentMetadata, std::string>
document_metadata(const MetadataM &record, const GetBlob &get_blob);

} // namespace format
