#include "base/background.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace base {
namespace {

void run_guarded(const std::function<void()> &task) noexcept {
  try {
    task();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "background task ended abnormally: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "background task ended abnormally\n");
  }
}

class BackgroundRunner {
public:
  BackgroundRunner() = default;
  BackgroundRunner(const BackgroundRunner &) = delete;
  BackgroundRunner &operator=(const BackgroundRunner &) = delete;
  ~BackgroundRunner() { join_all(); }

  bool start(std::function<void()> task) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::vector<Worker> finished;
    const std::scoped_lock hold(lock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        finished.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    try {
      workers_.push_back({std::jthread([task = std::move(task), done] {
                            run_guarded(task);
                            done->store(true);
                          }),
                          done});
    } catch (const std::system_error &) {
      return false;
    }
    return true; // `finished` joins its threads (ended already) on the way out
  }

  void join_all() {
    std::vector<Worker> all;
    {
      const std::scoped_lock hold(lock_);
      all.swap(workers_);
    }
  }

private:
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  std::mutex lock_;
  std::vector<Worker> workers_;
};

BackgroundRunner &runner() {
  static BackgroundRunner instance;
  return instance;
}

} // namespace

bool run_in_background(std::function<void()> task) { return runner().start(std::move(task)); }

void wait_for_background_tasks() { runner().join_all(); }

} // namespace base
