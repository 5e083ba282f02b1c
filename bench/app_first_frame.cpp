// links: app
// Process start to the first presented frame of the editor, and the resident memory of the idle
// window at that frame. Each iteration starts the built `sorvanta` (beside this binary's build
// folder) with an empty settings folder and its first-frame test hook; the time is the one the
// child measures from its own process start. Without DISPLAY the child draws through SDL's
// offscreen driver; run under `xvfb-run -a -s "-screen 0 1280x720x24"` to measure with an X
// server.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

struct FirstFrame {
  double milliseconds = 0;
  double rss_kib = 0;
  bool ok = false;
};

fs::path editor_program() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "apps" / "sorvanta" /
         "sorvanta";
}

FirstFrame start_editor(const fs::path &program, const fs::path &settings) {
  std::vector<std::string> environment;
  for (char **entry = environ; *entry != nullptr; ++entry)
    environment.emplace_back(*entry);
  environment.push_back("LUMIVANDRE_CONFIG_DIR=" + settings.string());
  environment.push_back("SORVANTA_TEST_FIRST_FRAME_EXIT=1");
  if (std::getenv("DISPLAY") == nullptr)
    environment.push_back("SDL_VIDEODRIVER=offscreen");
  std::vector<char *> envp;
  for (auto &entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  const fs::path report = settings / "first-frame.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, report.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string path = program.string();
  char *argv[] = {path.data(), nullptr};
  pid_t child = 0;
  FirstFrame out;
  if (posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
    if (FILE *file = std::fopen(report.c_str(), "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "first frame %lf ms, rss %lf KiB", &out.milliseconds, &out.rss_kib) ==
            2)
          out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      std::fclose(file);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return out;
}

void BM_EditorFirstFrame(benchmark::State &state) {
  const fs::path program = editor_program();
  const fs::path settings =
      fs::temp_directory_path() / ("sorvanta-bench-" + std::to_string(getpid()));
  fs::remove_all(settings);
  fs::create_directories(settings);
  double rss = 0;
  double cold = 0;
  bool first = true;
  for (auto _ : state) {
    const FirstFrame frame = start_editor(program, settings);
    if (!frame.ok) {
      state.SkipWithError("the editor did not present a frame");
      break;
    }
    if (first)
      cold = frame.milliseconds;
    first = false;
    rss = frame.rss_kib;
    state.SetIterationTime(frame.milliseconds / 1000.0);
  }
  state.counters["cold_ms"] = cold;
  state.counters["idle_rss_MiB"] = rss / 1024.0;
  fs::remove_all(settings);
}
BENCHMARK(BM_EditorFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
