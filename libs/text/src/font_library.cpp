#include "text/font_library.hpp"

#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <optional>
#include <thread>

namespace text {

namespace {

struct GenericDefault {
  std::string_view family;
  std::array<std::string_view, 4> generics;
};

// The interface's own families fill the generic families they suit when nothing else does.
constexpr GenericDefault kGenericDefaults[] = {
    {"Inter", {"sans-serif", "serif", "system-ui", "ui-sans-serif"}},
    {"JetBrains Mono", {"monospace", "ui-monospace", {}, {}}},
};

bool system_fonts_switched_off() { return std::getenv("LUMIVANDRE_NO_SYSTEM_FONTS") != nullptr; }

std::atomic<std::uint64_t> generation{0};

// The library slot: filled once, never emptied; a build under way is waited for.
struct Slot {
  std::mutex lock;
  std::condition_variable built;
  bool building = false;
  std::shared_ptr<SharedFontLibrary> library;
};

// Never destroyed: the scan thread may still run while the process ends.
Slot &slot() {
  static Slot *instance = new Slot;
  return *instance;
}

// The background scan thread's handle, present once it was started.
struct ScanHandle {
  std::mutex lock;
  bool started = false;
  std::shared_ptr<std::atomic<bool>> ended;
};

ScanHandle &scan_handle() {
  static ScanHandle *instance = new ScanHandle;
  return *instance;
}

std::shared_ptr<SharedFontLibrary> filled_slot() {
  std::lock_guard guard(slot().lock);
  return slot().library;
}

bool start_scan_thread(const std::shared_ptr<std::atomic<bool>> &ended) {
  try {
    std::thread([ended] {
      // "lumivandre-font-scan" as far as the system keeps a thread's name (15 bytes).
      pthread_setname_np(pthread_self(), "lumivandre-font");
      try {
        (void)font_library();
      } catch (...) {
        // The next caller builds on its own thread.
      }
      ended->store(true);
    }).detach();
    return true;
  } catch (const std::system_error &) {
    return false;
  }
}

} // namespace

void refresh_font_defaults(FontStore &store) {
  for (const auto &row : kGenericDefaults) {
    if (!store.collection.has_family(row.family))
      continue;
    for (const auto generic : row.generics) {
      if (generic.empty())
        continue;
      auto &families = store.collection.generic_family(generic);
      if (families.empty())
        families.emplace_back(row.family);
    }
  }
}

FontLibrary build_font_library() {
  FontLibrary library;
  // The built-in interface fonts are registered here once the program carries their data.
  refresh_font_defaults(library.font_store);
  if (!system_fonts_switched_off())
    load_system_fonts(library.font_store);
  generation.fetch_add(1);
  return library;
}

std::uint64_t font_generation() noexcept { return generation.load(); }

std::shared_ptr<SharedFontLibrary> font_library() {
  Slot &s = slot();
  std::unique_lock guard(s.lock);
  s.built.wait(guard, [&] { return !s.building; });
  if (s.library)
    return s.library;
  s.building = true;
  guard.unlock();
  std::shared_ptr<SharedFontLibrary> built;
  try {
    built = std::make_shared<SharedFontLibrary>();
    built->library = build_font_library();
  } catch (...) {
    guard.lock();
    s.building = false;
    s.built.notify_all();
    throw;
  }
  guard.lock();
  s.library = built;
  s.building = false;
  s.built.notify_all();
  return built;
}

std::shared_ptr<SharedFontLibrary> font_library_new() {
  if (auto library = filled_slot())
    return library;
  if (system_fonts_switched_off())
    return font_library();
  ScanHandle &handle = scan_handle();
  std::unique_lock guard(handle.lock);
  if (!handle.started) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    if (!start_scan_thread(ended)) {
      guard.unlock();
      return font_library();
    }
    handle.started = true;
    handle.ended = std::move(ended);
    guard.unlock();
    return filled_slot();
  }
  const bool running = !handle.ended->load();
  guard.unlock();
  if (running)
    return nullptr;
  return font_library();
}

} // namespace text
