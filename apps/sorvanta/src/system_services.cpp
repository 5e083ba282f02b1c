#include "app/system_services.hpp"

#include "app/file_lock.hpp"
#include "app/text.hpp"
#include "base/hex.hpp"
#include "codecs/decode.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/image_format.hpp"

#include <SDL.h>

#include <spawn.h>
#include <sys/wait.h>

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

bool tga_named(const std::string &path) {
  const std::string name = fs::path(path).filename().string();
  const auto dot = name.rfind('.');
  if (name == ".." || dot == std::string::npos || dot == 0)
    return false;
  return codecs::format_from_path(name.substr(dot + 1)) == std::uint8_t(codecs::ImageFormat::Tga);
}

std::optional<ClipboardImage> decode_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::vector<std::uint8_t> head(256);
  in.read(reinterpret_cast<char *>(head.data()), std::streamsize(head.size()));
  head.resize(std::size_t(in.gcount()));
  const std::uint8_t format = codecs::detect_format(head);
  if (format == codecs::kUnknownFormat ||
      (format == std::uint8_t(codecs::ImageFormat::Tga) && !tga_named(path)))
    return std::nullopt;
  in.clear();
  in.seekg(0);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  const std::uint8_t whole = codecs::detect_format(bytes);
  if (whole == codecs::kUnknownFormat)
    return std::nullopt;
  auto image = codecs::decode_image(bytes, codecs::ImageFormat(whole), codecs::DecodeLimits{});
  if (!image)
    return std::nullopt;
  auto rgba =
      codecs::convert_flat_image(*image, codecs::ChannelLayout::Rgba, codecs::SampleType::U8);
  return ClipboardImage{rgba.width, rgba.height, std::move(rgba.samples)};
}

} // namespace

std::optional<ClipboardImage> image_from_copied_files(const std::string &text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty())
      continue;
    if (auto image = decode_file(is_utf8(line) ? decoded_uri_path(line) : line))
      return image;
  }
  return std::nullopt;
}

std::optional<std::string> ClipboardService::set_image(std::uint32_t, std::uint32_t,
                                                       std::span<const std::uint8_t>) {
  if (busy_)
    return "clipboard is busy";
  opened_ = true;
  return "The selected clipboard is not supported with the current system configuration.";
}

std::optional<ClipboardImage> ClipboardService::get_image() {
  if (busy_)
    return std::nullopt;
  busy_ = true;
  if (!opened_)
    unavailable_ = false;
  opened_ = true;
  std::optional<ClipboardImage> image;
  if (SDL_HasClipboardText() == SDL_TRUE) {
    char *text = SDL_GetClipboardText();
    if (text != nullptr) {
      image = image_from_copied_files(text);
      SDL_free(text);
    }
  }
  busy_ = false;
  return image;
}

std::optional<std::string> open_with_system(const std::string &target) {
  std::string program = "xdg-open";
  std::string argument = target;
  char *argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int error = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0)
    return system_error_text(error);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "xdg-open could not open " + target;
  return std::nullopt;
}

} // namespace app
