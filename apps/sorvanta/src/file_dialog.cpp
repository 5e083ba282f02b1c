/*
 * Describes file dialogs and carries their answers back to whoever asked. A request becomes a
 * description with an operation, filters, a starting folder and a default name, which is handed to
 * a facility that shows the dialog. A detached worker thread sleeps on a shared pending record
 * until the facility's callback stores a choice, then converts it and sends the answer through the
 * reply. The caller therefore never waits for the user.
 */
#include "app/file_dialog.hpp"

#include "app/app_logger.hpp"
#include "app/text.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace app {

namespace fs = std::filesystem;

namespace {

// Kept apart from open_filters, so a new format has to be added to both lists to appear under "All
// Formats" and under its own name.
const std::vector<std::string> &all_open_extensions() {
  static const std::vector<std::string> extensions = {
      "velmar", "pdn", "ora",  "kra",  "krz",  "psd",      "psb",     "psdt", "png", "jpg",
      "jpeg",   "tif", "tiff", "webp", "gif",  "bmp",      "tga",     "ico",  "qoi", "exr",
      "hdr",    "pbm", "pgm",  "ppm",  "pam",  "pfm",      "pcx",     "dds",  "xpm", "fits",
      "fit",    "fts", "dpx",  "cin",  "heic", "heif",     "hif",     "dng",  "cr2", "cr3",
      "nef",    "nrw", "arw",  "pef",  "orf",  "rw2",      "raf",     "abr",  "grd", "svg",
      "svgz",   "aco", "ase",  "kys",  "af",   "afdesign", "afphoto", "afpub"};
  return extensions;
}

const std::vector<DialogFilter> &open_filters() {
  static const std::vector<DialogFilter> filters = {
      {"Sorvanta", {"velmar"}},
      {"Photoshop", {"psd", "psb", "psdt"}},
      {"Affinity", {"af", "afdesign", "afphoto", "afpub"}},
      {"Krita", {"kra", "krz"}},
      {"OpenRaster", {"ora"}},
      {"Paint.NET", {"pdn"}},
      {"SVG", {"svg", "svgz"}},
      {"PNG", {"png"}},
      {"JPEG", {"jpg", "jpeg"}},
      {"HEIF", {"heic", "heif", "hif"}},
      {"TIFF", {"tif", "tiff"}},
      {"WebP", {"webp"}},
      {"GIF", {"gif"}},
      {"BMP", {"bmp"}},
      {"Targa", {"tga"}},
      {"ICO", {"ico"}},
      {"QOI", {"qoi"}},
      {"PCX", {"pcx"}},
      {"DDS", {"dds"}},
      {"XPM", {"xpm"}},
      {"Portable Bitmap", {"pbm", "pgm", "ppm", "pam", "pfm"}},
      {"OpenEXR", {"exr"}},
      {"Radiance HDR", {"hdr"}},
      {"FITS", {"fits", "fit", "fts"}},
      {"DPX and Cineon", {"dpx", "cin"}},
      {"Camera Raw", {"dng", "cr2", "cr3", "nef", "nrw", "arw", "pef", "orf", "rw2", "raf"}},
      {"Brushes", {"abr"}},
      {"Gradients", {"grd"}},
      {"Swatches", {"aco", "ase"}},
      {"Keyboard Shortcuts", {"kys"}}};
  return filters;
}

// Extensions are in lower case because filters_for_save compares them with a lowered one.
const std::vector<DialogFilter> &save_filters() {
  static const std::vector<DialogFilter> filters = {{"PSD Document", {"psd", "psb"}},
                                                    {"PDF", {"pdf"}},
                                                    {"Sorvanta", {"velmar"}},
                                                    {"OpenRaster", {"ora"}},
                                                    {"PNG", {"png"}},
                                                    {"JPEG", {"jpg"}},
                                                    {"WebP", {"webp"}},
                                                    {"TIFF", {"tif"}},
                                                    {"Targa", {"tga"}},
                                                    {"BMP", {"bmp"}},
                                                    {"GIF", {"gif"}},
                                                    {"ICO", {"ico"}},
                                                    {"OpenEXR", {"exr"}},
                                                    {"FITS", {"fits", "fit"}},
                                                    {"DPX", {"dpx"}}};
  return filters;
}

// The extension of a last path component: after its last "." unless that dot comes first;
// none for ".." and for names without a dot.
std::optional<std::string> extension_of(const std::string &name) {
  if (name == "..")
    return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0)
    return std::nullopt;
  // "a.tar.gz" gives "gz", while "photo." gives an empty string, which is not the same as having
  // no extension.
  return name.substr(dot + 1);
}

// An empty folder text is treated as no folder given.
std::optional<std::string> non_empty(const std::optional<std::string> &text) {
  return text && !text->empty() ? text : std::nullopt;
}

// Puts the filter that matches the current extension first, with that extension leading it. For
// "psb" the list starts with "PSD Document" as psb, psd. An unlisted "xcf" gets a new filter "XCF"
// in front, while "aco" and "ase" are offered alone.
std::vector<DialogFilter> filters_for_save(const std::string &extension) {
  if (extension == "aco")
    return {{"Color Swatches", {"aco"}}};
  if (extension == "ase")
    return {{"Swatch Exchange", {"ase"}}};
  std::vector<DialogFilter> filters = save_filters();
  if (extension.empty())
    return filters;
  const auto found = std::find_if(filters.begin(), filters.end(), [&](const DialogFilter &f) {
    return std::find(f.extensions.begin(), f.extensions.end(), extension) != f.extensions.end();
  });
  if (found == filters.end()) {
    std::string name = extension;
    for (char &c : name)
      c = base::is_ascii_lower(c) ? char(c - 'a' + 'A') : c;
    filters.insert(filters.begin(), {name, {extension}});
    return filters;
  }
  // Copied before the erase, which invalidates the iterator.
  DialogFilter chosen = *found;
  filters.erase(found);
  std::erase(chosen.extensions, extension);
  chosen.extensions.insert(chosen.extensions.begin(), extension);
  filters.insert(filters.begin(), std::move(chosen));
  return filters;
}

DialogDescription describe_save(const std::string &path_text) {
  DialogDescription out{DialogOperation::Save, {}, std::nullopt, std::nullopt};
  const fs::path path(path_text);
  const std::string name = lossy_utf8(path.filename().string());
  const auto extension = extension_of(name);
  const std::string lowered = base::ascii_lowered(extension.value_or(""));
  out.filters = filters_for_save(lowered);
  if (!name.empty()) {
    // Cuts off the extension and its dot: "photo.psd" has 9 characters, and 9 - 3 - 1 leaves the 5
    // of "photo".
    const std::string stem = extension ? name.substr(0, name.size() - extension->size() - 1) : name;
    const bool has_capital =
        extension && std::any_of(extension->begin(), extension->end(), base::is_ascii_upper);
    // The name goes without its extension only when that is plain: "photo.psd" becomes "photo",
    // but "photo.PSD" has a capital, "a.b.psd" would leave a stem that seems to have an extension
    // of its own, and "photo." has an empty one, so these stay whole.
    const bool use_stem = extension && !extension->empty() && !has_capital && !extension_of(stem);
    out.default_name = use_stem ? stem : name;
  }
  const std::string parent = path.parent_path().string();
  if (!parent.empty())
    out.starting_folder = lossy_utf8(parent);
  return out;
}

} // namespace

DialogDescription describe_dialog(const FileDialogRequest &request) {
  if (const auto *open = std::get_if<OpenRequest>(&request)) {
    DialogDescription out{open->multiple ? DialogOperation::OpenMany : DialogOperation::OpenOne,
                          {},
                          non_empty(open->directory),
                          std::nullopt};
    // Extensions named by the request replace the whole built-in list, "All Formats" included.
    if (open->extensions) {
      out.filters = {{"Supported Files", *open->extensions}};
    } else {
      out.filters = {{"All Formats", all_open_extensions()}};
      out.filters.insert(out.filters.end(), open_filters().begin(), open_filters().end());
    }
    return out;
  }
  if (const auto *folder = std::get_if<FolderRequest>(&request))
    return {DialogOperation::Folder, {}, non_empty(folder->directory), std::nullopt};
  // SaveRequest is the kind left over; any further kind must be handled above, since std::get
  // throws on a mismatch.
  return describe_save(std::get<SaveRequest>(request).path);
}

void send_file_dialog_answer(FileDialogReply reply, FileDialogAnswer answer) {
  (void)reply.answers.send(std::move(answer));
  // Asked for after the answer is sent, so the repaint can already find it. The callback is
  // optional.
  if (reply.repaint)
    reply.repaint();
}

namespace {

FileDialogAnswer to_answer(DialogOperation operation, const DialogChoice &choice) {
  // No choice and an empty list both mean cancelled; past this test front() has an element to
  // return.
  if (!choice || choice->empty())
    return Cancelled{};
  switch (operation) {
  case DialogOperation::OpenOne:
    return Paths{{lossy_utf8(choice->front())}};
  case DialogOperation::OpenMany: {
    Paths paths;
    for (const auto &path : *choice)
      paths.paths.push_back(lossy_utf8(path));
    return paths;
  }
  case DialogOperation::Save:
    return SavePath{lossy_utf8(choice->front())};
  case DialogOperation::Folder:
    // Folder leaves the switch for the shared return below, which also gives the function a value
    // on every path.
    break;
  }
  return Folder{lossy_utf8(choice->front())};
}

// The pending dialog: completed once by the facility, waited for by the worker.
struct PendingDialog {
  // Guards choice, which the facility's callback writes and the worker reads.
  std::mutex lock;
  std::condition_variable done;
  // Two layers of absence: an empty outer optional means still open, while a stored but empty
  // choice means the user cancelled.
  std::optional<DialogChoice> choice;
};

// The worker thread's body: waits for the dialog's choice and answers it.
void wait_for_file_dialog(const std::shared_ptr<PendingDialog> &pending, DialogOperation operation,
                          FileDialogReply reply) {
  set_thread_name("file dialog");
  std::unique_lock guard(pending->lock);
  // The predicate covers a choice made before the wait began as well as spurious wakeups.
  pending->done.wait(guard, [&] { return pending->choice.has_value(); });
  const FileDialogAnswer answer = to_answer(operation, *pending->choice);
  // Released before sending, so the reply's channel and repaint callback don't run under the lock.
  guard.unlock();
  send_file_dialog_answer(std::move(reply), answer);
}

} // namespace

void file_dialog_service(const DialogFacility &facility, FileDialogRequest request,
                         FileDialogReply reply) {
  DialogDescription description = describe_dialog(request);
  // Read now, because the description is moved into the facility below.
  const DialogOperation operation = description.operation;
  // Shared by the worker and the callback, either of which may outlive this call.
  auto pending = std::make_shared<PendingDialog>();
  // The worker starts before the dialog is shown. If no thread can be created, the error is logged
  // and the facility isn't called, so no dialog opens without someone to take its answer.
  try {
    std::thread([pending, operation, reply = std::move(reply)]() mutable {
      wait_for_file_dialog(pending, operation, std::move(reply));
    }).detach();
  } catch (const std::system_error &error) {
    log(LogLevel::Error, "sorvanta::services",
        fmt::format("couldn't wait for the file dialog: {}", error.what()));
    return;
  }
  facility(std::move(description), [pending](DialogChoice choice) {
    {
      std::lock_guard guard(pending->lock);
      // The first choice wins; a repeated callback changes nothing, as the worker may already be
      // reading the stored one.
      if (pending->choice)
        return;
      pending->choice = std::move(choice);
    }
    // Notified after the lock is released, so the woken worker needn't wait for it.
    pending->done.notify_all();
  });
}

} // namespace app
