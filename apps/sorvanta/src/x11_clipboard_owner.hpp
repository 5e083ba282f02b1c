#pragma once
// Serves the X11 CLIPBOARD selection from a thread of its own, with its own connection and
// hidden window, so that other programs can paste while the window's event loop runs or is
// busy. The owner offers its bytes under one format name and "TARGETS"; data above a quarter
// of a mebibyte goes out in INCR chunks. It keeps serving until another client takes the
// selection or the owner is destroyed; a transfer whose requestor stops answering is dropped.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace app {

class X11Connection;

class X11ClipboardOwner {
public:
  // None when no X server answers on DISPLAY.
  [[nodiscard]] static std::unique_ptr<X11ClipboardOwner> start();
  ~X11ClipboardOwner();

  // Takes the selection and serves bytes as target; the failure's text otherwise.
  [[nodiscard]] std::optional<std::string> offer(std::string target,
                                                 std::vector<std::uint8_t> bytes);

private:
  struct Offer {
    std::string target;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  };
  struct Serving;

  X11ClipboardOwner(std::unique_ptr<X11Connection> connection, int wake_read, int wake_write);
  void run();
  [[nodiscard]] std::optional<std::string> take_selection(Serving &serving, Offer offer);

  std::unique_ptr<X11Connection> connection_;
  int wake_read_;
  int wake_write_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<Offer> pending_;
  std::optional<std::optional<std::string>> answer_;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace app
