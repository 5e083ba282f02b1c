// The document metadata record: its two forms, its defaults and errors, the writer's output and
// the conversion to and from the document's metadata through the blob store.

#include "codec/json_text.hpp"
#include "format/hex_key.hpp"
#include "records/metadata_codec.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using format::MetadataM;
using format::codec::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Parses JSON text into MetadataM, writes records back as text and turns them into
// doc::DocumentMetadata and back, comparing exact values, output and error strings. Text goes
// through json::parse before the codec reads it, so inputs here must be well-formed JSON and a
// failure is a ReadError about their shape. The conversion tests use a blob store instead of text:
// its putter names the bytes, the record keeps the names, and its getter turns names back into
// bytes. Both callables point at the store, so it must outlive them.
std::expected<MetadataM, format::ReadError> read_metadata_text(const char *text) {
  return format::codec::read_value<MetadataM>(json::parse(text));
}

// Gives the indented form of the record, two spaces a level, where dump() on the same encoded
// value gives compact text.
std::string metadata_text(const MetadataM &m) {
  std::string text;
  format::codec::append_json_text(text, format::codec::encode(m));
  return text;
}

TEST(FormatMetadata, EmptyRecordReadsAndWritesWithoutText) {
  const MetadataM empty;
  // The keyed form may leave out xmp, exif and text, but not the two lists. The array form is
  // positional, so it holds all five values.
  EXPECT_THAT(read_metadata_text(R"({"psd_resources": [], "psd_global_blocks": []})"),
              HasValue(empty));
  EXPECT_THAT(read_metadata_text("[null, null, [], [], []]"), HasValue(empty));
  // An empty text list is left out of the output, while a null xmp or exif and the empty PSD lists
  // are still written.
  EXPECT_EQ(metadata_text(empty), "{\n  \"xmp\": null,\n  \"exif\": null,\n  \"psd_resources\": "
                                  "[],\n  \"psd_global_blocks\": []\n}");
}

TEST(FormatMetadata, FullRecordRoundTripsInBothDirections) {
  MetadataM m;
  m.xmp = "<x:xmpmeta/>";
  m.exif = std::string(64, 'a');
  m.text = {{"Author", "Ana"}, {"Title", "Dunes"}};
  // 65535 is the largest id that fits in 16 bits, so a narrower or signed type anywhere on the way
  // would change it.
  m.psd_resources = {{1036, "thumb", std::string(64, 'b')}, {65535, "", std::string(64, 'c')}};
  m.psd_global_blocks = {{"3842494d", "4c617972", std::string(64, 'd')}};
  const std::string text = metadata_text(m);
  EXPECT_THAT(format::codec::read_value<MetadataM>(json::parse(text)), HasValue(m));
  const json reread = json::parse(text);
  // The two outputs differ in layout, so both are parsed and compared as trees; only their content
  // has to agree.
  EXPECT_EQ(json::parse(format::codec::encode(m).dump()), reread);
  // Each text entry is written as a two-element array rather than a keyed object, and the comma
  // after its bracket shows that the second pair follows.
  EXPECT_NE(text.find("\"text\": [\n    [\n      \"Author\",\n      \"Ana\"\n    ],"),
            std::string::npos);
}

// Pairs an input with the whole error message expected, so a change of wording fails as well as a
// change of kind.
struct MetadataErrorCase {
  const char *text;
  const char *error;
};

TEST(FormatMetadata, ReaderErrorsNameTheirExpectation) {
  // For a short array the number reported is the index of the first element that has no default.
  // `[null]` stops at 1, but `[null, null]` takes the default for text at index 2 and stops at 3.
  // An array that is too long reports its real length and a different expectation. For ids, 65536
  // and -1 are integers out of range and so an invalid value, while 1.5 is an invalid type.
  const MetadataErrorCase cases[] = {
      {R"("x")", "invalid type: string \"x\", expected struct MetadataM"},
      {"null", "invalid type: null, expected struct MetadataM"},
      {R"({"xmp": null, "exif": null})", "missing field `psd_resources`"},
      {R"({"psd_resources": []})", "missing field `psd_global_blocks`"},
      {"[null, null]", "invalid length 3, expected struct MetadataM with 5 elements"},
      {"[]", "invalid length 0, expected struct MetadataM with 5 elements"},
      {"[null]", "invalid length 1, expected struct MetadataM with 5 elements"},
      {"[null, null, [], []]", "invalid length 4, expected struct MetadataM with 5 elements"},
      {"[null, null, [], [], [], 1]", "invalid length 6, expected fewer elements in array"},
      {R"({"xmp": 5, "psd_resources": [], "psd_global_blocks": []})",
       "invalid type: integer `5`, expected a string"},
      {R"({"text": {}, "psd_resources": [], "psd_global_blocks": []})",
       "invalid type: map, expected a sequence"},
      {R"({"text": ["a"], "psd_resources": [], "psd_global_blocks": []})",
       "invalid type: string \"a\", expected a tuple of size 2"},
      {R"({"text": [["Author"]], "psd_resources": [], "psd_global_blocks": []})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"text": [["a", "b", "c"]], "psd_resources": [], "psd_global_blocks": []})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"psd_resources": [[1, "n"]], "psd_global_blocks": []})",
       "invalid length 2, expected a tuple of size 3"},
      {R"({"psd_resources": [[65536, "n", "b"]], "psd_global_blocks": []})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"psd_resources": [[-1, "n", "b"]], "psd_global_blocks": []})",
       "invalid value: integer `-1`, expected u16"},
      {R"({"psd_resources": [[1.5, "n", "b"]], "psd_global_blocks": []})",
       "invalid type: floating point `1.5`, expected u16"},
      {R"({"psd_resources": [], "psd_global_blocks": [["a", "b", 3]]})",
       "invalid type: integer `3`, expected a string"},
  };
  for (const MetadataErrorCase &c : cases)
    EXPECT_THAT(read_metadata_text(c.text), HasErrorText(c.error)) << c.text;
}

// Counterpart to the refusal of 65536: the largest id is read unchanged. The unknown key is
// skipped, even with a fractional value.
TEST(FormatMetadata, ResourceIdAtItsLimitReads) {
  auto read = read_metadata_text(R"({"psd_resources": [[65535, "n", "b"]],
                                     "psd_global_blocks": [], "unknown": 1.5})");
  ASSERT_THAT(read, HasValue());
  EXPECT_EQ(std::get<0>(read->psd_resources.at(0)), 65535);
}

// The text and ids of this record can't be NaN or infinite, so there is nothing for the check to
// refuse. The path must also come back as it went in, since a caller goes on using it for the
// fields that follow.
TEST(FormatMetadata, NumberCheckNeverFails) {
  MetadataM m;
  m.text = {{"k", "v"}};
  format::CheckPath path(".document.metadata");
  EXPECT_TRUE(format::codec::check(m, path).has_value());
  EXPECT_EQ(path.text(), ".document.metadata");
}

// A blob store in memory keyed by a made-up name, enough to see every byte come back.
struct MemoryBlobs {
  // The transparent comparator lets the getter look up a string_view without building a string.
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> blobs;
  format::PutBlob putter() {
    return [this](std::span<const std::uint8_t> bytes) {
      // The name is built before the insertion below, so the first blob is blob0 and the next
      // blob1. Equal bytes put twice get two names, unlike in a store keyed by content.
      const std::string name = "blob" + std::to_string(blobs.size());
      blobs[name] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
      return name;
    };
  }
  format::GetBlob getter() const {
    return [this](std::string_view name) -> std::expected<doc::SharedBytes, std::string> {
      const auto it = blobs.find(name);
      // The error text matters: document_metadata hands it on unchanged, and the last test
      // compares it.
      if (it == blobs.end())
        return std::unexpected("missing blob " + std::string(name));
      // The bytes are copied into a new buffer, so the result doesn't depend on the map
      // afterwards.
      return std::make_shared<const std::vector<std::uint8_t>>(it->second);
    };
  }
};

doc::SharedBytes metadata_bytes(std::initializer_list<std::uint8_t> bytes) {
  // The list is passed as one object, which picks the vector's list constructor: {9} gives one
  // byte of value 9, not nine zero bytes.
  return std::make_shared<const std::vector<std::uint8_t>>(bytes);
}

TEST(FormatMetadata, DocumentMetadataTravelsThroughBlobs) {
  doc::DocumentMetadata metadata;
  metadata.xmp = "<xmp/>";
  metadata.exif = metadata_bytes({1, 2, 3});
  metadata.text = {{"Author", "Ana"}};
  metadata.psd_image_resources = {{1036, "thumb", metadata_bytes({9})}};
  // Signature and key are four raw characters here, while the record holds them as lower-case hex:
  // '8', 'B', 'I', 'M' are 38, 42, 49, 4d and give 3842494d.
  metadata.psd_global_blocks = {{{'8', 'B', 'I', 'M'}, {'L', 'm', 's', 'k'}, metadata_bytes({7})}};
  MemoryBlobs store;
  const MetadataM record = format::metadata_record(metadata, store.putter());
  EXPECT_EQ(std::get<0>(record.psd_global_blocks.at(0)), "3842494d");
  EXPECT_EQ(std::get<1>(record.psd_global_blocks.at(0)), "4c6d736b");
  auto back = format::document_metadata(record, store.getter());
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->xmp, metadata.xmp);
  // The getter builds new buffers, so the pointers differ by design and the bytes behind them are
  // compared.
  EXPECT_EQ(*back->exif, *metadata.exif);
  EXPECT_EQ(back->text, metadata.text);
  EXPECT_EQ(back->psd_image_resources.at(0).name, "thumb");
  EXPECT_EQ(*back->psd_image_resources.at(0).data, std::vector<std::uint8_t>{9});
  EXPECT_EQ(back->psd_global_blocks.at(0).key, metadata.psd_global_blocks[0].key);
  EXPECT_EQ(back->psd_global_blocks.at(0).signature, metadata.psd_global_blocks[0].signature);
}

TEST(FormatMetadata, BadBlockKeysAndMissingBlobsEndTheOpening) {
  MemoryBlobs store;
  // The blob that every case refers to exists, so the block key alone decides the result.
  store.blobs["b"] = {1};
  // Two different checks are told apart. Seven or nine digits, or a 'g', aren't hex at all; 4c6179
  // is valid hex but gives three bytes where a key needs four.
  const std::pair<const char *, const char *> cases[] = {
      {"4c61797", "bad hex `4c61797`"},
      {"4c6179721", "bad hex `4c6179721`"},
      {"4c61797g", "bad hex `4c61797g`"},
      {"4c6179", "bad 4-byte key `4c6179`"},
      {"4C617972", ""},
  };
  for (const auto &[key, error] : cases) {
    MetadataM m;
    m.psd_global_blocks = {{"3842494d", key, "b"}};
    auto back = format::document_metadata(m, store.getter());
    // A text that ends at its first character marks a case that has to succeed.
    if (*error == '\0')
      EXPECT_TRUE(back.has_value()) << key;
    else
      EXPECT_EQ(back.error(), error) << key;
  }
  MetadataM missing;
  // With both PSD lists empty, the exif name is the only one looked up.
  missing.exif = "nowhere";
  EXPECT_EQ(format::document_metadata(missing, store.getter()).error(), "missing blob nowhere");
}

} // namespace
