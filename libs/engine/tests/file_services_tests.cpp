// The small services of the file commands that the headless session shares: file-name parts
// made from layer names, the TGA and DPX bit-depth parameters, template names and the
// bookkeeping of a document saved to a path.

#include "engine_fixture.hpp"

#include "engine/document_files.hpp"
#include "engine/engine.hpp"
#include "engine/file_names.hpp"
#include "engine/save_bits_params.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(SanitizeFileName, KeepsLettersOfAnyScriptAndReplacesTheRest) {
  // The ends are trimmed once, spaces first and then dots: " . dots . " loses its outer spaces,
  // then its outer dots, and keeps the inner spaces as " dots ". A text with nothing left gives
  // "layer". Bytes that are not valid UTF-8 give one underscore apiece. The last literal is split
  // because "\x01b" would be read as a single hex escape.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Layer 1", "Layer 1"},
      {"Ebene_2-neu.v3", "Ebene_2-neu.v3"},
      {"Café Ñandú", "Café Ñandú"},
      {"图层 ١٢", "图层 ١٢"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"tab\there", "tab_here"},
      {"..\\..\\etc", "_.._etc"},
      {"  padded  ", "padded"},
      {"..hidden", "hidden"},
      {"trailing...", "trailing"},
      {" . dots . ", " dots "},
      {"...", "layer"},
      {"   ", "layer"},
      {"", "layer"},
      {"\xff\xfe", "__"},
      {"a\x01"
       "b",
       "a_b"},
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(engine::sanitize_file_name(text), expected) << text;
}

TEST(SaveBitsParams, AbsentOrNullIsAutomaticAndListedValuesPass) {
  // Parameters that are not an object at all, such as null or an empty array, count as absent. The
  // return has two layers: the outer result tells whether the parameter was valid, and the
  // optional inside it is empty for automatic.
  for (const json &params : {json::object(), json{{"tgaBits", nullptr}, {"dpxBits", nullptr}},
                             json(nullptr), json::array()}) {
    EXPECT_EQ(engine::param_tga_bits(params, "file.save").value(), std::nullopt) << params;
    EXPECT_EQ(engine::param_dpx_bits(params, "file.save").value(), std::nullopt) << params;
  }
  for (const int bits : {24, 32})
    EXPECT_EQ(engine::param_tga_bits(json{{"tgaBits", bits}}, "file.save").value(), bits);
  for (const int bits : {8, 10, 12, 16})
    EXPECT_EQ(engine::param_dpx_bits(json{{"dpxBits", bits}}, "file.save").value(), bits);
}

TEST(SaveBitsParams, OtherValuesNameTheCommandAndTheGivenJson) {
  // The value must be a JSON integer, so 24.0 is refused although it equals 24. 280 is 256 + 24: a
  // check made after narrowing to one byte would accept it.
  const std::pair<json, std::string_view> tga[] = {{16, "16"},       {-24, "-24"},   {24.0, "24.0"},
                                                   {"32", "\"32\""}, {true, "true"}, {{24}, "[24]"},
                                                   {280, "280"}};
  for (const auto &[value, shown] : tga) {
    const auto bits = engine::param_tga_bits(json{{"tgaBits", value}}, "file.saveAs");
    // error() may be read only from a result that holds an error, so a wrong success has to end
    // the test here.
    ASSERT_FALSE(bits) << value;
    EXPECT_EQ(bits.error(),
              engine::EngineError::invalid_params(
                  "file.saveAs", fmt::format("`tgaBits` must be 24 or 32, got {}", shown)));
  }
  // 32 is valid for TGA but not for DPX, and 264 is 256 + 8, which would look like 8 after
  // narrowing to a byte.
  const std::pair<json, std::string_view> dpx[] = {
      {9, "9"}, {32, "32"}, {0, "0"}, {264, "264"}, {10.5, "10.5"}, {"auto", "\"auto\""}};
  for (const auto &[value, shown] : dpx) {
    const auto bits = engine::param_dpx_bits(json{{"dpxBits", value}}, "file.saveAs");
    ASSERT_FALSE(bits) << value;
    EXPECT_EQ(bits.error().display(),
              fmt::format("invalid parameters for `file.saveAs`: `dpxBits` must be 8, 10, 12 or "
                          "16, got {}",
                          shown));
  }
}

// The engine gets no command catalogue, since these tests call the functions directly. Documents
// are added in the order of the names, so documents[0] carries the first one.
engine::Engine engine_with_documents(std::initializer_list<std::string_view> names) {
  engine::Engine engine;
  for (const std::string_view name : names) {
    doc::Document document = engine_test::small_document(8, 8);
    document.name = std::string(name);
    engine::add_document(engine, std::move(document), std::nullopt);
  }
  return engine;
}

TEST(DocumentFiles, TemplateNamesSkipOpenDocuments) {
  const engine::Engine none = engine_with_documents({});
  EXPECT_EQ(engine::template_document_name(none, "a/brochure.psdt"), "Untitled-1");
  EXPECT_EQ(engine::template_document_name(none, "C:\\t\\Card.PSDT"), "Untitled-1");
  // The lowest free number is taken, so the gap at 2 is used although Untitled-3 is open.
  // "untitled-2" does not occupy it, because names are compared with case.
  const engine::Engine some = engine_with_documents({"Untitled-1", "Untitled-3", "untitled-2"});
  EXPECT_EQ(engine::template_document_name(some, "card.psdt"), "Untitled-2");
  const engine::Engine run = engine_with_documents({"Untitled-1", "Untitled-2"});
  EXPECT_EQ(engine::template_document_name(run, "card.psdt"), "Untitled-3");
  // The extension must end the last path component and follow a stem, so a directory ending in
  // .psdt or a bare ".psdt" gives no name.
  for (const std::string_view path : {"card.psd", "psdt", "card.psdt.png", "x.psdt/card", ".psdt"})
    EXPECT_EQ(engine::template_document_name(none, path), std::nullopt) << path;
}

TEST(DocumentFiles, LayeredFormatsByNameAndPath) {
  for (const std::string_view format : {"velmar", "psd", "psb"})
    EXPECT_TRUE(engine::is_layered_format(format)) << format;
  // Format names are matched with case, so "PSD" fails here, while the path check below accepts
  // "B.PSB".
  for (const std::string_view format : {"png", "tiff", "PSD", "", "psdt", "jpg"})
    EXPECT_FALSE(engine::is_layered_format(format)) << format;
  const doc::Document document = engine_test::small_document(8, 8);
  for (const std::string_view path : {"a/b.psd", "B.PSB", "x\\y.Velmar", "v1.2.psd"})
    EXPECT_TRUE(engine::is_layered_format_path(document, path)) << path;
  for (const std::string_view path : {"a.psd/b.png", "psd", ".psd", "a.tif", "a.psd.jpg"})
    EXPECT_FALSE(engine::is_layered_format_path(document, path)) << path;
}

TEST(DocumentFiles, SetDocumentFileRenamesOnlyItsOwnStateAndMarksSaved) {
  engine::Engine engine = engine_with_documents({"Untitled"});
  engine::DocumentEntry &entry = engine.documents[0];
  // The state is a shared pointer to an immutable document. This copy keeps the old document
  // alive, so a rename done in place would show up in it.
  const engine::DocState before = entry.state;
  // The two revisions start apart, so their equality after the call shows that the call set it.
  entry.revision = 7;
  entry.clean_revision = 3;
  engine::set_document_file(entry, "C:\\work/out\\poster.psd");
  EXPECT_EQ(entry.state->name, "poster.psd");
  EXPECT_EQ(before->name, "Untitled") << "the older state, kept by history, is not renamed";
  EXPECT_EQ(entry.state->layers.size(), before->layers.size());
  EXPECT_EQ(entry.path, "C:\\work/out\\poster.psd");
  EXPECT_EQ(entry.clean_revision, entry.revision);

  const engine::DocState named = entry.state;
  entry.revision = 12;
  engine::set_document_file(entry, "elsewhere/poster.psd");
  // This compares pointers, so even an equal copy of the document would fail.
  EXPECT_EQ(entry.state, named) << "an unchanged name keeps the state";
  EXPECT_EQ(entry.path, "elsewhere/poster.psd");
  EXPECT_EQ(entry.clean_revision, 12u);
}

} // namespace
