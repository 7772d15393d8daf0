// Sanitizer settings compiled into every test program.
//
// UndefinedBehaviorSanitizer stops at the first report with a stack trace (the build also makes
// every check fatal).
//
// Leaks of third-party libraries that are not ours to fix:
// - OpenCV's video back ends reach libgphoto2 when a file name or camera index is not opened by
//   an earlier back end, and libgphoto2's port library keeps the libusb device lists its USB
//   driver enumerates (the video tests unwind allocations fully so that the port library is
//   found on those stacks);
// - the window back end leaves at exit what its D-Bus connection read and what fontconfig parsed
//   from its configuration files.
extern "C" const char* __ubsan_default_options();
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgphoto2_port.so\n"
           "leak:_dbus_read\n"
           "leak:libfontconfig.so\n";
}
