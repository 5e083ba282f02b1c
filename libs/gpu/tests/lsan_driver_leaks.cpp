// Under LeakSanitizer, the graphics driver's own allocations (Mesa keeps compiler and context
// state alive until process exit) are not leaks of ours. Only driver libraries are listed.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libgallium\n"
         "leak:swrast_dri.so\n"
         "leak:kms_swrast_dri.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libglapi.so\n"
         "leak:libLLVM\n";
}
