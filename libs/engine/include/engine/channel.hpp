#pragma once
// The one message channel between a worker thread and its owner: a mutex and condition variable
// around a queue. Senders and the receiver are move-only handles; when every sender is gone the
// channel is closed, and a receiver that finds it closed and empty knows no message will come.
// When the receiver is gone, sends fail and their message is dropped.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace engine {

namespace channel_detail {
template <class T> struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
} // namespace channel_detail

enum class ReceiveStatus { Message, Empty, Closed };

template <class T> class Sender {
public:
  Sender() = default;
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  Sender(Sender &&other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  Sender &operator=(Sender &&other) noexcept {
    if (this != &other) {
      release();
      state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
  }
  Sender(const Sender &) = delete;
  Sender &operator=(const Sender &) = delete;
  ~Sender() { release(); }

  // False (and the message dropped) when the receiver is gone.
  [[nodiscard]] bool send(T message) {
    if (!state_)
      return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive)
        return false;
      state_->queue.push_back(std::move(message));
    }
    state_->ready.notify_all();
    return true;
  }

private:
  void release() noexcept {
    if (!state_)
      return;
    {
      std::lock_guard lock(state_->mutex);
      --state_->senders;
    }
    state_->ready.notify_all();
    state_.reset();
  }
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T> class Receiver {
public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver &&other) noexcept = default;
  Receiver &operator=(Receiver &&other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver &) = delete;
  Receiver &operator=(const Receiver &) = delete;
  ~Receiver() { release(); }

  // Never blocks.
  [[nodiscard]] ReceiveStatus try_receive(std::optional<T> &out) {
    if (!state_)
      return ReceiveStatus::Closed;
    std::lock_guard lock(state_->mutex);
    return take(out);
  }
  // Blocks until a message arrives or every sender is gone.
  [[nodiscard]] ReceiveStatus receive(std::optional<T> &out) {
    if (!state_)
      return ReceiveStatus::Closed;
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take(out);
  }
  // As receive, but gives Empty once the deadline has passed.
  template <class Clock, class Duration>
  [[nodiscard]] ReceiveStatus
  receive_until(std::optional<T> &out, const std::chrono::time_point<Clock, Duration> &deadline) {
    if (!state_)
      return ReceiveStatus::Closed;
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_until(lock, deadline,
                             [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take(out);
  }

private:
  [[nodiscard]] ReceiveStatus take(std::optional<T> &out) {
    if (!state_->queue.empty()) {
      out.emplace(std::move(state_->queue.front()));
      state_->queue.pop_front();
      return ReceiveStatus::Message;
    }
    return state_->senders == 0 ? ReceiveStatus::Closed : ReceiveStatus::Empty;
  }
  void release() noexcept {
    if (!state_)
      return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    state_.reset();
  }
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T> std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

} // namespace engine
