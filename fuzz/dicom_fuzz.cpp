// libFuzzer target of the DICOM reader: any byte string as the content of a file. The reader
// must end every input in 0 or -1 with a text, with no block owned after a failure.
#include "io/dicom.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvo_volume volume;
    orvo_dicom_info info;
    std::memset(&volume, 0, sizeof volume);
    orvo::dicom::reset_info(&info);
    orvo::Call call(orvo::TextSink::message(volume.message));
    const orvo::dicom::Bytes file{data, size};
    const int status = orvo::guarded(call, "unknown DICOM reader failure", [&](orvo::Call& c) {
        return orvo::dicom::read_dicom_bytes(c, file, 0, &volume, &info);
    });
    if (status != 0 && (volume.data != nullptr || volume.message[0] == '\0')) std::abort();
    if (status == 0) {
        // Read every voxel so that a block shorter than its byte count shows under
        // AddressSanitizer.
        const auto* voxels = static_cast<const double*>(volume.data);
        volatile double sink = 0;
        for (uint64_t n = 0; n < volume.byte_count / 8; ++n) sink = sink + voxels[n];
        if (volume.byte_count != static_cast<uint64_t>(volume.rows) * volume.cols * volume.slices * 8) std::abort();
    }
    orvo_free_volume(&volume);
    return 0;
}
