#pragma once
// The one OpenGL back end of a test binary, made on first use on the main thread. Where none
// can be made the tests fail with the reason, so CI (llvmpipe, no display) never passes them
// silently; only a machine without Mesa's drivers at all skips them, saying so.

#include "gpu/gl_backend.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace gpu_test {

struct DeviceState {
  std::unique_ptr<gpu::Backend> backend;
  std::string error;
};

// Never destroyed: the driver then stays loaded until the process ends, so the leak checker can
// name the driver's own allocations (and the suppressions in lsan_driver_leaks.cpp match them).
inline DeviceState &device_state() {
  static DeviceState &state = *[] {
    auto *s = new DeviceState;
    auto made = gpu::create_gl_backend();
    if (made)
      s->backend = std::move(*made);
    else
      s->error = made.error().text;
    return s;
  }();
  return state;
}

inline bool mesa_present() {
  return std::filesystem::exists("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so") ||
         std::filesystem::exists("/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so");
}

} // namespace gpu_test

// Makes `backend` (a gpu::Backend &) or ends the test: a failure, or a skip where Mesa is absent.
#define GPU_TEST_DEVICE(backend)                                                                   \
  if (!gpu_test::device_state().backend) {                                                         \
    if (!gpu_test::mesa_present() && std::getenv("CI") == nullptr)                                 \
      GTEST_SKIP() << "no Mesa drivers here, GPU tests not run: "                                  \
                   << gpu_test::device_state().error;                                              \
    FAIL() << "no EGL device could be made: " << gpu_test::device_state().error;                   \
  }                                                                                                \
  gpu::Backend &backend = *gpu_test::device_state().backend
