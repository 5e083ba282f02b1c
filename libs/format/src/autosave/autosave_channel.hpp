#pragma once
// The request channel of one autosave worker: unbounded, so a send never waits. Closing it (the
// sender stopped) lets the receiver drain what was sent and then end; a receiver that ended
// makes every later send fail.

#include "format/autosave.hpp"

#include <condition_variable>
#include <deque>

namespace format {

class AutosaveChannel {
public:
  // False when the receiver is gone; the request is dropped.
  bool send(AutosaveRequest request) {
    std::lock_guard lock(mutex_);
    if (!receiver_alive_)
      return false;
    queue_.push_back(std::move(request));
    ready_.notify_one();
    return true;
  }

  // The newest queued request, or none once closed and empty. Older queued requests are
  // dropped unwritten: only the latest state of a document is worth saving.
  std::optional<AutosaveRequest> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty())
      return std::nullopt;
    AutosaveRequest request = std::move(queue_.back());
    queue_.clear();
    return request;
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }

  void receiver_gone() {
    std::lock_guard lock(mutex_);
    receiver_alive_ = false;
    queue_.clear();
  }

private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<AutosaveRequest> queue_;
  bool closed_ = false;
  bool receiver_alive_ = true;
};

} // namespace format
