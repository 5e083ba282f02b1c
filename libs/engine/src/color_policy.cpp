// The colour-profile policy of documents entering the engine.

#include "engine/color_policy.hpp"

#include "base/ascii.hpp"
#include "cms/builtin_profiles.hpp"
#include "cms/profile_identity.hpp"
#include "doc/document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace engine {
namespace {

using nlohmann::json;
using Space = cms::IccColorSpace::Kind;

// Decides which ICC profile a document entering the engine ends up with and reports that decision
// as JSON. Colour modes are first reduced to four classes, and the class picks the policy, the
// working-space setting, the expected ICC colour space and the built-in fallback.
// apply_open_profile_policy only reads the document and says whether a question is due;
// apply_profile_policy carries the policy out and may drop or assign the document's profile,
// leaving its pixels alone. Both resolve the working space through working_space_profile, which
// tries a built-in name, then a file, then the class default.
enum class ColorClass : std::uint8_t { Rgb, Gray, Cmyk, Lab };

// A mode not named here, including one added to the enum later, counts as RGB and so follows the
// RGB policy and working space.
ColorClass color_class(color::ColorMode mode) noexcept {
  switch (mode) {
  case color::ColorMode::Bitmap:
  case color::ColorMode::Grayscale:
  case color::ColorMode::Duotone:
    return ColorClass::Gray;
  case color::ColorMode::Cmyk:
    return ColorClass::Cmyk;
  case color::ColorMode::Lab:
    return ColorClass::Lab;
  default:
    return ColorClass::Rgb;
  }
}

// Lab has no policy setting of its own: it is fixed to Preserve, so an embedded Lab profile is not
// discarded under Off.
ColorPolicy class_policy(const ColorSettings &settings, color::ColorMode mode) noexcept {
  switch (color_class(mode)) {
  case ColorClass::Gray:
    return settings.policy_gray;
  case ColorClass::Cmyk:
    return settings.policy_cmyk;
  case ColorClass::Lab:
    return ColorPolicy::Preserve;
  default:
    return settings.policy_rgb;
  }
}

// What the answer to a question suggests for each policy.
std::string_view suggested_action(ColorPolicy policy) noexcept {
  // These are action words for the reply, distinct from color_policy_name: Off gives "discard"
  // here but "off" there.
  switch (policy) {
  case ColorPolicy::Convert:
    return "convert";
  case ColorPolicy::Off:
    return "discard";
  default:
    return "preserve";
  }
}

// The embedded profile when it has the colour space the mode expects.
const cms::IccProfile *usable_profile(const doc::Document &document,
                                      cms::IccColorSpace expected) noexcept {
  // A profile of another colour space is treated like no profile at all, so a CMYK profile in an
  // RGB document takes the callers' "missing" path. The returned pointer is borrowed and lives
  // only as long as the document or another owner holds the profile.
  if (!document.icc_profile || document.icc_profile->color_space != expected)
    return nullptr;
  return document.icc_profile.get();
}

// Equivalent to the working space, or, for 32-bit float documents, to a built-in linear one.
bool agrees_with_working(const doc::Document &document, const cms::IccProfile &embedded,
                         const cms::IccProfile &working) {
  if (cms::profile_equivalent(embedded, working))
    return true;
  if (document.depth != color::SampleFormat::F32)
    return false;
  return cms::profile_equivalent(embedded,
                                 *cms::builtin_profile(cms::BuiltinProfile::LinearSrgb)) ||
         cms::profile_equivalent(embedded, *cms::linear_gray_profile());
}

std::shared_ptr<const cms::IccProfile> class_default(ColorClass cls) {
  switch (cls) {
  case ColorClass::Gray:
    return cms::builtin_profile(cms::BuiltinProfile::DotGain20Compat);
  case ColorClass::Cmyk:
    return cms::builtin_profile(cms::BuiltinProfile::CoatedCmyk);
  case ColorClass::Lab:
    return cms::builtin_profile(cms::BuiltinProfile::LabD50);
  default:
    return cms::builtin_profile(cms::BuiltinProfile::Srgb);
  }
}

// The size test must come first: for "ab" and ".icc" the subtraction 2 - 4 would wrap, substr
// would throw, and the throw would end the program because the function is noexcept.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() &&
         base::ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

std::string system_text(int error) { return std::system_category().message(error); }

std::expected<std::vector<std::uint8_t>, std::string> read_profile_file(const std::string &path) {
  const auto fail = [&](int error) {
    return std::unexpected(fmt::format("cannot read profile `{}`: {}", path, system_text(error)));
  };
  // The deleter closes the file on every return below, errors included.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                        &std::fclose);
  if (!file)
    return fail(errno);
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 14];
  // A short read ends the loop: a 40000-byte file arrives as 16384, 16384 and 7232 bytes. A file
  // of exactly 16384 bytes needs a second read that yields 0.
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk)
      break;
  }
  // A short count means either end of file or a failure, and only ferror tells them apart. fread
  // need not set errno, so EIO stands in when it is still 0.
  if (std::ferror(file.get()))
    return fail(errno != 0 ? errno : EIO);
  return bytes;
}

// A working space read from a file, or nothing when the setting names no usable profile of the
// expected colour space.
std::shared_ptr<const cms::IccProfile> file_working_space(const std::string &setting,
                                                          cms::IccColorSpace expected) {
  if (!names_profile_file(setting))
    return nullptr;
  auto profile = profile_from_file(setting);
  if (!profile || (*profile)->color_space != expected)
    return nullptr;
  return std::move(*profile);
}

} // namespace

// A path separator is enough without an extension: "profiles/press" names a file, plain "press"
// does not, and "press.ICC" does.
bool names_profile_file(std::string_view name) noexcept {
  return ends_with_ignoring_case(name, ".icc") || ends_with_ignoring_case(name, ".icm") ||
         name.find_first_of("/\\") != std::string_view::npos;
}

// The colour space is not checked here; file_working_space does that for itself, and any other
// caller has to as well.
std::expected<std::shared_ptr<const cms::IccProfile>, std::string>
profile_from_file(const std::string &path) {
  // Cleared so that an error left over from earlier work is not reported as the cause of a read
  // failure.
  errno = 0;
  auto bytes = read_profile_file(path);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  auto profile = cms::parse_profile(*bytes);
  if (!profile)
    return std::unexpected(fmt::format("colour management: {}", profile.error().display()));
  return std::make_shared<const cms::IccProfile>(std::move(*profile));
}

std::string_view color_policy_name(ColorPolicy policy) noexcept {
  switch (policy) {
  case ColorPolicy::Convert:
    return "convert";
  case ColorPolicy::Off:
    return "off";
  default:
    return "preserve";
  }
}

cms::IccColorSpace expected_color_space(color::ColorMode mode) noexcept {
  switch (color_class(mode)) {
  case ColorClass::Gray:
    return {Space::Gray, 0};
  case ColorClass::Cmyk:
    return {Space::Cmyk, 0};
  case ColorClass::Lab:
    return {Space::Lab, 0};
  default:
    return {Space::Rgb, 0};
  }
}

std::shared_ptr<const cms::IccProfile> default_profile_for_mode(color::ColorMode mode) {
  return class_default(color_class(mode));
}

std::shared_ptr<const cms::IccProfile> working_space_profile(const ColorSettings &settings,
                                                             color::ColorMode mode) {
  const ColorClass cls = color_class(mode);
  // Lab is the one class without a working-space setting; the null pointer sends it straight to
  // its built-in default.
  const std::string *setting = cls == ColorClass::Gray   ? &settings.working_gray
                               : cls == ColorClass::Cmyk ? &settings.working_cmyk
                               : cls == ColorClass::Rgb  ? &settings.working_rgb
                                                         : nullptr;
  if (!setting)
    return class_default(cls);
  if (const auto entry = cms::builtin_profile_from_name(*setting)) {
    auto profile = cms::builtin_profile(*entry);
    // A built-in of the wrong space, such as an RGB name in the grey setting, goes to the class
    // default and is not tried as a file.
    if (profile && profile->color_space == expected_color_space(mode))
      return profile;
    return class_default(cls);
  }
  // A file that cannot be read or holds another colour space falls back like an unknown name;
  // the colour settings check reports it when the settings are set.
  if (auto profile = file_working_space(*setting, expected_color_space(mode)))
    return profile;
  return class_default(cls);
}

// An empty result means there is nothing to ask.
std::optional<json> apply_open_profile_policy(const ColorSettings &settings,
                                              const doc::Document &document) {
  if (color_class(document.mode) == ColorClass::Lab)
    return std::nullopt;
  const auto working = working_space_profile(settings, document.mode);
  const ColorPolicy policy = class_policy(settings, document.mode);
  if (const cms::IccProfile *embedded =
          usable_profile(document, expected_color_space(document.mode))) {
    if (!settings.ask_on_mismatch || agrees_with_working(document, *embedded, *working))
      return std::nullopt;
    return json{{"embedded", embedded->description},
                {"working", working->description},
                {"mismatch", true},
                {"policy", color_policy_name(policy)},
                {"action", suggested_action(policy)},
                {"ask", true}};
  }
  if (!settings.ask_on_missing)
    return std::nullopt;
  // The suggested action is "preserve" whatever the policy, since there is no embedded profile to
  // convert or discard.
  return json{{"working", working->description},
              {"policy", color_policy_name(policy)},
              {"missing", true},
              {"action", "preserve"},
              {"ask", true}};
}

// The working space follows document.mode while the embedded profile is tested against `expected`,
// so the caller must pass a space that fits the mode.
json apply_profile_policy(const ColorSettings &settings, doc::Document &document,
                          cms::IccColorSpace expected) {
  const auto working = working_space_profile(settings, document.mode);
  const ColorPolicy policy = class_policy(settings, document.mode);
  if (const cms::IccProfile *embedded = usable_profile(document, expected)) {
    // "mismatch" uses the strict comparison, the test below the wider one. A 32-bit float document
    // with a linear profile can therefore report a mismatch of true and still be "kept", without
    // an "ask" member.
    json report{{"embedded", embedded->description},
                {"working", working->description},
                {"mismatch", !cms::profile_equivalent(*embedded, *working)},
                {"policy", color_policy_name(policy)}};
    if (agrees_with_working(document, *embedded, *working)) {
      report["action"] = "kept";
      return report;
    }
    // Must be worked out before the reset below, which may free the profile `embedded` points to.
    const bool input_only = !cms::profile_is_output_capable(*embedded);
    if (policy == ColorPolicy::Off) {
      document.icc_profile.reset();
      report["action"] = "discarded";
    } else {
      // Converting the pixels to the working space is the colour-conversion family's work; until
      // it is wired in here a document that would be converted keeps its profile, as a failed
      // conversion does.
      report["action"] = "kept";
    }
    report["ask"] = settings.ask_on_mismatch;
    if (input_only)
      report["inputOnly"] = true;
    return report;
  }
  std::string_view action = "untagged";
  // A working space identical to the mode's default is not attached: the document stays
  // "untagged". Any other is assigned unless the policy is Off. Lab always resolves to its
  // default, so it is never assigned one.
  if (policy != ColorPolicy::Off &&
      cms::profile_identity(*working) !=
          cms::profile_identity(*default_profile_for_mode(document.mode))) {
    // This also replaces an embedded profile that usable_profile turned down for its colour space.
    document.icc_profile = working;
    action = "assigned";
  }
  // "missing" describes the document as it arrived, so it is true even when a profile has just
  // been assigned.
  return json{{"action", action},
              {"working", working->description},
              {"policy", color_policy_name(policy)},
              {"ask", settings.ask_on_missing},
              {"missing", true}};
}

} // namespace engine
