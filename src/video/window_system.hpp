// Whether the window back end can reach a window system, asked before any window is touched.
#pragma once

#include <string>

namespace orvo {

// The name of the window framework that can show windows now ("QT"), or an empty text when no
// window system is reachable, so that a window call would take the process down.
std::string current_ui_framework();

}  // namespace orvo
