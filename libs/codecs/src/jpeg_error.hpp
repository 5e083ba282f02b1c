#pragma once
// libjpeg's error handling for our readers and writers: errors longjmp back to the call that
// started the libjpeg work, with the library's message kept; warnings are not printed.

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace codecs::detail {

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];

  static void on_error(j_common_ptr cinfo) {
    auto *err = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
  }
  static void on_message(j_common_ptr, int) {}

  jpeg_error_mgr *install() {
    jpeg_error_mgr *e = jpeg_std_error(&pub);
    pub.error_exit = on_error;
    pub.emit_message = on_message;
    return e;
  }
};

// Runs libjpeg calls; false when libjpeg reported an error (its text is in err.message). The
// callable must hold no objects with destructors, as the error unwinds by longjmp.
template <class F> [[nodiscard]] bool jpeg_guarded(JpegErrorManager &err, F &&f) {
  if (setjmp(err.jump))
    return false;
  f();
  return true;
}

} // namespace codecs::detail
