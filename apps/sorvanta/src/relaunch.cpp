/*
 * Starts a second copy of the running program with --safe-gpu added and the failure text in its
 * environment. The argument and environment strings are completed first, then pointer arrays over
 * them go to posix_spawn; the current process carries on and returns to its caller.
 */
#include "app/relaunch.hpp"

#include "app/app_dirs.hpp"
#include "app/file_lock.hpp"
#include "app/gpu_startup.hpp"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

extern char **environ;

namespace app {

std::vector<std::string> relaunch_arguments(const std::vector<std::string> &args) {
  std::vector<std::string> out = args;
  // The flag must precede "--", after which words are conventionally operands: {"a", "--", "b"}
  // becomes {"a", "--safe-gpu", "--", "b"}. Without a separator it goes last.
  const auto separator = std::find(out.begin(), out.end(), "--");
  out.insert(separator, "--safe-gpu");
  return out;
}

std::expected<void, std::string> relaunch_cpu_compatibility(const std::vector<std::string> &args,
                                                            const std::string &failure) {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    return std::unexpected(std::string());
  std::vector<std::string> environment;
  const std::string dropped = std::string(gpu_startup::kBackendVariable) + "=";
  // Both variables are left out, so the child inherits no backend choice and gets a single failure
  // entry.
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with(dropped) && !text.starts_with("LUMIVANDRE_GPU_STARTUP_FAILURE="))
      environment.emplace_back(text);
  }
  environment.push_back("LUMIVANDRE_GPU_STARTUP_FAILURE=" + failure);
  std::vector<std::string> argv_text{program.string()};
  for (auto &arg : relaunch_arguments(args))
    argv_text.push_back(std::move(arg));
  // Pointers are taken only once argv_text has stopped growing, since reallocation would move the
  // strings.
  std::vector<char *> argv;
  for (auto &arg : argv_text)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char *> envp;
  for (auto &entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn returns the error number itself, so errno isn't consulted.
  const int error =
      ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (error != 0)
    return std::unexpected(system_error_text(error));
  return {};
}

} // namespace app
