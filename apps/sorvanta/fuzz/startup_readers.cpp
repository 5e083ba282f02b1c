// The start-up's readers of outside bytes: the GPU start-up marker, the saved window state, a
// single-instance record and hand-off request and the command line.

#include "app/gpu_startup.hpp"
#include "app/launch_options.hpp"
#include "app/single_instance.hpp"
#include "app/ui_state.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  (void)app::gpu_startup::parse_marker(text);
  (void)app::saved_state_fault(text);
  (void)app::parse_instance_record(text);
  app::HandoffShared shared;
  shared.closed = true; // refuse at once instead of waiting for a window
  app::HandoffTimings timings;
  timings.wait_cap = std::chrono::milliseconds(0);
  (void)app::handoff_reply(text, std::string(64, 'a'), shared, timings);
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\0') {
      args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  std::string immediate;
  (void)app::parse_launch_options({}, args, immediate);
  return 0;
}
