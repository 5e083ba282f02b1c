#pragma once
// Under LeakSanitizer, the graphics driver's own allocations (Mesa keeps compiler and context
// state alive until process exit) are not leaks of ours. Only driver libraries are listed; a
// test binary that drives the GPU returns these from its `__lsan_default_suppressions`.

namespace gpu_test {

inline constexpr const char *kDriverLeakSuppressions = "leak:libgallium\n"
                                                       "leak:swrast_dri.so\n"
                                                       "leak:kms_swrast_dri.so\n"
                                                       "leak:libEGL_mesa.so\n"
                                                       "leak:libGLX_mesa.so\n"
                                                       "leak:libglapi.so\n"
                                                       "leak:libLLVM\n";

} // namespace gpu_test
