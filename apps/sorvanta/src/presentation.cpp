/*
 * Settles how frames are presented from a low-latency preference and two optional texts that can
 * override it. resolve applies the preference first, then lets a recognised mode or latency
 * replace what stands; unrecognised text changes nothing and adds a warning, while blank text is
 * passed over silently. The summary and the pacing flag are derived last, so they reflect the
 * final choice.
 */
#include "app/presentation.hpp"

#include "app/text.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>

namespace app::presentation {

namespace {

// Expects trimmed lower-case text, which resolve prepares. The immediate and mailbox words aren't
// told apart from novsync.
std::optional<PresentationMode> mode_from_word(const std::string &word) {
  if (word == "fifo" || word == "vsync")
    return PresentationMode::Fifo;
  if (word == "autovsync")
    return PresentationMode::AutoVsync;
  if (word == "novsync" || word == "autonovsync" || word == "immediate" || word == "mailbox")
    return PresentationMode::AutoNoVsync;
  return std::nullopt;
}

// Accepts one leading plus sign and leading zeros, so "+2" gives 2 and "03" gives 3, while "++2",
// "0" and "4" are refused.
std::optional<std::uint32_t> latency_from_text(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so a long run of digits is refused before the 64-bit value can
    // overflow.
    if (value > UINT32_MAX)
      return std::nullopt;
  }
  if (value < 1 || value > 3)
    return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

} // namespace

const char *mode_name(PresentationMode mode) noexcept {
  switch (mode) {
  case PresentationMode::AutoNoVsync:
    return "autonovsync";
  case PresentationMode::Fifo:
    return "fifo";
  case PresentationMode::AutoVsync:
    break;
  }
  return "autovsync";
}

// An option that is present wins even when its text is empty; the environment is read just when it
// is absent.
std::optional<std::string> option_or_env(const std::optional<std::string> &option,
                                         const char *variable) {
  return option ? option : env_text(variable);
}

PresentationSettings resolve(const PresentationInputs &inputs) {
  PresentationSettings out;
  if (inputs.low_latency_drawing)
    out.mode = PresentationMode::AutoNoVsync;
  if (inputs.present_mode) {
    const std::string value(trim(*inputs.present_mode));
    if (!value.empty()) {
      if (auto mode = mode_from_word(base::ascii_lowered(value))) {
        out.mode = *mode;
        out.mode_overridden = true;
      } else {
        out.warnings.push_back(fmt::format("LUMIVANDRE_PRESENT_MODE={} isn't fifo, autovsync or "
                                           "novsync (immediate, mailbox); ignored",
                                           value));
      }
    }
  }
  if (inputs.frame_latency) {
    const std::string value(trim(*inputs.frame_latency));
    if (!value.empty()) {
      if (auto latency = latency_from_text(value)) {
        out.latency = latency;
        out.latency_overridden = true;
      } else {
        out.warnings.push_back(
            fmt::format("LUMIVANDRE_FRAME_LATENCY={} isn't 1, 2 or 3; ignored", value));
      }
    }
  }
  out.summary = fmt::format("{}{}, latency {}{}", mode_name(out.mode),
                            out.mode_overridden ? " (override)" : "",
                            out.latency ? fmt::format("{}", *out.latency) : "default",
                            out.latency_overridden ? " (override)" : "");
  out.pace_frames = out.mode == PresentationMode::AutoNoVsync;
  return out;
}

} // namespace app::presentation
