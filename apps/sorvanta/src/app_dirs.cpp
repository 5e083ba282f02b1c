/*
 * Settles once per process where the settings live: a folder named by the environment, else a data
 * folder beside the program when a marker file is there, else the user's configuration folder.
 * ConfigInputs::from_process gathers the environment, program path and pid; resolve_config_dir
 * chooses from those values alone and touches the disk only for the portable case. config_dir logs
 * the choice and keeps it, so later environment changes do not move the settings. The path may be
 * absent, which users of the result must handle.
 */
#include "app/app_dirs.hpp"

#include "app/app_logger.hpp"
#include "app/file_lock.hpp"
#include "app/text.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "sorvanta::app_dirs";

// A relative value counts as unset, like an empty one, so the callers go on to the folder under
// HOME.
std::optional<fs::path> absolute_env_folder(const char *name) {
  auto value = env_bytes(name);
  if (!value || value->empty())
    return std::nullopt;
  fs::path path(*value);
  if (!path.is_absolute())
    return std::nullopt;
  return path;
}

std::optional<fs::path> home_folder(std::string_view below) {
  auto home = env_bytes("HOME");
  if (!home || home->empty())
    return std::nullopt;
  return fs::path(*home) / below;
}

// The error_code overload turns a missing or unreachable path into false instead of an exception.
bool names_regular_file(const fs::path &path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Empty on success, else the failure's text.
std::string try_portable_folder(const fs::path &folder, std::uint32_t pid) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return ec.message();
  const fs::path probe = folder / fmt::format(".write-test-{}", pid);
  // Creating a file is the test, since an existing folder may still refuse writes. The pid in the
  // name keeps two simultaneous starts apart, and O_TRUNC accepts a leftover probe.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return system_error_text(errno);
  ::close(fd);
  // A failed removal is ignored: the probe has already shown that the folder takes files.
  fs::remove(probe, ec);
  return {};
}

} // namespace

std::optional<fs::path> user_config_root() {
  if (auto xdg = absolute_env_folder("XDG_CONFIG_HOME"))
    return xdg;
  return home_folder(".config");
}

std::optional<fs::path> user_data_root() {
  if (auto xdg = absolute_env_folder("XDG_DATA_HOME"))
    return xdg;
  return home_folder(".local/share");
}

std::optional<fs::path> program_folder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path())
    return std::nullopt;
  return exe.parent_path();
}

ConfigInputs ConfigInputs::from_process() {
  return {app::program_folder(), env_bytes("LUMIVANDRE_CONFIG_DIR"), app::user_config_root(),
          static_cast<std::uint32_t>(::getpid())};
}

ConfigDir resolve_config_dir(const ConfigInputs &inputs) {
  // The override is taken as given, even when relative, and is neither created nor tested here.
  if (inputs.override_dir && !inputs.override_dir->empty())
    return {fs::path(*inputs.override_dir), std::nullopt, ConfigDirSource::Override};
  std::optional<fs::path> user;
  if (inputs.user_config_root)
    user = *inputs.user_config_root / "Lumivandre";
  if (inputs.program_folder) {
    std::optional<fs::path> marker;
    for (const char *name : {"portable.txt", "Lumivandre.portable"}) {
      if (names_regular_file(*inputs.program_folder / name)) {
        marker = *inputs.program_folder / name;
        break;
      }
    }
    if (marker) {
      const fs::path data = *inputs.program_folder / "LumivandreData";
      const std::string failure = try_portable_folder(data, inputs.pid);
      if (failure.empty())
        return {data, std::nullopt, ConfigDirSource::Portable};
      // The marker alone is not enough: without a writable data folder the user's folder is used,
      // and the warning carries the reason.
      return {user,
              fmt::format("portable mode ({} found) but {} isn't writable ({}); settings are "
                          "kept in {} instead",
                          marker->string(), data.string(), failure,
                          user ? user->string() : "nowhere (no user folder found)"),
              ConfigDirSource::Platform};
    }
  }
  return {user, std::nullopt, ConfigDirSource::Platform};
}

std::string_view source_name(ConfigDirSource source) noexcept {
  switch (source) {
  case ConfigDirSource::Override:
    return "Override";
  case ConfigDirSource::Portable:
    return "Portable";
  case ConfigDirSource::Platform:
    break;
  }
  return "Platform";
}

std::string debug_path(const std::optional<fs::path> &path) {
  if (!path)
    return "None";
  return fmt::format("Some({})", debug_quoted(path->string()));
}

const ConfigDir &config_dir() {
  // The initialiser runs once while other threads wait for it. Nothing it calls may lead back to
  // config_dir(), since re-entering it is undefined.
  static const ConfigDir dir = [] {
    ConfigDir resolved = resolve_config_dir(ConfigInputs::from_process());
    if (resolved.warning) {
      log(LogLevel::Warn, kTarget, *resolved.warning);
      fmt::print(stderr, "lumivandre: {}\n", *resolved.warning);
    }
    log(LogLevel::Info, kTarget,
        fmt::format("settings directory ({}): {}", source_name(resolved.source),
                    debug_path(resolved.path)));
    return resolved;
  }();
  return dir;
}

std::optional<fs::path> preferences_path() {
  const auto &dir = config_dir();
  if (!dir.path)
    return std::nullopt;
  return *dir.path / "preferences.json";
}

} // namespace app
