/*
 * Supplies LeakSanitizer's hook, found by its C name, with the list.
 */
#include "driver_leaks.hpp"

extern "C" const char *__lsan_default_suppressions() { return gpu_test::kDriverLeakSuppressions; }
