// The file dialog service: the dialog descriptions it builds and the answers it sends back.

#include "app/file_dialog.hpp"
#include "app/in_window_dialog.hpp"

#include <gtest/gtest.h>

namespace {

using app::DialogFilter;

// Checks the descriptions that describe_dialog builds for save, open and folder requests, then the
// answers that file_dialog_service sends once a choice comes back. answer_for joins the two ends:
// it supplies a facility that calls its callback at once, then reads the answer from a channel.
// The last two tests hand descriptions from the same builder to the in-window dialog, so a change
// to a description can show up there too. Each test builds its own inputs and shares no state with
// the others.
std::vector<std::string> filter_names(const app::DialogDescription &description) {
  std::vector<std::string> names;
  for (const auto &filter : description.filters)
    names.push_back(filter.name);
  return names;
}

TEST(FileDialog, SaveDescriptions) {
  struct Case {
    std::string path;
    DialogFilter first;
    std::size_t filters;
    std::optional<std::string> name;
    std::optional<std::string> folder;
  };
  // The path's extension leads its filter: .psb gives {"psb", "psd"}, while "photo." and ".hidden"
  // have no extension to use and get {"psd", "psb"}. Letter case is ignored when the filter is
  // chosen but not when the name is shortened, so "photo.png" becomes "photo" and "Photo.PNG"
  // stays whole. The spelling "jpeg" and the extension "gz" each add a leading filter, 16 instead
  // of 15.
  const std::vector<Case> cases = {
      {"/work/photo.psb", {"PSD Document", {"psb", "psd"}}, 15, "photo", "/work"},
      {"/work/Photo.PNG", {"PNG", {"png"}}, 15, "Photo.PNG", "/work"},
      {"/work/photo.jpeg", {"JPEG", {"jpeg"}}, 16, "photo", "/work"},
      {"/work/archive.tar.gz", {"GZ", {"gz"}}, 16, "archive.tar.gz", "/work"},
      {"/work/Swatches.ACO", {"Color Swatches", {"aco"}}, 1, "Swatches.ACO", "/work"},
      {"/work/photo.", {"PSD Document", {"psd", "psb"}}, 15, "photo.", "/work"},
      {"photo.png", {"PNG", {"png"}}, 15, "photo", std::nullopt},
      {"/work/FITS.fit", {"FITS", {"fit", "fits"}}, 15, "FITS", "/work"},
      {"/work/.hidden", {"PSD Document", {"psd", "psb"}}, 15, ".hidden", "/work"}};
  for (const auto &c : cases) {
    const auto description = app::describe_dialog(app::SaveRequest{c.path});
    EXPECT_EQ(description.operation, app::DialogOperation::Save);
    // Stops the test on a wrong count, because the next line indexes the first filter and an empty
    // list has none.
    ASSERT_EQ(description.filters.size(), c.filters) << c.path;
    EXPECT_EQ(description.filters[0], c.first) << c.path;
    EXPECT_EQ(description.default_name, c.name) << c.path;
    EXPECT_EQ(description.starting_folder, c.folder) << c.path;
  }
  const auto jpeg = app::describe_dialog(app::SaveRequest{"/work/photo.jpeg"});
  const auto names = filter_names(jpeg);
  // The added leading filter has the same name as one already in the list, so a filter's name
  // alone does not identify it.
  EXPECT_EQ(std::count(names.begin(), names.end(), "JPEG"), 2);
}

TEST(FileDialog, OpenAndFolderDescriptions) {
  const auto all = app::describe_dialog(app::OpenRequest{});
  // Fatal on purpose: index 30 below is the last of the 31 filters.
  ASSERT_EQ(all.filters.size(), 31u);
  EXPECT_EQ(all.filters[0].name, "All Formats");
  EXPECT_EQ(all.filters[0].extensions.size(), 58u);
  EXPECT_EQ(all.filters[30], (DialogFilter{"Keyboard Shortcuts", {"kys"}}));
  // A given extension list replaces the whole set of formats with one filter, and the final true
  // turns the operation into OpenMany.
  const auto brushes =
      app::describe_dialog(app::OpenRequest{"/brushes", std::vector<std::string>{"abr"}, true});
  EXPECT_EQ(brushes.filters, (std::vector<DialogFilter>{{"Supported Files", {"abr"}}}));
  EXPECT_EQ(brushes.operation, app::DialogOperation::OpenMany);
  EXPECT_EQ(brushes.starting_folder, "/brushes");
  const auto folder = app::describe_dialog(app::FolderRequest{""});
  // An empty folder string counts as no starting folder, not as a folder with an empty name.
  EXPECT_FALSE(folder.starting_folder);
  EXPECT_TRUE(folder.filters.empty());
}

app::FileDialogAnswer answer_for(app::FileDialogRequest request, app::DialogChoice choice) {
  auto [sender, receiver] = engine::make_channel<app::FileDialogAnswer>();
  const app::DialogFacility facility =
      [&](app::DialogDescription, std::function<void(app::DialogChoice)> done) { done(choice); };
  app::file_dialog_service(facility, std::move(request), {std::move(sender), {}});
  std::optional<app::FileDialogAnswer> answer;
  EXPECT_EQ(receiver.receive(answer), engine::ReceiveStatus::Message);
  // The fallback only gives the function something to return. If no message came, the expectation
  // above has already failed the test, even where the caller expects Cancelled.
  return answer.value_or(app::Cancelled{});
}

TEST(FileDialog, AnswersByKind) {
  EXPECT_EQ(answer_for(app::OpenRequest{}, std::nullopt), app::FileDialogAnswer(app::Cancelled{}));
  // The last path ends in the byte 0xFF, which is not valid UTF-8. The answer must carry U+FFFD in
  // its place, the bytes EF BF BD.
  const std::vector<std::string> three = {"/a", "/b", "/c\xff"};
  EXPECT_EQ(answer_for(app::OpenRequest{std::nullopt, std::nullopt, true}, three),
            app::FileDialogAnswer(app::Paths{{"/a", "/b", "/c\xEF\xBF\xBD"}}));
  // The facility hands back a plain list of paths for every kind of request; the request decides
  // whether that becomes SavePath, Folder or Paths.
  EXPECT_EQ(answer_for(app::SaveRequest{"/x.png"}, std::vector<std::string>{"/y.png"}),
            app::FileDialogAnswer(app::SavePath{"/y.png"}));
  EXPECT_EQ(answer_for(app::FolderRequest{}, std::vector<std::string>{"/d"}),
            app::FileDialogAnswer(app::Folder{"/d"}));
}

} // namespace

namespace {

TEST(InWindowDialog, StartsWhereTheDescriptionSaysAndFiltersByExtension) {
  const auto description = app::describe_dialog(app::SaveRequest{"/work/photo.png"});
  const auto dialog = app::show_dialog(description, [](app::DialogChoice) {});
  EXPECT_EQ(dialog.folder, "/work");
  EXPECT_EQ(dialog.name, "photo");
  const DialogFilter png{"PNG", {"png"}};
  EXPECT_TRUE(app::filter_shows(png, "a.PNG"));
  // Only the last extension counts, and a bare "png" has no dot and so no extension. A filter with
  // an empty extension list shows the file whatever its name.
  EXPECT_FALSE(app::filter_shows(png, "a.png.txt"));
  EXPECT_FALSE(app::filter_shows(png, "png"));
  EXPECT_TRUE(app::filter_shows({"Supported Files", {}}, "anything"));
}

TEST(InWindowDialog, QueuedThroughTheFacilityInOrder) {
  auto dialogs = std::make_shared<app::InWindowDialogs>();
  const auto facility = app::in_window_facility(dialogs);
  facility(app::describe_dialog(app::FolderRequest{"/first"}), [](app::DialogChoice) {});
  facility(app::describe_dialog(app::FolderRequest{"/second"}), [](app::DialogChoice) {});
  // The second request must wait behind the first instead of replacing it, and the queue is seen
  // through the same shared pointer the facility was given.
  ASSERT_EQ(dialogs->queue.size(), 2u);
  EXPECT_EQ(dialogs->queue.front().folder, "/first");
}

} // namespace
