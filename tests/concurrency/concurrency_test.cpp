// Operations without state called from several threads at once, each thread on its own records,
// give exactly the bytes of the same calls made one after another. Also built under
// ThreadSanitizer by the test command.
#include "../io/dicom_writer.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace orvo_test;

namespace {

// One call: runs the operation and returns the bytes of its result (status and text included),
// releasing what it returned.
struct Operation {
    // Appears in failure messages and also selects the expected status in the test: the entry
    // called "failing call" must return -1, so renaming it means changing that comparison too.
    std::string name;
    // Invoked by several threads at once on the same object, so the callable may only read what it
    // captured and must keep its results in locals.
    std::function<std::vector<unsigned char>()> run;
};

// Joins the status bytes, the data and the text without its terminator into one comparable value.
// With a 4-byte int, 16 data bytes and the text "ab" give 22 bytes. The message must be
// null-terminated, because its length comes from strlen.
std::vector<unsigned char> bytes_of(int status, const void* data, size_t size, const char* message)
{
    std::vector<unsigned char> out(sizeof status);
    std::memcpy(out.data(), &status, sizeof status);
    // A null pointer adds no bytes whatever size says, so a result without data still yields its
    // status and text.
    if (data) out.insert(out.end(), static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    out.insert(out.end(), message, message + std::strlen(message));
    return out;
}

// Adapts a call that fills an orvo_image to the Operation signature. The record is local to each
// run, so concurrent runs share inputs but not outputs.
template <class F>
std::function<std::vector<unsigned char>()> image_op(F call)
{
    return [call] {
        // Starts uninitialised, yet data, byte_count and message are read below whatever the
        // status, so the call has to set them on failure as well.
        orvo_image out;
        const int status = call(&out);
        // The bytes are copied out before the release on the next line; afterwards out.data may no
        // longer be read.
        std::vector<unsigned char> b = bytes_of(status, out.data, out.byte_count, out.message);
        orvo_free_decoded_image(&out);
        return b;
    };
}

// The same pattern for volumes, kept apart because the record type and its release function
// differ.
template <class F>
std::function<std::vector<unsigned char>()> volume_op(F call)
{
    return [call] {
        orvo_volume out;
        const int status = call(&out);
        std::vector<unsigned char> b = bytes_of(status, out.data, out.byte_count, out.message);
        orvo_free_volume(&out);
        return b;
    };
}

// A textured colour picture with edges (made here rather than decoded: the codecs' own locks
// are not what this test is about).
cv::Mat photo()
{
    cv::Mat m = random_mat(120, 160, CV_8UC3, 7);
    // The blur softens only the random texture. The filled shapes are drawn afterwards, so their
    // borders stay sharp for the edge operations.
    cv::GaussianBlur(m, m, cv::Size(7, 7), 2.0);
    cv::circle(m, cv::Point(50, 60), 30, cv::Scalar(250, 40, 20), cv::FILLED);
    cv::rectangle(m, cv::Rect(90, 20, 50, 70), cv::Scalar(10, 200, 90), cv::FILLED);
    return m;
}

// Owns the data that the operations read through raw pointers. One instance is shared by the
// threads, so it has to outlive them and stay unchanged while they run.
struct Inputs {
    InputImage rgb = planar_from_mat(photo());
    InputImage gray = [] {
        cv::Mat g;
        cv::cvtColor(photo(), g, cv::COLOR_BGR2GRAY);
        return planar_from_mat(g);
    }();
    std::vector<double> voxels;
    // Borrows the storage of voxels through its data pointer, so it is not to be passed to
    // orvo_free_volume.
    orvo_volume volume{};
    std::vector<double> pixels;
    std::vector<double> angles;
    // The process id keeps two test processes running at the same time from writing the same file.
    std::string dicom = temp_file("concurrency_" + std::to_string(getpid()) + ".dcm");

    Inputs()
    {
        const int n = 24;
        voxels.resize(static_cast<size_t>(n) * n * n);
        // Gives a repeatable, scattered pattern between 0.0 and 10.0: i = 1 gives 7919 % 101 = 41,
        // hence 4.1.
        for (size_t i = 0; i < voxels.size(); ++i) voxels[i] = static_cast<double>((i * 7919) % 101) / 10.0;
        volume.rows = volume.cols = volume.slices = n;
        volume.depth = ORVO_DEPTH_FLOAT64;
        // 24 * 24 * 24 = 13824 doubles, or 110592 bytes.
        volume.byte_count = voxels.size() * sizeof(double);
        // Taken after the resize; growing voxels later could move its storage and leave this
        // pointer dangling.
        volume.data = voxels.data();
        pixels.resize(48 * 40);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<double>((i * 31) % 17);
        // 0 to 177 in steps of 3 makes 60 angles.
        for (int a = 0; a < 180; a += 3) angles.push_back(a);
        DicomWriter w;
        w.text(0x0008, 0x0060, "CS", "CT").image(16, 12, 16, 16, 15, 0);
        std::vector<uint16_t> samples(16 * 12);
        // The largest sample is 191 * 97 = 18527, so the cast to 16 bits loses nothing.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i * 97);
        w.pixels16(samples).save(dicom);
    }
};

// The returned closures hold pointers or references into the argument, so it must live as long as
// they are used.
std::vector<Operation> operations(const Inputs& in)
{
    const orvo_image* rgb = in.rgb.get();
    const orvo_image* gray = in.gray.get();
    const orvo_volume* volume = &in.volume;
    // Captured by value in the lambdas below, so each closure carries its own copy of the array
    // and does not depend on this local after the return.
    const int window[3] = {3, 3, 3};
    std::vector<Operation> ops = {
        {"blur", image_op([=](orvo_image* o) { return orvo_blur_image(rgb, 5, 3, o); })},
        {"gaussian blur", image_op([=](orvo_image* o) { return orvo_gaussian_blur_image(rgb, 5, 5, 1.5, 0.7, o); })},
        {"median", image_op([=](orvo_image* o) { return orvo_median_image(rgb, 5, o); })},
        {"bilateral", image_op([=](orvo_image* o) { return orvo_bilateral_filter_image(rgb, 5, 20, 5, o); })},
        {"colour conversion", image_op([=](orvo_image* o) { return orvo_convert_color_image(rgb, 3, o); })},
        {"grey conversion", image_op([=](orvo_image* o) { return orvo_convert_color_image(rgb, 0, o); })},
        {"canny", image_op([=](orvo_image* o) { return orvo_canny_image(gray, 30, 90, 3, o); })},
        {"sobel", image_op([=](orvo_image* o) { return orvo_sobel_image(gray, 1, 0, o); })},
        {"resize", image_op([=](orvo_image* o) { return orvo_resize_image(rgb, 77, 91, 2, o); })},
        {"rotate", image_op([=](orvo_image* o) { return orvo_rotate_image(rgb, 17.5, 0, o); })},
        {"threshold", image_op([=](orvo_image* o) {
             // Local to the call, so threads do not write to a common variable. Its value is not
             // part of the compared bytes.
             double used = 0;
             return orvo_threshold_image(gray, 100, 255, 0, o, &used);
         })},
        {"failing call", image_op([=](orvo_image* o) { return orvo_blur_image(rgb, 0, 3, o); })},
        {"gaussian volume", volume_op([=](orvo_volume* o) { return orvo_gaussian_filter_volume(volume, 1.2, o); })},
        {"median volume", volume_op([=](orvo_volume* o) { return orvo_median_filter_volume(volume, window, o); })},
        {"box volume", volume_op([=](orvo_volume* o) { return orvo_box_filter_volume(volume, window, o); })},
        {"regional maxima", volume_op([=](orvo_volume* o) { return orvo_regional_max_volume(volume, 26, o); })},
        {"radon", [&in] {
             // Written out by hand because this record has no byte count: the size is worked out
             // from rows, cols and the size of a double.
             orvo_radon_result out;
             const int status = orvo_radon_transform(in.pixels.data(), 48, 40, in.angles.data(),
                                                     static_cast<int>(in.angles.size()), &out);
             std::vector<unsigned char> b =
                 bytes_of(status, out.projections,
                          static_cast<size_t>(out.rows) * static_cast<size_t>(out.cols) * sizeof(double), out.message);
             orvo_free_radon_result(&out);
             return b;
         }},
        {"dicom", volume_op([&in](orvo_volume* o) {
             // Needed by the call but left out of the comparison, which covers the status, voxel
             // data and text.
             orvo_dicom_info info;
             return orvo_read_dicom(in.dicom.c_str(), 1, o, &info);
         })},
    };
    return ops;
}

}  // namespace

// Runs the operations once in sequence for reference bytes, then repeats them from several threads
// and compares the whole byte vectors.
TEST(Concurrency, StatelessOperationsOnSeveralThreadsGiveTheSerialResults)
{
    const Inputs in;
    const std::vector<Operation> ops = operations(in);
    std::vector<std::vector<unsigned char>> serial;
    for (const Operation& op : ops) {
        serial.push_back(op.run());
        int status = 0;
        // Reads back the status that bytes_of placed at the front of the vector.
        std::memcpy(&status, serial.back().data(), sizeof status);
        EXPECT_EQ(status, op.name == "failing call" ? -1 : 0) << op.name;
    }

    const int threads = 6, rounds = 3;
    // One slot per thread, created before the threads start. Each thread appends only to its own
    // slot, so no lock is needed.
    std::vector<std::vector<std::string>> mismatches(threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // The threads spin until the count reaches 6, so the number started must equal threads
            // or the wait would not end.
            ++ready;
            while (ready.load() < threads) std::this_thread::yield();  // start together
            for (int r = 0; r < rounds; ++r)
                for (size_t k = 0; k < ops.size(); ++k) {
                    // Each thread walks the operations from its own starting point, so that
                    // different operations overlap as well as the same ones.
                    const size_t i = (k + static_cast<size_t>(t) * 3) % ops.size();
                    // With 18 operations, thread 5 starts at index 15 and wraps to index 0 at k =
                    // 3.
                    if (ops[i].run() != serial[i]) mismatches[static_cast<size_t>(t)].push_back(ops[i].name);
                }
        });
    // Joining first makes the slots complete and readable here, and keeps the failure reports on
    // the main thread.
    for (std::thread& th : pool) th.join();
    for (int t = 0; t < threads; ++t)
        for (const std::string& name : mismatches[static_cast<size_t>(t)])
            ADD_FAILURE() << "thread " << t << ": " << name << " differs from the serial result";
}
