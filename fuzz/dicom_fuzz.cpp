// libFuzzer target of the DICOM readers: any byte string as the content of a file, read by the
// grayscale reader and the colour reader, and cut at each "=SL=" into the files of a series for
// the series reader's walk. Every read must end in 0 or -1 with a text, with no block owned
// after a failure. Result blocks are held to 256 MiB so that a small file declaring a huge
// compressed image fails with its text instead of exhausting the fuzzer's memory.
#include "io/dicom.hpp"
#include "io/dicom_series.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const orvo::dicom::Limits limits{uint64_t{256} << 20};

void check_volume(int status, const orvo_volume& volume)
{
    if (status != 0 && (volume.data != nullptr || volume.message[0] == '\0')) std::abort();
    if (status == 0) {
        // Read every voxel so that a block shorter than its byte count shows under
        // AddressSanitizer.
        const auto* voxels = static_cast<const double*>(volume.data);
        volatile double sink = 0;
        for (uint64_t n = 0; n < volume.byte_count / 8; ++n) sink = sink + voxels[n];
        if (volume.byte_count != static_cast<uint64_t>(volume.rows) * volume.cols * volume.slices * 8) std::abort();
    }
}

void grey(const orvo::dicom::Bytes& file)
{
    orvo_volume volume;
    orvo_dicom_info info;
    std::memset(&volume, 0, sizeof volume);
    orvo::dicom::reset_info(&info);
    orvo::Call call(orvo::TextSink::message(volume.message));
    const int status = orvo::guarded(call, "unknown DICOM reader failure", [&](orvo::Call& c) {
        return orvo::dicom::read_dicom_bytes(c, file, 0, &volume, &info, limits);
    });
    check_volume(status, volume);
    orvo_free_volume(&volume);
}

void colour(const orvo::dicom::Bytes& file)
{
    orvo_image_stack stack;
    orvo_dicom_info info;
    std::memset(&stack, 0, sizeof stack);
    orvo::dicom::reset_info(&info);
    orvo::Call call(orvo::TextSink::message(stack.message));
    const int status = orvo::guarded(call, "unknown DICOM colour reader failure", [&](orvo::Call& c) {
        return orvo::dicom::read_dicom_color_bytes(c, file, &stack, &info, limits);
    });
    if (status != 0 && (stack.data != nullptr || stack.message[0] == '\0')) std::abort();
    if (status == 0) {
        const auto* bytes = static_cast<const uint8_t*>(stack.data);
        volatile uint8_t sink = 0;
        for (uint64_t n = 0; n < stack.byte_count; ++n) sink = sink ^ bytes[n];
    }
    std::free(stack.data);  // the release function lives with the image codecs, outside this target
}

void series(const uint8_t* data, size_t size)
{
    std::vector<orvo::dicom::Bytes> files;
    const std::string marker = "=SL=";
    size_t start = 0;
    for (size_t n = 0; n + marker.size() <= size; ++n)
        if (std::memcmp(data + n, marker.data(), marker.size()) == 0) {
            files.push_back({data + start, n - start});
            start = n + marker.size();
            n = start - 1;
        }
    if (files.empty()) return;  // a single file is the readers' case above
    files.push_back({data + start, size - start});
    orvo::dicom::SeriesInput input;
    for (size_t n = 0; n < files.size(); ++n) input.names.push_back("slice" + std::to_string(n));
    input.skip_unrecognised = size % 2 == 0;
    input.load = [&files](orvo::Call& c, size_t n, uint64_t max_bytes, std::vector<uint8_t>*, orvo::dicom::Bytes* bytes,
                          uint64_t* size) {
        if (files[n].size == 0) return c.fail("invalid DICOM file size");
        // A short head limit so that the series reader's first pass also meets files whose
        // attributes run past the bytes it looks at.
        *size = files[n].size;
        *bytes = {files[n].data, std::min<uint64_t>(files[n].size, max_bytes == UINT64_MAX ? max_bytes : 200)};
        return 0;
    };
    orvo_volume volume;
    orvo_dicom_series_info info;
    std::memset(&volume, 0, sizeof volume);
    std::memset(&info, 0, sizeof info);
    orvo::Call call(orvo::TextSink::message(volume.message));
    const int status = orvo::guarded(call, "unknown DICOM series reader failure", [&](orvo::Call& c) {
        return orvo::dicom::read_series(c, input, nullptr, ORVO_DICOM_SERIES_RESCALE, limits, &volume, &info);
    });
    check_volume(status, volume);
    orvo_free_volume(&volume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const orvo::dicom::Bytes file{data, size};
    grey(file);
    colour(file);
    series(data, size);
    return 0;
}
