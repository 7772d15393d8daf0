// The window back end of this OpenCV build is Qt 5, which ends the whole process when its
// platform cannot reach a display. Before any window call we make the same connection attempt
// Qt's platform would make and refuse the call when it cannot succeed.
//
// Qt picks its platform from QT_QPA_PLATFORM (the first entry of a ';' list, options after ':'),
// and uses xcb when it is unset. xcb needs an X server that accepts a connection (including its
// authorisation), wayland a compositor socket; offscreen and minimal need nothing outside the
// process. Any other platform is not known to work here and is treated as unreachable.
#include "video/window_system.hpp"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace orvo {
namespace {

const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Qt's xcb platform opens its connection with xcb_connect and gives up when the connection has
// an error. libxcb is already loaded by the window back end; it is looked up, not linked.
bool x_server_reachable()
{
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return false;
    using connect_fn = void* (*)(const char*, int*);
    using has_error_fn = int (*)(void*);
    using disconnect_fn = void (*)(void*);
    auto connect = reinterpret_cast<connect_fn>(dlsym(xcb, "xcb_connect"));
    auto has_error = reinterpret_cast<has_error_fn>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<disconnect_fn>(dlsym(xcb, "xcb_disconnect"));
    bool reachable = false;
    if (connect && has_error && disconnect) {
        // An X server whose last client has just left resets itself and closes the connections
        // that arrive meanwhile, so a refused attempt is tried again a few times before the
        // server counts as unreachable.
        for (int attempt = 0; attempt < 4 && !reachable; ++attempt) {
            if (attempt > 0) usleep(25000);
            int screen = 0;
            void* connection = connect(nullptr, &screen);  // NULL: the display named by DISPLAY
            if (connection) {
                reachable = has_error(connection) == 0;
                disconnect(connection);
            }
        }
    }
    dlclose(xcb);
    return reachable;
}

// Qt's wayland platform connects to $WAYLAND_DISPLAY (default wayland-0), relative to
// $XDG_RUNTIME_DIR unless it is an absolute path.
bool wayland_reachable()
{
    std::string socket_name = environment("WAYLAND_DISPLAY");
    if (socket_name.empty()) socket_name = "wayland-0";
    std::string path = socket_name;
    if (socket_name[0] != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        path = runtime + "/" + socket_name;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reachable = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return reachable;
}

std::string qt_platform()
{
    std::string platform = environment("QT_QPA_PLATFORM");
    platform = platform.substr(0, platform.find(';'));
    platform = platform.substr(0, platform.find(':'));
    return platform.empty() ? "xcb" : platform;
}

}  // namespace

std::string current_ui_framework()
{
    const std::string platform = qt_platform();
    bool reachable = false;
    if (platform == "xcb")
        reachable = x_server_reachable();
    else if (platform.compare(0, 7, "wayland") == 0)
        reachable = wayland_reachable();
    else
        reachable = platform == "offscreen" || platform == "minimal";
    return reachable ? "QT" : "";
}

}  // namespace orvo
