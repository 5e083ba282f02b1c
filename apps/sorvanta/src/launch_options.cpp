/*
 * Turns environment values and command line arguments into LaunchOptions. Environment values are
 * applied first and the parser runs over the same object, so a valid argument replaces them. Bad
 * input doesn't stop the parsing: most problems are collected in errors, while three tuning
 * options put a message in the immediate text instead. Options noted in new_process_only are
 * listed there by name.
 */
#include "app/launch_options.hpp"

#include "app/text.hpp"

#include <fmt/format.h>

#include <array>

namespace app {

namespace {

// Unset, empty and "0" mean off. Anything else means on, even "false".
bool env_switch_on(const std::optional<std::string> &value) {
  return value && !value->empty() && *value != "0";
}

// Holds references to the caller's output, arguments and message text, so it must not outlive
// them. next is the index of the first argument not yet consumed, shared by the main loop and the
// options that take a value.
struct Parser {
  LaunchOptions &out;
  const std::vector<std::string> &args;
  std::string &immediate;
  std::size_t next = 0;

  // Takes the next argument whatever it looks like, so in "--control --help" the second word is
  // consumed as the port value. Null means that the arguments have run out.
  const std::string *take_value() {
    if (next >= args.size())
      return nullptr;
    return &args[next++];
  }

  // A bad port adds an error and leaves any port set earlier in place.
  void read_port(std::string_view name, std::string_view value) {
    if (auto port = parse_port(value))
      out.control_port = *port;
    else
      out.errors.push_back(fmt::format(
          "{}: `{}` is not a valid port (expected a number from 0 to 65535)", name, value));
  }

  // A missing or non-UTF-8 value isn't an error here: the field keeps its value and a line is
  // added to immediate. The option is listed in new_process_only even then.
  void raw_value(std::string_view name, std::optional<std::string> &field) {
    out.new_process_only.emplace_back(name);
    const std::string *value = take_value();
    if (value == nullptr || !is_utf8(*value)) {
      immediate += fmt::format("lumivandre: {}: missing or unreadable value; ignored\n", name);
      return;
    }
    field = *value;
  }

  // The value is stored byte for byte without a UTF-8 check, because a path may hold other bytes.
  void path_value(std::string_view name, std::string_view what, std::optional<std::string> &field) {
    const std::string *value = take_value();
    if (value == nullptr) {
      out.errors.push_back(fmt::format("{0}: missing {1} value (expected `{0} <{2}>`)", name, what,
                                       what == "directory" ? "dir" : "path"));
      return;
    }
    field = *value;
  }

  // Returns false only for an argument it doesn't know, which leaves the main loop to judge it. A
  // known option with a bad value still returns true, having reported the problem itself.
  bool option(const std::string &arg) {
    if (arg == "-h" || arg == "--help")
      out.help = true;
    else if (arg == "--version")
      out.version = true;
    else if (arg == "--safe-gpu") {
      out.safe_gpu = true;
      out.new_process_only.push_back(arg);
    } else if (arg == "--in-window-menus") {
      out.in_window_menus = true;
      out.new_process_only.push_back(arg);
    } else if (arg == "--new-instance")
      out.new_instance = true;
    else if (arg == "--present-mode" || arg == "--frame-latency" || arg == "--stroke-trace")
      raw_value(arg, arg == "--present-mode"    ? out.present_mode
                     : arg == "--frame-latency" ? out.frame_latency
                                                : out.stroke_trace);
    else if (arg == "--control") {
      const std::string *value = take_value();
      if (value == nullptr)
        out.errors.emplace_back("--control: missing port value (expected `--control <port>`)");
      else
        read_port(arg, lossy_utf8(*value));
    } else if (arg == "--control-token") {
      const std::string *value = take_value();
      if (value == nullptr)
        out.errors.emplace_back(
            "--control-token: missing token value (expected `--control-token <token>`)");
      else if (!is_utf8(*value))
        out.errors.push_back(
            fmt::format("--control-token: value is not valid Unicode (`{}`)", lossy_utf8(*value)));
      else
        out.control_token = *value;
    } else if (arg == "--control-token-file")
      path_value(arg, "file path", out.control_token_file);
    else if (arg == "--automation-read-root" || arg == "--automation-write-root") {
      out.new_process_only.push_back(arg);
      path_value(arg, "directory",
                 arg == "--automation-read-root" ? out.automation_read_root
                                                 : out.automation_write_root);
    } else
      return false;
    return true;
  }

  // Names that aren't valid UTF-8 are kept out of files and listed in a readable, lossy form.
  void file(const std::string &arg) {
    if (is_utf8(arg))
      out.files.push_back(arg);
    else
      out.paths_not_unicode.push_back(lossy_utf8(arg));
  }

  void run() {
    bool files_only = false;
    while (next < args.size()) {
      const std::string &arg = args[next++];
      // An argument that isn't valid UTF-8 can't match an option, so it goes to the file branch
      // even when it starts with a dash. After "--", everything does. Arguments starting with
      // "-psn_", which macOS may pass to launched applications, are dropped silently further down.
      if (files_only || !is_utf8(arg)) {
        file(arg);
      } else if (arg == "--") {
        files_only = true;
      } else if (option(arg)) {
      } else if (arg.starts_with("-psn_")) {
      } else if (arg.starts_with("-")) {
        out.errors.push_back(fmt::format(
            "unknown option `{}` (put `--` before a file name that starts with `-`)", arg));
      } else {
        file(arg);
      }
    }
  }
};

} // namespace

LaunchEnvironment LaunchEnvironment::from_process() {
  return {env_bytes("LUMIVANDRE_AUTOMATION_READ_ROOT"),
          env_bytes("LUMIVANDRE_AUTOMATION_WRITE_ROOT"), env_bytes("LUMIVANDRE_IN_WINDOW_MENUS"),
          env_bytes("LUMIVANDRE_CONTROL_PORT")};
}

// Accepts surrounding blanks and one leading plus, so " +8080 " gives 8080. Empty text, a minus
// sign or any other character gives no port.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  std::string_view digits = trim(text);
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  if (digits.empty())
    return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so value never exceeds 655359 and can't overflow. For "65536" it
    // goes from 6553 to 65536 and is refused.
    if (value > 65535)
      return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

LaunchOptions parse_launch_options(const LaunchEnvironment &env,
                                   const std::vector<std::string> &args, std::string &immediate) {
  LaunchOptions out;
  out.automation_read_root = env.automation_read_root;
  out.automation_write_root = env.automation_write_root;
  out.in_window_menus = env_switch_on(env.in_window_menus);
  // A blank or non-UTF-8 variable is ignored, while readable text that isn't a port is reported as
  // an error.
  if (env.control_port && is_utf8(*env.control_port) && !trim(*env.control_port).empty()) {
    if (auto port = parse_port(*env.control_port))
      out.control_port = *port;
    else
      out.errors.push_back(
          fmt::format("LUMIVANDRE_CONTROL_PORT: `{}` is not a valid port (expected a number "
                      "from 0 to 65535)",
                      *env.control_port));
  }
  // Runs last so that arguments override the environment. In-window menus are the exception in one
  // direction: the option can switch them on but not off.
  Parser{out, args, immediate}.run();
  return out;
}

std::string version_text() { return fmt::format("{} (dev build)", kProgramVersion); }

} // namespace app
