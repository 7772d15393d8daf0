// What the DICOM tests that run other DICOM software share: a volume result that releases
// itself, the read into it, and running a tool (dcmtk, gdcm) with its output hidden.
#pragma once

#include "orvo_core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orvo_test {

struct DicomVolume {
    orvo_volume volume{};
    orvo_dicom_info info{};
    int status = -1;
    DicomVolume() = default;
    DicomVolume(const DicomVolume&) = delete;
    DicomVolume& operator=(const DicomVolume&) = delete;
    ~DicomVolume() { orvo_free_volume(&volume); }
    std::vector<double> voxels() const
    {
        const double* d = static_cast<const double*>(volume.data);
        return d ? std::vector<double>(d, d + volume.byte_count / 8) : std::vector<double>();
    }
};

inline void read_dicom(const std::string& path, DicomVolume& v, int apply_rescale = 0)
{
    v.status = orvo_read_dicom(path.c_str(), apply_rescale, &v.volume, &v.info);
}

// Runs a shell command; a non-zero exit fails the test.
inline int run_tool(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(rc, 0) << command;
    return rc;
}

}  // namespace orvo_test
