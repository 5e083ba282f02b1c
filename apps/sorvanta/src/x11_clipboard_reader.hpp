#pragma once
// Reads the X11 CLIPBOARD selection on the calling thread through a connection of its own. Each
// step of a transfer (the owner's answer, every INCR chunk) must arrive within the timeout, or
// the read answers none, so a hung owner costs the caller one timeout and nothing more. A read
// larger than its byte limit also answers none. The caller's idle action runs while a read waits:
// the window's own toolkit may own the selection and answer only from its event loop, which
// the waiting read blocks.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class X11Connection;

class X11ClipboardReader {
public:
  // None when no X server answers on DISPLAY.
  [[nodiscard]] static std::unique_ptr<X11ClipboardReader> open(std::chrono::milliseconds timeout,
                                                                std::function<void()> idle);
  ~X11ClipboardReader();

  // The formats the selection's owner offers; empty without an owner or an answer.
  [[nodiscard]] std::vector<std::string> targets();
  // The selection's bytes in the format named by target.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> read(const std::string &target,
                                                              std::uint64_t max_bytes);

private:
  X11ClipboardReader(std::unique_ptr<X11Connection> connection, std::chrono::milliseconds timeout,
                     std::function<void()> idle);
  [[nodiscard]] bool request(unsigned long target);
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> read_incr(std::uint64_t max_bytes);

  std::unique_ptr<X11Connection> connection_;
  std::chrono::milliseconds timeout_;
  std::function<void()> idle_;
  unsigned long property_;
};

} // namespace app
