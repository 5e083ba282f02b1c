#pragma once
// The editor's launch options: what the environment and the command line ask for. Reading never
// stops the program: every bad option or value is collected in `errors`, and the caller decides
// (help and version win over errors; errors end the start with exit code 2). Options are matched
// against whole arguments; a valued option takes the next argument whatever it looks like.
// Present mode, frame latency and stroke trace are kept raw here and checked where they are used.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr std::string_view kProgramVersion = "0.10.0";

struct LaunchOptions {
  std::vector<std::string> files;             // UTF-8 file arguments, in order
  std::vector<std::string> paths_not_unicode; // the others, shown with U+FFFD
  std::vector<std::string> errors;
  std::vector<std::string> new_process_only; // option names, once per occurrence
  bool help = false;
  bool version = false;
  bool safe_gpu = false;
  bool new_instance = false;
  bool in_window_menus = false;
  std::optional<std::uint16_t> control_port;
  std::optional<std::string> control_token;
  std::optional<std::string> control_token_file;
  std::optional<std::string> automation_read_root;
  std::optional<std::string> automation_write_root;
  std::optional<std::string> present_mode;
  std::optional<std::string> frame_latency;
  std::optional<std::string> stroke_trace;
};

// The environment a start reads before its arguments; a field is the variable's bytes when set.
struct LaunchEnvironment {
  std::optional<std::string> automation_read_root;
  std::optional<std::string> automation_write_root;
  std::optional<std::string> in_window_menus;
  std::optional<std::string> control_port;

  static LaunchEnvironment from_process();
};

// `args` are the arguments after the program name. Messages for the three raw options that go to
// standard error at once are appended to `immediate` (each with its line break).
[[nodiscard]] LaunchOptions parse_launch_options(const LaunchEnvironment &env,
                                                 const std::vector<std::string> &args,
                                                 std::string &immediate);

// "{}: `{}` is not a valid port (expected a number from 0 to 65535)" when the text is not one.
[[nodiscard]] std::optional<std::uint16_t> parse_port(std::string_view text);

// The 29-line usage text, each line ended by a line break.
[[nodiscard]] std::string_view usage_text() noexcept;
// "{} (dev build)" with the program version.
[[nodiscard]] std::string version_text();

} // namespace app
