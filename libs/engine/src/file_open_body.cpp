// The open body: reading a file, decoding it into a one-layer document and preparing its layers,
// on the open job's thread. Also the two profile rules an opened document passes before it is
// added: the EXR working-space rule and the colour handling of the settings.

#include "engine/file_open.hpp"

#include "base/ascii.hpp"
#include "cms/builtin_profiles.hpp"
#include "cms/profile_writer.hpp"
#include "codecs/sample_buffer.hpp"
#include "compose/painted_bounds.hpp"
#include "doc/layer.hpp"
#include "io/flat_open.hpp"
#include "io/open_document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <system_error>

namespace engine {
namespace {

constexpr std::size_t kReadRoundBytes = 0x4000000; // 64 MiB per round
constexpr std::size_t kTailRoundBytes = 0x10000;   // 64 KiB
constexpr float kDecodingStart = 0.02f;
constexpr float kDecodingEnd = 0.95f;
// The depth from which nested SVG groups are rasterised, as every engine open asks for it.
constexpr std::uint64_t kSvgLevel = 100;

// A decoder's refusal reads as the decoder words it; the layered readers' keep their prefix.
EngineError open_error(const io::IoError &error) {
  if (error.kind == io::IoError::Kind::Cancelled)
    return EngineError::cancelled();
  return EngineError::message(error.kind == io::IoError::Kind::Codec ? error.text
                                                                     : error.display());
}

EngineError read_error(const std::string &path, int error) {
  return EngineError::message(fmt::format("{}: {}", path, std::system_category().message(error)));
}

} // namespace

// The whole file, read in rounds of at most 64 MiB into a buffer reserved from its size.
EngineResult<doc::SharedBytes> read_whole_file(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(read_error(path, errno));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return std::unexpected(read_error(path, errno));
  if (S_ISDIR(info.st_mode))
    return std::unexpected(read_error(path, EISDIR));
  const std::size_t expected = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  std::vector<std::uint8_t> bytes;
  // Its pages present ahead of the one-thread read; where that cannot be had, the rounds' resize
  // reports it as before. The room includes the last round that finds the end, so that round
  // never moves the whole file to a buffer twice its size.
  const std::size_t room = expected + kTailRoundBytes;
  if (!codecs::reserve_sample_buffer(bytes, room))
    bytes.reserve(room);
  for (;;) {
    const std::size_t start = bytes.size();
    // A round asks for what the size seen at open says is left (a small one past it, for a file
    // that grew and to see the end), so a small file is not padded with megabytes of zeros.
    const std::size_t round =
        std::clamp(expected > start ? expected - start : 0, kTailRoundBytes, kReadRoundBytes);
    bytes.resize(start + round);
    std::size_t got = 0;
    while (got < round) {
      const ssize_t n = ::read(fd, bytes.data() + start + got, round - got);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return std::unexpected(read_error(path, errno));
      if (n == 0)
        break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(start + got);
    if (got == 0)
      break;
  }
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

namespace {

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size())
    return false;
  return base::ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

// Caches every layer's painted bounds now, so that the first display does not compute them.
EngineResult<void> prepare_layers(const doc::Document &document, const JobControl &control) {
  std::vector<const doc::Layer *> stack;
  for (const auto &layer : document.layers)
    stack.push_back(&layer);
  while (!stack.empty()) {
    if (control.cancelled && control.cancelled())
      return std::unexpected(EngineError::cancelled());
    const doc::Layer *layer = stack.back();
    stack.pop_back();
    if (const auto *group = std::get_if<doc::GroupContent>(&layer->content))
      for (const auto &child : group->children)
        stack.push_back(&child);
    else if (const auto *raster = std::get_if<doc::RasterContent>(&layer->content))
      (void)compose::cached_content_bounds(raster->surface);
  }
  return {};
}

// The open dispatcher's reading of the bytes, its progress mapped onto the decoding part of the
// job's range.
EngineResult<OpenedDocument> decode_document(const std::string &name,
                                             const std::vector<std::uint8_t> &bytes,
                                             const JobControl &control) {
  const io::ProgressToken token{control.cancelled, [&](float fraction) {
                                  if (control.progress)
                                    control.progress(fraction, {});
                                }};
  auto opened =
      io::open_document(name, bytes, kSvgLevel, token.sub_range(kDecodingStart, kDecodingEnd));
  if (!opened)
    return std::unexpected(open_error(opened.error()));
  return OpenedDocument{std::move(opened->document), std::move(opened->notes), opened->import_only};
}

} // namespace

EngineResult<OpenedDocument> open_file_job_body(const std::string &name, const OpenSource &source,
                                                std::uint32_t /*option*/,
                                                const JobControl &control) {
  const auto report = [&](float fraction, std::string_view text) {
    if (control.progress)
      control.progress(fraction, text);
  };
  const auto cancelled = [&] { return control.cancelled && control.cancelled(); };

  report(0, "Reading");
  doc::SharedBytes bytes;
  if (const auto *path = std::get_if<FilePath>(&source)) {
    auto read = read_whole_file(path->path);
    if (!read)
      return std::unexpected(std::move(read.error()));
    bytes = std::move(*read);
  } else {
    bytes = std::get<doc::SharedBytes>(source);
  }
  if (!bytes)
    bytes = std::make_shared<const std::vector<std::uint8_t>>();
  if (cancelled())
    return std::unexpected(EngineError::cancelled());

  report(kDecodingStart, "Decoding");
  auto opened = decode_document(name, *bytes, control);
  if (!opened)
    return opened;

  report(kDecodingEnd, "Preparing layers");
  if (auto prepared = prepare_layers(opened->document, control); !prepared)
    return std::unexpected(std::move(prepared.error()));
  return opened;
}

std::optional<OpenedDocument> open_file_header(const std::string &name,
                                               std::span<const std::uint8_t> bytes) {
  auto header = io::open_flat_header(name, bytes);
  if (!header)
    return std::nullopt;
  return OpenedDocument{std::move(header->document), std::move(header->notes), false};
}

void apply_exr_profile_rule(bool preference, std::string_view name, doc::Document &document) {
  if (!preference || !ends_with_ascii_nocase(name, ".exr") || !document.icc_profile)
    return;
  const auto linear = cms::builtin_profile(cms::BuiltinProfile::LinearSrgb);
  if (document.icc_profile == linear ||
      *cms::profile_icc_bytes(*document.icc_profile) == *cms::profile_icc_bytes(*linear))
    document.icc_profile = cms::builtin_profile(cms::BuiltinProfile::AcesCg);
}

nlohmann::json opened_document_color_handling(const ColorSettings &settings,
                                              doc::Document &document,
                                              bool /*ignore_exif_profile_tag*/) {
  // The EXIF colour-space tag is not read yet, so the preference that ignores it changes nothing.
  if (document.mode == color::ColorMode::Lab)
    return nlohmann::json{{"action", "kept"}};
  return apply_profile_policy(settings, document, expected_color_space(document.mode));
}

} // namespace engine
