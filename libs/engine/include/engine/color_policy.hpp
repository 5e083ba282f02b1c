#pragma once
// The colour settings an engine holds and the colour-profile policy of documents entering it.
//
// When a document is opened, its embedded profile may be missing or differ from the working space
// of its colour class (Gray for Bitmap, Grayscale and Duotone; CMYK; Lab; RGB for every other
// mode). apply_open_profile_policy decides whether the user must be asked first;
// apply_profile_policy applies the automatic choice of the settings when nobody is asked and
// reports what it did. Neither fails: a profile of the wrong colour space counts as missing.
// Both work on a document no other thread sees yet and only read the settings.

#include "pixel/pixel_format.hpp"

#include "cms/profile.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace doc {
struct Document;
}

namespace engine {

enum class ColorPolicy : std::uint8_t { Preserve, Convert, Off };

// "preserve", "convert" or "off".
std::string_view color_policy_name(ColorPolicy policy) noexcept;

struct ColorSettings {
  std::string working_rgb = "srgb";                // "workingRgb"
  std::string working_cmyk = "coated-cmyk";        // "workingCmyk"
  std::string working_gray = "dot-gain-20-compat"; // "workingGray"
  ColorPolicy policy_rgb = ColorPolicy::Preserve;  // "policyRgb"
  ColorPolicy policy_cmyk = ColorPolicy::Preserve; // "policyCmyk"
  ColorPolicy policy_gray = ColorPolicy::Preserve; // "policyGray"
  bool ask_on_mismatch = true;                     // "askOnMismatch"
  bool ask_on_paste = true;                        // "askOnPaste"
  bool ask_on_missing = false;                     // "askOnMissing"
  std::string intent = "relative";                 // "intent"
  bool bpc = true;                                 // "bpc"
  bool dither = true;                              // "dither"
  float blend_text_gamma = 1.45f;                  // "blendTextGamma"
  std::string monitor_profile = "auto";            // "monitorProfile"
};

// The ICC colour space a mode's profiles must have (RGB for Indexed and Multichannel).
cms::IccColorSpace expected_color_space(color::ColorMode mode) noexcept;

// The built-in default profile of the mode's colour class (srgb, dot-gain-20-compat,
// coated-cmyk, lab-d50).
std::shared_ptr<const cms::IccProfile> default_profile_for_mode(color::ColorMode mode);

// Whether a profile name that is no built-in one is taken as a file path: it ends in ".icc" or
// ".icm" (any case) or holds a slash or a backslash.
bool names_profile_file(std::string_view name) noexcept;

// The profile of an ICC file, read and parsed anew at each call: "cannot read profile `{path}`:
// {system text}" when the file cannot be read, "colour management: {parser text}" when it does
// not parse.
[[nodiscard]] std::expected<std::shared_ptr<const cms::IccProfile>, std::string>
profile_from_file(const std::string &path);

// The working space of the mode's colour class: the setting resolved as a built-in profile name
// or else as the path of an ICC file, or the mode's default profile when it gives no profile of
// the colour space the class expects (a missing, unreadable or foreign file included). Lab always
// answers the default Lab profile.
std::shared_ptr<const cms::IccProfile> working_space_profile(const ColorSettings &settings,
                                                             color::ColorMode mode);

// Nothing when no question is due; otherwise the question: {"embedded", "working", "mismatch":
// true, "policy", "action", "ask": true} for a profile that disagrees with the working space
// (under askOnMismatch), {"working", "policy", "missing": true, "action": "preserve", "ask":
// true} for a document without a usable profile (under askOnMissing). Lab documents are never
// asked about.
std::optional<nlohmann::json> apply_open_profile_policy(const ColorSettings &settings,
                                                        const doc::Document &document);

// Applies the settings' automatic choice to the document and reports it: "action" is "kept",
// "discarded", "converted", "untagged" or "assigned", with "working", "policy", "ask" and
// "embedded"/"mismatch" or "missing".
nlohmann::json apply_profile_policy(const ColorSettings &settings, doc::Document &document,
                                    cms::IccColorSpace expected);

} // namespace engine
