/*
 * Supplies the command-line help as a single string fixed at compile time. The function formats
 * nothing and allocates nothing; it hands out a view of constant data, so it can be called at any
 * point of the start-up. The text is a plain literal with no tie to the options it describes, so a
 * changed option needs its row changed here by hand.
 */
#include "app/launch_options.hpp"

namespace app {

std::string_view usage_text() noexcept {
  // Static storage keeps the returned view valid after the call. Adjacent literals join with
  // nothing between them, so a sentence split over two source lines carries its space inside the
  // quotes, as in `(after a `. Descriptions start after 35 characters: `--automation-read-root
  // <dir>` with its indent takes 34 and fits, while the write-root row takes 35 and puts its
  // description on the next row.
  static constexpr std::string_view text =
      "Usage: lumivandre [options] [--] [files…]\n"
      "\n"
      "Opens Sorvanta with the given files.\n"
      "\n"
      "Options:\n"
      "  -h, --help                       Print this help and exit\n"
      "      --version                    Print the version, commit and build date and exit\n"
      "      --safe-gpu                   Start with the CPU renderer for this launch (after a "
      "graphics driver crash)\n"
      "      --in-window-menus            macOS: keep the menus inside the window instead of the "
      "menu bar\n"
      "      --new-instance               Windows and Linux: start a separate Sorvanta instead of "
      "opening\n"
      "                                   the files in the one already running\n"
      "      --present-mode <mode>        How frames reach the display: fifo, autovsync or "
      "novsync\n"
      "      --frame-latency <n>          Frames queued for the display: 1 to 3\n"
      "      --stroke-trace <stderr|file.csv>\n"
      "                                   Time each brush stroke's frames\n"
      "      --control <port>             Start the localhost JSON-lines control server on this "
      "port\n"
      "      --control-token <64-hex>     Control server token (default: a new random one, "
      "printed)\n"
      "      --control-token-file <path>  Read the control server token from this file, or "
      "create it\n"
      "                                   with a new one\n"
      "      --automation-read-root <dir> Directory the control server may read files from\n"
      "      --automation-write-root <dir>\n"
      "                                   Directory the control server may write files to\n"
      "  --                               Treat every later argument as a file, even one "
      "starting with `-`\n"
      "\n"
      "A bad --present-mode, --frame-latency or --stroke-trace value is reported and ignored.\n"
      "Environment: LUMIVANDRE_CONTROL_PORT, LUMIVANDRE_CONTROL_TOKEN, "
      "LUMIVANDRE_CONTROL_TOKEN_FILE,\n"
      "LUMIVANDRE_AUTOMATION_READ_ROOT, LUMIVANDRE_AUTOMATION_WRITE_ROOT, "
      "LUMIVANDRE_PRESENT_MODE,\n"
      "LUMIVANDRE_FRAME_LATENCY, LUMIVANDRE_STROKE_TRACE, LUMIVANDRE_IN_WINDOW_MENUS, "
      "LUMIVANDRE_NEW_INSTANCE,\n"
      "LUMIVANDRE_CONFIG_DIR.\n";
  return text;
}

} // namespace app
