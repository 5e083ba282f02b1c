// Data sets: the CSV reader, importing rows as data sets, applying one to a document (visibility
// and pixel replacement, with images our codecs write at test time) and the two file commands
// on the real catalogue.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/csv_rows.hpp"
#include "engine/data_sets.hpp"

#include "support/expected_matchers.hpp"

#include "codecs/decode.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"
#include "format/open_bundle.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

TEST(CsvRows, FieldsQuotesAndLineBreaks) {
  using Rows = std::vector<engine::CsvRow>;
  const std::tuple<const char *, char, Rows> cases[] = {
      {"a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2", ',', {{"a", "b"}, {"1", "2"}}},
      {"a\rb", ',', {{"a"}, {"b"}}},
      {"\"x, y\",\"say \"\"hi\"\"\"\n", ',', {{"x, y", "say \"hi\""}}},
      {"\"two\nlines\",z", ',', {{"two\nlines", "z"}}},
      {"a,,\n", ',', {{"a", "", ""}}},
      {"a\tb,c", '\t', {{"a", "b,c"}}},
      {"\"\"", ',', {{""}}},
      {"", ',', {}},
      {"\n\n", ',', {{""}, {""}}},
  };
  for (const auto &[text, delimiter, rows] : cases) {
    auto read = engine::read_csv_rows(text, delimiter);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_EQ(*read, rows) << text;
  }
  EXPECT_EQ(engine::read_csv_rows("a\n\"open,\nstill", ',').error(),
            "line 2: a quoted field is not closed");
  EXPECT_EQ(engine::read_csv_rows("\"a\nb\",c\n\"d\"e", ',').error(),
            "line 3: text after the closing quote of a field");
}

// A document with a visible red pixel layer "Badge" (box 10,10 - 30,30) and the variables
// "show" (its visibility), "photo" (its pixels, by `method` and `align`) and "title" (text).
struct DataSetDocument {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::uint64_t badge = 0;

  explicit DataSetDocument(json photo_options = json::object()) {
    doc::Document document = engine_test::small_document(40, 40);
    document.name = "flyer.psd";
    raster::fill_rect(engine_test::surface_of(document.layers[0]), {10, 10, 30, 30},
                      std::vector<float>{1, 0, 0, 1});
    badge = document.layers[0].id;
    json photo{{"name", "photo"}, {"layer", badge}, {"type", "pixelReplacement"}};
    photo.update(photo_options);
    document.variables.defs.json() =
        json::array({json{{"name", "show"}, {"layer", badge}, {"type", "visibility"}}, photo,
                     json{{"name", "title"}, {"layer", badge}, {"type", "textReplacement"}}});
    engine::add_document(engine, std::move(document));
  }
  const doc::Document &document() const { return *engine::active_entry(engine)->state; }
  void set_data_sets(json sets) {
    doc::Document copy = document();
    copy.variables.data_sets.json() = std::move(sets);
    engine::active_entry(engine)->state = std::make_shared<const doc::Document>(std::move(copy));
  }
};

TEST(DataSetImport, HeaderNamesTheVariablesAndRowsBecomeSets) {
  DataSetDocument s;
  const std::uint64_t revision = engine::active_entry(s.engine)->revision;
  auto imported = engine::import_data_sets_text(
      s.engine, "\xEF\xBB\xBFname,show,title,extra\nRed,TRUE,Sale,x\n,false,\"A, B\"\n\n",
      json::object());
  ASSERT_THAT(imported, HasValue(json{{"imported", 2}}));
  EXPECT_EQ(s.document().variables.data_sets.json(), json::parse(R"([
    {"name": "Red", "values": [{"kind": "visibility", "value": true, "variable": "show"},
                               {"kind": "text", "value": "Sale", "variable": "title"},
                               {"kind": "text", "value": "x", "variable": "extra"}]},
    {"name": "Data Set 2", "values": [{"kind": "visibility", "value": false, "variable": "show"},
                                      {"kind": "text", "value": "A, B", "variable": "title"}]}])"));
  EXPECT_EQ(engine::active_entry(s.engine)->revision, revision + 1);
  EXPECT_EQ(engine::active_entry(s.engine)->history.current_name, "Open");

  // A first column that names a variable is a value column; sets are numbered on from the
  // ones already there. A tab splits like a comma; an empty delimiter is a comma.
  ASSERT_THAT(engine::import_data_sets_text(s.engine, "show\tphoto\ntrue\tp.png\n",
                                            json{{"delimiter", "\tx"}}),
              HasValue(json{{"imported", 1}}));
  EXPECT_EQ(s.document().variables.data_sets.json()[2]["name"], "Data Set 3");
  EXPECT_EQ(s.document().variables.data_sets.json()[2]["values"][1]["kind"], "pixels");
  ASSERT_THAT(engine::import_data_sets_text(s.engine, "n,title\nx,y\n", json{{"delimiter", ""}}),
              HasValue(json{{"imported", 1}}));
}

TEST(DataSetImport, RefusesWhatItCannotRead) {
  DataSetDocument s;
  const std::string prefix = "invalid parameters for `file.import.variableDataSets`: ";
  const std::pair<const char *, std::string> refused[] = {
      {"name,show\nA,maybe\n",
       prefix + "row 2: `maybe` is neither true nor false for the visibility variable `show`"},
      {"name,show\nA,true,extra\n", prefix + "row 2 has 3 fields but the header 2"},
      {"name,,show\n", prefix + "column 2 of the header names no variable"},
      {"\n\n", prefix + "the file has no header row"},
      {"name\n\"open", prefix + "line 2: a quoted field is not closed"},
  };
  for (const auto &[text, error] : refused)
    EXPECT_THAT(engine::import_data_sets_text(s.engine, text, json::object()), HasErrorText(error))
        << text;
  EXPECT_THAT(engine::import_data_sets_text(s.engine, "a\n", json{{"delimiter", "\""}}),
              HasErrorText(prefix + "`delimiter` must be an ASCII character other than a quote "
                                    "or a line break"));
  EXPECT_EQ(s.document().variables.data_sets.json(), json::array()); // nothing half imported
  engine::Engine empty = engine::engine_new(engine::command_catalogue());
  EXPECT_THAT(engine::import_data_sets_text(empty, "a\n", json::object()),
              HasErrorText("no active document"));
}

doc::SharedBytes data_set_png(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> samples;
  for (std::uint32_t i = 0; i < width * height; ++i)
    samples.insert(samples.end(), {0, 0, 255, 255});
  auto image = codecs::new_flat_image(width, height, codecs::ChannelLayout::Rgba,
                                      {codecs::SampleType::U8, std::move(samples)});
  return std::make_shared<const std::vector<std::uint8_t>>(
      *codecs::save_image(*image, codecs::ImageFormat::Png, {}));
}

engine::ImageFileReader reader_of(std::map<std::string, doc::SharedBytes> files) {
  return [files](const std::string &path) -> engine::EngineResult<doc::SharedBytes> {
    const auto it = files.find(path);
    if (it == files.end())
      return std::unexpected(engine::EngineError::message("read `" + path + "`: missing"));
    return it->second;
  };
}

// The painted rectangle of the badge layer after applying one pixels value.
geom::IntRect placed_box(const json &options) {
  DataSetDocument s(options);
  doc::Document copy = s.document();
  const json set{{"name", "P"},
                 {"values", {{{"variable", "photo"}, {"kind", "pixels"}, {"value", "wide.png"}}}}};
  auto applied = engine::apply_data_set(copy, copy.variables, set,
                                        reader_of({{"wide.png", data_set_png(10, 5)}}));
  EXPECT_TRUE(applied) << applied.error().display();
  return raster::content_bounds(engine_test::surface_of(copy.layers[0]));
}

TEST(DataSetApply, PixelsArePlacedIntoTheLayersBox) {
  // A 10 x 5 image into the 20 x 20 box at (10, 10).
  const std::pair<json, geom::IntRect> cases[] = {
      {json::object(), {10, 15, 30, 25}},
      {{{"method", "fill"}}, {0, 10, 40, 30}},
      {{{"method", "fill"}, {"clip", true}}, {10, 10, 30, 30}},
      {{{"method", "asIs"}, {"align", "topLeft"}}, {10, 10, 20, 15}},
      {{{"method", "asIs"}, {"align", "bottomRight"}}, {20, 25, 30, 30}},
      {{{"method", "conform"}}, {10, 10, 30, 30}},
      {{{"method", "Fill"}, {"align", "Center"}}, {10, 15, 30, 25}},
  };
  for (const auto &[options, box] : cases)
    EXPECT_EQ(placed_box(options), box) << options;
}

TEST(DataSetApply, AnOutsizeFillIsRefused) {
  DataSetDocument s(json{{"method", "fill"}});
  doc::Document copy = s.document();
  const json set{{"name", "P"},
                 {"values", {{{"variable", "photo"}, {"kind", "pixels"}, {"value", "thin.png"}}}}};
  // 1 x 2000 filling the 20 x 20 box is scaled by 20: 20 x 40000 fits; 1 x 20000 would not.
  EXPECT_TRUE(engine::apply_data_set(copy, copy.variables, set,
                                     reader_of({{"thin.png", data_set_png(1, 2000)}})));
  EXPECT_THAT(engine::apply_data_set(copy, copy.variables, set,
                                     reader_of({{"thin.png", data_set_png(1, 20000)}})),
              HasErrorText("the scaled image would be 20 × 400000 pixels; the limit is 300000 "
                           "pixels per side"));
}

TEST(DataSetApply, VisibilityAndSkippedValues) {
  DataSetDocument s;
  doc::Document copy = s.document();
  const json set{{"name", "Hide"},
                 {"values",
                  {{{"variable", "show"}, {"kind", "visibility"}, {"value", false}},
                   {{"variable", "nobody"}, {"kind", "visibility"}, {"value", true}},
                   {{"variable", "show"}, {"kind", "text"}, {"value", "kind mismatch"}},
                   {{"variable", "title"}, {"kind", "text"}, {"value", "not a type layer"}}}}};
  ASSERT_TRUE(engine::apply_data_set(copy, copy.variables, set, reader_of({})));
  EXPECT_FALSE(copy.layers[0].visible);
  EXPECT_TRUE(s.document().layers[0].visible);

  const json missing{{"name", "M"},
                     {"values", {{{"variable", "photo"}, {"kind", "pixels"}, {"value", "x.png"}}}}};
  EXPECT_THAT(engine::apply_data_set(copy, copy.variables, missing, reader_of({})),
              HasErrorText("read `x.png`: missing"));
  EXPECT_THAT(
      engine::apply_data_set(copy, copy.variables, missing, engine::document_folder_reader()),
      HasErrorText("the image x.png is not opened: the path is relative and the "
                   "document has not been saved"));
}

struct DataSetFiles : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("data-sets-" + std::to_string(::getpid()));
  DataSetDocument s;
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    s.set_data_sets(json::parse(R"([
      {"name": "Red Sale", "values": [{"kind": "visibility", "value": true, "variable": "show"}]},
      {"name": "Blue Sale", "values": [{"kind": "visibility", "value": false, "variable": "show"}]}
    ])"));
  }
  void TearDown() override { fs::remove_all(dir); }
  engine::EngineResult<json> run(std::string_view id, json params) {
    return engine::execute_and_wait(s.engine, id, std::move(params));
  }
  static int alpha_at(const fs::path &file, std::uint32_t x, std::uint32_t y) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto image = codecs::decode_detected(bytes, codecs::DecodeLimits{});
    if (!image)
      return -1;
    const auto rgba =
        codecs::convert_flat_image(*image, codecs::ChannelLayout::Rgba, codecs::SampleType::U8);
    return rgba.samples[(std::size_t{y} * rgba.width + x) * 4 + 3];
  }
};

TEST_F(DataSetFiles, ExportWritesOneFilePerSetAndLeavesTheDocument) {
  const std::string out = (dir / "out").string();
  const auto history = engine::active_entry(s.engine)->history.current_name;
  const auto revision = engine::active_entry(s.engine)->revision;
  auto exported =
      run("file.export.dataSetsAsFiles", {{"dir", out}, {"naming", "{document}-{index}-{name}"}});
  ASSERT_THAT(exported, HasValue());
  EXPECT_EQ(*exported,
            (json{{"count", 2},
                  {"files", {out + "/flyer-001-Red_Sale.png", out + "/flyer-002-Blue_Sale.png"}}}));
  EXPECT_EQ(alpha_at(dir / "out" / "flyer-001-Red_Sale.png", 15, 15), 255);
  EXPECT_EQ(alpha_at(dir / "out" / "flyer-002-Blue_Sale.png", 15, 15), 0);
  EXPECT_TRUE(s.document().layers[0].visible);
  EXPECT_EQ(engine::active_entry(s.engine)->revision, revision);
  EXPECT_EQ(engine::active_entry(s.engine)->history.current_name, history);
}

TEST_F(DataSetFiles, AVelmarExportHoldsEachSetUnderItsFilesName) {
  const std::string out = (dir / "bundles").string();
  ASSERT_THAT(run("file.export.dataSetsAsFiles", {{"dir", out}, {"format", "velmar"}}), HasValue());
  for (const char *file : {"Red_Sale.velmar", "Blue_Sale.velmar"}) {
    auto reopened = format::open_bundle(dir / "bundles" / file);
    ASSERT_THAT(reopened, HasValue()) << file;
    EXPECT_EQ(reopened->name, file);
    // The definitions come back in the form the data-set commands read, defaults filled in.
    const json &kept = reopened->variables.defs.json();
    const json &given = s.document().variables.defs.json();
    ASSERT_EQ(kept.size(), given.size()) << file;
    for (std::size_t i = 0; i < given.size(); ++i)
      for (const char *key : {"name", "layer", "type"})
        EXPECT_EQ(kept[i][key], given[i][key]) << file << " " << key;
    EXPECT_EQ(kept[1]["method"], "fit");
  }
}

TEST_F(DataSetFiles, ExportRefusesBeforeWritingAnything) {
  const std::string out = (dir / "none").string();
  const std::string prefix = "invalid parameters for `file.export.dataSetsAsFiles`: ";
  EXPECT_THAT(run("file.export.dataSetsAsFiles", json::object()),
              HasErrorText(prefix + "need `dir`"));
  EXPECT_THAT(run("file.export.dataSetsAsFiles", {{"dir", out}, {"naming", "cards"}}),
              HasErrorText(prefix + "data sets `Red Sale` and `Blue Sale` resolve to the same "
                                    "output `cards.png`; include {index} in `naming` to use "
                                    "distinct filenames"));
  EXPECT_THAT(run("file.export.dataSetsAsFiles", {{"dir", out}, {"dataSets", {"Green"}}}),
              HasErrorText(prefix + "no data sets to export"));
  EXPECT_THAT(run("file.export.dataSetsAsFiles", {{"dir", out}, {"format", "nope"}}),
              HasErrorText("export `Red Sale`: cannot save `Red_Sale.nope`: its extension names no "
                           "format this build writes"));
  EXPECT_FALSE(fs::exists(out));
  auto upper = run("file.export.dataSetsAsFiles",
                   {{"dir", out}, {"format", "PNG"}, {"dataSets", {"Blue Sale", 7}}});
  ASSERT_THAT(upper, HasValue());
  EXPECT_EQ((*upper)["files"], json({out + "/Blue_Sale.PNG"}));
}

TEST_F(DataSetFiles, ImportCommandReadsTheFile) {
  const fs::path csv = dir / "sets.csv";
  std::ofstream(csv) << "name,show\nGreen,true\n";
  ASSERT_THAT(run("file.import.variableDataSets", {{"path", csv.string()}}),
              HasValue(json{{"imported", 1}}));
  EXPECT_EQ(s.document().variables.data_sets.json().size(), 3u);
  std::ofstream(dir / "latin1.csv") << "name\nCaf\xE9\n";
  EXPECT_THAT(run("file.import.variableDataSets", {{"path", (dir / "latin1.csv").string()}}),
              HasErrorText((dir / "latin1.csv").string() + ": not UTF-8 text"));
  EXPECT_THAT(
      run("file.import.variableDataSets", json::object()),
      HasErrorText("invalid parameters for `file.import.variableDataSets`: missing \"path\""));
  EXPECT_THAT(run("file.import.variableDataSets", {{"path", (dir / "none.csv").string()}}),
              HasErrorText((dir / "none.csv").string() + ": No such file or directory"));
}

} // namespace
