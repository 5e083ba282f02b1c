/*
 * Carries images to and from the X11 clipboard, opens targets through xdg-open and rings the X
 * bell. ClipboardState opens its reader once, on the first set or get, and starts its owner when
 * an image is first to be offered. A paste first tries copied text that names image files and then
 * the image formats of the selection; both routes end in the same decoder, which yields 8-bit
 * RGBA. The busy_ flag turns away a call that arrives while another is still running.
 */
#include "app/system_services.hpp"

#include "app/file_lock.hpp"
#include "app/text.hpp"
#include "base/hex.hpp"
#include "codecs/decode.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/image_format.hpp"
#include "codecs/save.hpp"
#include "x11_clipboard_connection.hpp"
#include "x11_clipboard_owner.hpp"
#include "x11_clipboard_reader.hpp"

#include <SDL.h>

#include <cstdlib>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char **environ;

namespace app {

namespace fs = std::filesystem;

namespace {

std::string decoded_uri_path(std::string line) {
  while (!line.empty() && line.back() == '\r')
    line.pop_back();
  if (!line.starts_with("file://"))
    return line;
  std::string path;
  for (std::size_t i = 7; i < line.size(); ++i) {
    const int high =
        line[i] == '%' && i + 2 < line.size() ? base::hex_digit_value(line[i + 1]) : -1;
    // Looked up only after a valid first digit, which also proves that i + 2 lies inside the line.
    const int low = high >= 0 ? base::hex_digit_value(line[i + 2]) : -1;
    if (low >= 0) {
      path += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      path += line[i];
    }
  }
  return path;
}

// TGA data has no signature at its start, so detection by content alone can take other files for
// it; decode_file therefore also asks for the extension. "a.tga" passes, while ".tga" does not,
// since its only dot comes first and makes it a hidden name.
bool tga_named(const std::string &path) {
  const std::string name = fs::path(path).filename().string();
  const auto dot = name.rfind('.');
  if (name == ".." || dot == std::string::npos || dot == 0)
    return false;
  return codecs::format_from_path(name.substr(dot + 1)) == std::uint8_t(codecs::ImageFormat::Tga);
}

const codecs::DecodeLimits kClipboardReadLimits{};

std::optional<ClipboardImage> decode_clipboard_bytes(std::span<const std::uint8_t> bytes) {
  const std::uint8_t format = codecs::detect_format(bytes);
  if (format == codecs::kUnknownFormat)
    return std::nullopt;
  auto image = codecs::decode_image(bytes, codecs::ImageFormat(format), kClipboardReadLimits);
  if (!image)
    return std::nullopt;
  auto rgba =
      codecs::convert_flat_image(*image, codecs::ChannelLayout::Rgba, codecs::SampleType::U8);
  return ClipboardImage{rgba.width, rgba.height, std::move(rgba.samples)};
}

std::optional<ClipboardImage> decode_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  // The first 256 bytes are enough to ask for the format, so a file that is not an image is turned
  // down without being read whole.
  std::vector<std::uint8_t> head(256);
  in.read(reinterpret_cast<char *>(head.data()), std::streamsize(head.size()));
  head.resize(std::size_t(in.gcount()));
  const std::uint8_t format = codecs::detect_format(head);
  if (format == codecs::kUnknownFormat ||
      (format == std::uint8_t(codecs::ImageFormat::Tga) && !tga_named(path)))
    return std::nullopt;
  // A file shorter than 256 bytes leaves failbit set by the read above. Without the clear, seekg
  // would fail and the full read would yield nothing.
  in.clear();
  in.seekg(0);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  return decode_clipboard_bytes(bytes);
}

// The selection's image as the first of the offered formats that decodes.
std::optional<ClipboardImage> image_from_selection(X11ClipboardReader &reader) {
  const auto offered = reader.targets();
  for (const char *target : {"image/png", "image/bmp"}) {
    if (std::ranges::find(offered, target) == offered.end())
      continue;
    // The decoder's allocation limit also caps how much is accepted from the program that owns the
    // selection.
    const auto bytes = reader.read(target, kClipboardReadLimits.max_alloc);
    if (auto image = bytes ? decode_clipboard_bytes(*bytes) : std::nullopt)
      return image;
  }
  return std::nullopt;
}

std::optional<ClipboardImage> image_from_copied_text() {
  if (SDL_HasClipboardText() != SDL_TRUE)
    return std::nullopt;
  char *text = SDL_GetClipboardText();
  if (text == nullptr)
    return std::nullopt;
  auto image = image_from_copied_files(text);
  // SDL allocates the text for the caller, so it is released here, after the image has been made
  // from a string copy of it.
  SDL_free(text);
  return image;
}

std::expected<std::vector<std::uint8_t>, std::string>
clipboard_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  constexpr const char *kNotConverted =
      "The image or the text that was about the be transferred to/from the clipboard could not "
      "be converted to the appropriate format.";
  // Widened to 64 bits before multiplying, as 65536 * 65536 would wrap to 0 in 32 bits. A 2 by 3
  // image must bring exactly 24 bytes.
  if (std::uint64_t(width) * height * 4 != rgba.size())
    return std::unexpected(kNotConverted);
  auto image = codecs::new_flat_image(width, height, codecs::ChannelLayout::Rgba,
                                      {codecs::SampleType::U8, {rgba.begin(), rgba.end()}});
  auto png = image ? codecs::save_image(*image, codecs::ImageFormat::Png, {})
                   : std::unexpected(image.error());
  if (!png)
    return std::unexpected(kNotConverted);
  return std::move(*png);
}

// SDL answers requests for the text it put on the clipboard only while it pumps its events, so
// a paste after a copy of text in our own window would wait out the whole timeout without it.
void answer_own_selection() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    SDL_PumpEvents();
}

// Marks a clipboard call in progress for the length of its body.
class ClipboardCall {
public:
  explicit ClipboardCall(bool &busy) : busy_(busy) { busy_ = true; }
  ~ClipboardCall() { busy_ = false; }
  // A copy's destructor would clear the flag while the original call was still in progress.
  ClipboardCall(const ClipboardCall &) = delete;
  ClipboardCall &operator=(const ClipboardCall &) = delete;

private:
  bool &busy_;
};

} // namespace

// Tries each line as a file and returns the first that decodes, so lines that name no image are
// passed over.
std::optional<ClipboardImage> image_from_copied_files(const std::string &text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty())
      continue;
    // A line that is not UTF-8 is used byte for byte as a path, since Linux file names may hold
    // any bytes but the slash and zero.
    if (auto image = decode_file(is_utf8(line) ? decoded_uri_path(line) : line))
      return image;
  }
  return std::nullopt;
}

ClipboardState::ClipboardState(std::chrono::milliseconds read_timeout)
    : read_timeout_(read_timeout) {}

ClipboardState::~ClipboardState() = default;

void ClipboardState::open_once() {
  if (opened_)
    return;
  // Set before the attempt, so a failed open is not repeated on later calls.
  opened_ = true;
  const char *display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0')
    reader_ = X11ClipboardReader::open(read_timeout_, answer_own_selection);
  // Images other programs copy cannot reach this session at all, which a paste that finds
  // nothing tells the user instead of calling the clipboard empty.
  if (!reader_)
    unavailable_ = true;
}

// Returns the message of the first step that fails. The busy test must precede ClipboardCall,
// whose destructor would otherwise clear the flag of the call already running.
std::optional<std::string> ClipboardState::set_image(std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> rgba) {
  if (busy_)
    return "clipboard is busy";
  const ClipboardCall call(busy_);
  open_once();
  // The reader takes no part in offering an image; its absence shows that the clipboard could not
  // be reached.
  if (!reader_)
    return "The selected clipboard is not supported with the current system configuration.";
  // An owner that failed to start leaves owner_ empty, so the next call tries again, unlike the
  // reader.
  if (!owner_)
    owner_ = X11ClipboardOwner::start();
  if (!owner_)
    return "Unknown error while interacting with the clipboard: the X display cannot be opened";
  auto png = clipboard_png(width, height, rgba);
  if (!png)
    return png.error();
  return owner_->offer("image/png", std::move(*png));
}

std::optional<ClipboardImage> ClipboardState::get_image() {
  if (busy_)
    return std::nullopt;
  const ClipboardCall call(busy_);
  // Cleared only ahead of the first open, so what open_once records then holds for later pastes.
  if (!opened_)
    unavailable_ = false;
  open_once();
  // This route goes through SDL and not through reader_, so it is tried even when the reader did
  // not open.
  if (auto image = image_from_copied_text())
    return image;
  if (reader_)
    return image_from_selection(*reader_);
  return std::nullopt;
}

// Runs xdg-open without a shell, so spaces and quotes in target reach it as one argument. The call
// waits for the child and treats a nonzero exit or death by signal as failure.
std::optional<std::string> open_with_system(const std::string &target) {
  std::string program = "xdg-open";
  std::string argument = target;
  char *argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  // posix_spawnp returns the error number itself instead of setting errno.
  const int error = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0)
    return system_error_text(error);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "xdg-open could not open " + target;
  return std::nullopt;
}

void system_beep() {
  const auto connection = X11Connection::open();
  if (!connection)
    return;
  // Xlib only queues the request, so the flush is what sends it. The 0 asks for the keyboard's
  // base volume.
  XBell(connection->display(), 0);
  XFlush(connection->display());
}

} // namespace app
