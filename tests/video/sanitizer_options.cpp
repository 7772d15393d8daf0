// Sanitizer settings of this test program.
//
// OpenCV's video back ends reach libgphoto2 when a file name or camera index is not opened by an
// earlier back end, and libgphoto2's port library keeps the libusb device lists its USB driver
// enumerates. That driver has no frame pointers and is unloaded before the leak report, so the
// leak can be attributed to the port library only from complete stacks: allocations unwind
// fully here, and the suppression (with the others, in tests/support/sanitizer_defaults.cpp)
// names the port library alone.
//
// The window back end's keyboard set-up (libxkbcommon-x11) copies X atom names, which are not
// NUL-terminated, with strndup and their exact length; the strict string checks of the test
// environment take that for an overread, so strndup is left to the C library here.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0:intercept_strndup=0"; }
// The suppressions themselves are in tests/support/sanitizer_defaults.cpp.
