#pragma once
// The services that reach the system rather than document files: the clipboard image, opening
// a path or address with its default application, and the beep. SDL's clipboard here carries
// text only, so a copied image cannot be put on it (the "not supported" answer), and a paste
// finds images through the file paths a file manager copies as text (one per line, plain or as
// file:// addresses).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace app {

struct ClipboardImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The first of the listed files that decodes under the clipboard read limits, as 8-bit RGBA.
[[nodiscard]] std::optional<ClipboardImage> image_from_copied_files(const std::string &text);

class ClipboardService {
public:
  [[nodiscard]] std::optional<std::string> set_image(std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> rgba);
  [[nodiscard]] std::optional<ClipboardImage> get_image();
  [[nodiscard]] bool unavailable() const noexcept { return unavailable_; }

private:
  bool busy_ = false;
  bool opened_ = false;
  bool unavailable_ = false;
};

// Opens with the desktop's default application (xdg-open, the target passed as one argument);
// the failure's text otherwise.
[[nodiscard]] std::optional<std::string> open_with_system(const std::string &target);

} // namespace app
