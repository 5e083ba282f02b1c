/*
 * Obtains the control token from an argument, an environment variable, a file or the system's
 * random source. token_sources_from_env merges arguments with the environment, and its result
 * suits resolve_bridge_token, which only reads, or resolve_serve_token, which may also generate a
 * token and create the file. Both resolvers give the token in lower case, whatever case it was
 * supplied in.
 */
#include "automation/control_token.hpp"

#include "automation/headless_session.hpp"
#include "base/ascii.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace automation {
namespace {

constexpr std::size_t kTokenDigits = 64;
constexpr std::size_t kMaxTokenFileBytes = 4096;
constexpr std::string_view kBadToken =
    "control token must contain exactly 64 hexadecimal characters";

bool is_token(std::string_view text) {
  return text.size() == kTokenDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return base::is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

AutomationError io_error(std::string_view path, int error) {
  return AutomationError::io(fmt::format("{}: {}", path, std::strerror(error)));
}

std::optional<std::string> env(const char *name) {
  if (const char *value = std::getenv(name))
    return std::string(value);
  return std::nullopt;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
bool exists(const std::string &path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

AutomationResult<std::string> checked_control_token(std::string_view token) {
  if (!is_token(token))
    return std::unexpected(AutomationError::message(std::string(kBadToken)));
  return base::ascii_lowered(token);
}

// Arguments win over the environment. A token variable that is not valid UTF-8 is passed over as
// if unset. Both fields may end up filled; given_token is where that is turned down.
TokenSources token_sources_from_env(std::optional<std::string> token,
                                    std::optional<std::string> token_file) {
  if (!token)
    if (auto value = env("LUMIVANDRE_CONTROL_TOKEN"); value && is_valid_utf8(*value))
      token = std::move(value);
  if (!token_file)
    token_file = env("LUMIVANDRE_CONTROL_TOKEN_FILE");
  return {std::move(token), std::move(token_file)};
}

// 32 random bytes become 64 digits, two for each byte with a leading zero where needed: 10 gives
// "0a". getrandom may return fewer bytes than asked or be interrupted, hence the loop.
AutomationResult<std::string> generate_token() {
  std::uint8_t bytes[kTokenDigits / 2];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(AutomationError::io(
          fmt::format("cannot read the system's random source: {}", std::strerror(errno))));
    got += static_cast<std::size_t>(n);
  }
  std::string token;
  for (const std::uint8_t byte : bytes)
    token += fmt::format("{:02x}", byte);
  return token;
}

AutomationResult<std::string> read_token_file(const std::string &path) {
  // O_NOFOLLOW refuses a symbolic link as the last path component with ELOOP, and O_NONBLOCK keeps
  // a FIFO from blocking the open. The type is then checked on the open descriptor, so the file
  // checked is the one read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP)
      return std::unexpected(
          AutomationError::io(fmt::format("{}: control token file is not a regular file", path)));
    return std::unexpected(io_error(path, errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return std::unexpected(io_error(path, errno));
  if (!S_ISREG(info.st_mode))
    return std::unexpected(
        AutomationError::io(fmt::format("{}: control token file is not a regular file", path)));
  // A token file is 65 bytes; anything far larger cannot hold a token.
  std::string text(kMaxTokenFileBytes + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(io_error(path, errno));
    // The test for 0 comes first, so got grows only by bytes read. Stopping at a full buffer caps
    // the read at 4097 bytes.
    if (n == 0 || (got += static_cast<std::size_t>(n)) == text.size())
      break;
  }
  text.resize(got);
  if (!is_valid_utf8(text))
    return std::unexpected(
        AutomationError::io(fmt::format("{}: stream did not contain valid UTF-8", path)));
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  // Both ends are included, hence the + 1: for a space, 64 digits and an LF, first is 1, last is
  // 64 and the length is 64. An all-blank file gives an empty view, which is_token rejects.
  const std::string_view trimmed = first == std::string::npos
                                       ? std::string_view()
                                       : std::string_view(text).substr(first, last - first + 1);
  if (!is_token(trimmed))
    return std::unexpected(AutomationError::message(std::string(kBadToken)));
  return std::string(trimmed);
}

AutomationResult<void> write_token_file(const std::string &path, const std::string &token) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
      return std::unexpected(
          AutomationError::io(fmt::format("{}: {}", parent.string(), error.message())));
  }
  // Readable by its owner only: the token is a secret.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL makes the open fail if the name is already taken, so an existing file is not
  // overwritten; resolve_serve_token relies on this.
  if (fd < 0)
    return std::unexpected(io_error(path, errno));
  const std::string line = token + "\n";
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // Saved before close, which may change errno.
  const int error = errno;
  ::close(fd);
  if (!ok)
    return std::unexpected(io_error(path, error));
  return {};
}

namespace {

// The given token checked, unless a token file is named as well.
AutomationResult<std::string> given_token(const TokenSources &sources) {
  if (sources.token_file)
    return std::unexpected(
        AutomationError::message("use either a control token or a control token file, not both"));
  // Callers must have checked that token is set, since it is dereferenced here.
  return checked_control_token(*sources.token);
}

} // namespace

AutomationResult<std::string> resolve_bridge_token(const TokenSources &sources) {
  if (sources.token)
    return given_token(sources);
  if (!sources.token_file)
    return std::unexpected(AutomationError::message(
        "bridge mode needs --control-token, --control-token-file, LUMIVANDRE_CONTROL_TOKEN, or "
        "LUMIVANDRE_CONTROL_TOKEN_FILE"));
  auto read = read_token_file(*sources.token_file);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return base::ascii_lowered(*read);
}

AutomationResult<std::string> resolve_serve_token(const TokenSources &sources) {
  if (sources.token)
    return given_token(sources);
  auto generated = generate_token();
  // Ends here with the generated token if no file is named, or with the error if generation
  // failed, before any file is looked at.
  if (!generated || !sources.token_file)
    return generated;
  const std::string &path = *sources.token_file;
  auto read = read_token_file(path);
  if (read)
    return base::ascii_lowered(*read);
  // Only a path where nothing exists goes on to creation. A file that is present but unreadable or
  // malformed is reported, not replaced.
  if (read.error().kind != AutomationError::Kind::Io || exists(path))
    return std::unexpected(std::move(read.error()));
  auto written = write_token_file(path, *generated);
  if (written)
    return generated;
  // The file has appeared since the first read, for instance because another process created it
  // first. Its token is taken and the generated one dropped, so both processes end up with the
  // same token.
  if (written.error().kind == AutomationError::Kind::Io && exists(path)) {
    auto again = read_token_file(path);
    if (!again)
      return std::unexpected(std::move(again.error()));
    return base::ascii_lowered(*again);
  }
  return std::unexpected(std::move(written.error()));
}

} // namespace automation
