// The library's version, as the build sets it from the project version (kept out of src/frame/,
// whose files the fuzz targets compile on their own without the build's definitions).
#include "orvo_core.h"

#ifndef ORVO_VERSION_TEXT
#error "the build defines ORVO_VERSION_TEXT and the three version numbers"
#endif

extern "C" {

ORVO_API const char* orvo_version(int* major, int* minor, int* patch)
{
    if (major) *major = ORVO_BUILD_VERSION_MAJOR;
    if (minor) *minor = ORVO_BUILD_VERSION_MINOR;
    if (patch) *patch = ORVO_BUILD_VERSION_PATCH;
    return ORVO_VERSION_TEXT;
}

}  // extern "C"
