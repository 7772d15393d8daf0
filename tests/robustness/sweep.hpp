// The sweep harness: calls with bad input that must follow the call protocol (status, text,
// nothing owned afterwards), the bad image, volume, list and handle values, and the parser of
// the public header that lists every declared function.
#pragma once

#include "isolated.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace orvo_sweep {

// ---------------------------------------------------------------------------------------------
// What a result record owns, and how it is released
// ---------------------------------------------------------------------------------------------

inline bool owns_nothing(const orvo_image& r) { return r.data == nullptr && r.byte_count == 0; }
inline bool owns_nothing(const orvo_matrix& r) { return r.data == nullptr; }
inline bool owns_nothing(const orvo_volume& r) { return r.data == nullptr && r.byte_count == 0; }
inline bool owns_nothing(const orvo_contour_list& r) { return r.point_counts == nullptr && r.coords == nullptr; }
inline bool owns_nothing(const orvo_tensor& r) { return r.data == nullptr; }
inline bool owns_nothing(const orvo_string_list& r) { return r.strings == nullptr && r.count == 0; }
inline bool owns_nothing(const orvo_image_stack& r) { return r.data == nullptr && r.byte_count == 0; }
inline bool owns_nothing(const orvo_image_file_info&) { return true; }
inline bool owns_nothing(const orvo_video_info&) { return true; }
inline bool owns_nothing(const orvo_byte_buffer& r) { return r.data == nullptr && r.count == 0; }
inline bool owns_nothing(const orvo_radon_result& r) { return r.projections == nullptr && r.offsets == nullptr; }

inline void release(orvo_image* r) { orvo_free_decoded_image(r); }
inline void release(orvo_matrix* r) { orvo_free_double_matrix(r); }
inline void release(orvo_volume* r) { orvo_free_volume(r); }
inline void release(orvo_contour_list* r) { orvo_free_contour_list(r); }
inline void release(orvo_tensor* r) { orvo_dnn_free_tensor(r); }
inline void release(orvo_string_list* r) { orvo_free_string_list(r); }
inline void release(orvo_image_stack* r) { orvo_free_decoded_image_stack(r); }
inline void release(orvo_image_file_info*) {}
inline void release(orvo_video_info*) {}
inline void release(orvo_byte_buffer* r) { orvo_free_byte_buffer(r); }
inline void release(orvo_radon_result* r) { orvo_free_radon_result(r); }

// A result record filled with garbage (the library must zero it), released when it goes.
template <class R>
struct Result {
    R rec;
    Result() { std::memset(static_cast<void*>(&rec), 0x5a, sizeof rec); }
    ~Result()
    {
        release(&rec);
        release(&rec);  // a second release is harmless
    }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    R* get() { return &rec; }
};

// A further result record of a call (the second image of a segmentation, the tvec of a pose):
// after a failing call it must own nothing as well.
template <class R>
int also_owns_nothing(const Result<R>& extra, int status, const std::string& label)
{
    if (status != 0) {
        EXPECT_TRUE(owns_nothing(extra.rec)) << label << ": second result still owns a block";
    }
    return status;
}

// ---------------------------------------------------------------------------------------------
// The lambda's result type, deduced from its call operator
// ---------------------------------------------------------------------------------------------

template <class F>
struct call_args : call_args<decltype(&F::operator())> {};
template <class C, class Ret, class... A>
struct call_args<Ret (C::*)(A...) const> {
    using last = std::remove_pointer_t<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>;
};

// ---------------------------------------------------------------------------------------------
// Bad values
// ---------------------------------------------------------------------------------------------

struct BadImage {
    std::string label;
    orvo_image record;
    bool may_succeed;  // a well-formed if unusual record (200 planes): protocol only
};

// Bad image records built around one good 4 x 4 record of `depth` and `planes`: NULL pointer,
// zeroed record, NULL data, byte count one short and one long, depth codes 7 and -1, 0 and 200
// planes, rows or cols of 0 and -1, sizes whose products overflow 32 and 64 bits (with the
// wrapped product as byte count), and a size no allocation can hold.
class BadImages {
public:
    explicit BadImages(int depth = 0, int planes = 1);
    const std::vector<BadImage>& all() const { return images_; }

private:
    std::vector<unsigned char> block_;
    std::vector<BadImage> images_;
};

// A bad volume record of the same kinds.
struct BadVolume {
    std::string label;
    orvo_volume record;
};
std::vector<BadVolume> bad_volumes(std::vector<unsigned char>& block, int depth = 0);

const std::vector<int>& bad_handles();  // 0, -1, 4, 33, 2147483647
const std::vector<double>& bad_doubles();  // NaN, +inf, -inf, 1e300, -1e300

// ---------------------------------------------------------------------------------------------
// The sweep
// ---------------------------------------------------------------------------------------------

class Sweep {
public:
    explicit Sweep(std::string function) : function_(std::move(function)) {}
    // An isolated sweep runs each case in a child process under `limits` (isolated.hpp): a crash,
    // a call that outlives the time limit or one that grows past the memory cap fails the case.
    Sweep(std::string function, const Limits& limits) : function_(std::move(function)), isolated_(true), limits_(limits)
    {
    }

    // A call that must fail: -1, a terminated non-empty text (`text` exactly when given), and a
    // result that owns nothing.
    template <class F>
    void fails(const std::string& label, F&& call, const char* text = nullptr)
    {
        ++cases_;
        if (isolated_) return isolate(label, [&] { fails_here(label, call, text); });
        fails_here(label, call, text);
    }

    // A call with unusual but acceptable input: 0 with an empty text, or -1 with a text and
    // nothing owned. Under the sanitizers this pins that it is defined behaviour.
    template <class F>
    void survives(const std::string& label, F&& call)
    {
        ++cases_;
        if (isolated_) return isolate(label, [&] { survives_here(label, call); });
        survives_here(label, call);
    }

    // A case checked by the caller itself (`body` uses EXPECT_*), isolated like the others.
    template <class F>
    void checks(const std::string& label, F&& body)
    {
        ++cases_;
        if (isolated_) return isolate(label, body);
        trace(label);
        body();
    }

    // The slowest isolated case so far (label and seconds), for the run's summary.
    const std::string& slowest_case() const { return slowest_label_; }
    double slowest_seconds() const { return slowest_seconds_; }

private:
    template <class F>
    void fails_here(const std::string& label, F&& call, const char* text)
    {
        using R = typename call_args<std::decay_t<F>>::last;
        Result<R> out;
        trace(label);
        const int status = call(out.get());
        const std::string where = function_ + " / " + label;
        EXPECT_EQ(status, -1) << where << " (" << message_of(out.rec) << ")";
        check_text(out.rec.message, text, where);
        EXPECT_TRUE(owns_nothing(out.rec)) << where << ": result still owns a block";
    }

    template <class F>
    void survives_here(const std::string& label, F&& call)
    {
        using R = typename call_args<std::decay_t<F>>::last;
        Result<R> out;
        trace(label);
        const int status = call(out.get());
        const std::string where = function_ + " / " + label;
        EXPECT_TRUE(status == 0 || status == -1) << where << " returned " << status;
        if (status == 0) {
            EXPECT_EQ(std::string(out.rec.message), "") << where;
        } else {
            check_text(out.rec.message, nullptr, where);
            EXPECT_TRUE(owns_nothing(out.rec)) << where << ": result still owns a block";
        }
    }

    // Runs `body` in a child under the limits; the child's failed checks, its crash, hang or
    // runaway memory fail the case here.
    template <class F>
    void isolate(const std::string& label, F&& body)
    {
        const std::string where = function_ + " / " + label;
        const ChildOutcome outcome = run_isolated(
            [&] {
                const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
                const ::testing::TestResult* result = info ? info->result() : nullptr;
                const int before = result ? result->total_part_count() : 0;
                body();
                int failed = 0;
                for (int i = before; result && i < result->total_part_count(); ++i)
                    if (result->GetTestPartResult(i).failed()) ++failed;
                return failed ? checks_failed : 0;
            },
            limits_);
        EXPECT_TRUE(outcome.kind == ChildOutcome::finished && outcome.exit_code == 0)
            << where << ": " << outcome.describe();
        if (outcome.seconds > slowest_seconds_) {
            slowest_seconds_ = outcome.seconds;
            slowest_label_ = label;
        }
    }

public:
    // Every bad image record in place of one image input.
    template <class F>
    void bad_images(const std::string& slot, const BadImages& images, F&& call)
    {
        using R = typename call_args<std::decay_t<F>>::last;
        for (const BadImage& bad : images.all()) {
            const orvo_image* input = bad.label == "NULL image" ? nullptr : &bad.record;
            const std::string label = slot + ": " + bad.label;
            auto once = [&](R* out) { return call(input, out); };
            if (bad.may_succeed)
                survives(label, once);
            else
                fails(label, once);
        }
    }

    // A NULL result pointer returns -1 at once (every other argument may be bad too).
    template <class F>
    void null_result(F&& call)
    {
        ++cases_;
        EXPECT_EQ(call(), -1) << function_ << " / NULL result";
    }

    // A failing call of the caller-buffer form, run with a usable buffer (the text is checked),
    // a NULL buffer, and capacities 0 and 1 (and -1 for the int-capacity form); the buffer's
    // bytes past what the rule allows stay untouched. `call(buffer, capacity)` returns the status.
    template <class F>
    void buffer_fails(const std::string& label, F&& call, const char* text = nullptr, bool int_capacity = true)
    {
        if (isolated_) {
            ++cases_;
            return isolate(label, [&] { buffer_fails_here(label, call, text, int_capacity); });
        }
        buffer_fails_here(label, call, text, int_capacity);
    }

    template <class F>
    void buffer_fails_here(const std::string& label, F&& call, const char* text, bool int_capacity)
    {
        const std::string where = function_ + " / " + label;
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        ++cases_;
        EXPECT_EQ(call(buffer, 64), -1) << where;
        EXPECT_NE(std::memchr(buffer, 0, sizeof buffer), nullptr) << where << ": text not terminated";
        if (text) {
            EXPECT_EQ(std::string(buffer), std::string(text).substr(0, 63)) << where;
        } else {
            EXPECT_NE(buffer[0], '\0') << where << ": empty text";
        }

        ++cases_;
        EXPECT_EQ(call(nullptr, 64), -1) << where << " (NULL buffer)";

        std::memset(buffer, 'x', sizeof buffer);
        ++cases_;
        EXPECT_EQ(call(buffer, 0), -1) << where << " (capacity 0)";
        EXPECT_EQ(buffer[0], 'x') << where << ": capacity 0 wrote into the buffer";

        std::memset(buffer, 'x', sizeof buffer);
        ++cases_;
        EXPECT_EQ(call(buffer, 1), -1) << where << " (capacity 1)";
        EXPECT_EQ(buffer[0], '\0') << where << ": capacity 1 must leave an empty text";
        EXPECT_EQ(buffer[1], 'x') << where << ": capacity 1 wrote past its byte";

        if (int_capacity) {
            std::memset(buffer, 'x', sizeof buffer);
            ++cases_;
            EXPECT_EQ(call(buffer, -1), -1) << where << " (capacity -1)";
            EXPECT_EQ(buffer[0], 'x') << where << ": capacity -1 wrote into the buffer";
        }
    }

    // A release function on a NULL pointer, a zeroed record and twice on the same record.
    template <class R>
    void releases(void (*free_fn)(R*), R* filled = nullptr)
    {
        cases_ += 3;
        free_fn(nullptr);
        R zeroed;
        std::memset(static_cast<void*>(&zeroed), 0, sizeof zeroed);
        free_fn(&zeroed);
        free_fn(&zeroed);
        EXPECT_TRUE(owns_nothing(zeroed)) << function_;
        if (filled) {
            ++cases_;
            free_fn(filled);
            free_fn(filled);
            EXPECT_TRUE(owns_nothing(*filled)) << function_ << ": released record still owns a block";
        }
    }

    // Counts a case checked by the caller itself.
    void counted() { ++cases_; }

    size_t cases() const { return cases_; }
    const std::string& function() const { return function_; }

private:
    // ORVO_SWEEP_TRACE=1 names each case before it runs (to find the one that stops a run).
    void trace(const std::string& label) const
    {
        static const bool on = std::getenv("ORVO_SWEEP_TRACE") != nullptr;
        if (on) std::fprintf(stderr, "case: %s / %s\n", function_.c_str(), label.c_str());
    }

    template <class R>
    static std::string message_of(const R& rec)
    {
        return std::string(rec.message, strnlen(rec.message, sizeof rec.message));
    }

    static void check_text(const char* message, const char* text, const std::string& where)
    {
        const size_t length = strnlen(message, ORVO_MESSAGE_SIZE);
        EXPECT_LT(length, static_cast<size_t>(ORVO_MESSAGE_SIZE)) << where << ": message not terminated";
        EXPECT_GT(length, 0u) << where << ": failure without a text";
        if (text) {
            EXPECT_EQ(std::string(message, length), text) << where;
        }
    }

    std::string function_;
    size_t cases_ = 0;
    bool isolated_ = false;
    Limits limits_;
    std::string slowest_label_;
    double slowest_seconds_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Values and images the sweeps share
// ---------------------------------------------------------------------------------------------

inline const double nan_value = std::numeric_limits<double>::quiet_NaN();
inline const double inf_value = std::numeric_limits<double>::infinity();

// Sizes past any image of the sweep: the square root of the int range, 10^5, 10^6, 2^30, 2^31 - 1.
const std::vector<int>& huge_ints();
// Iteration and level counts.
const std::vector<int>& huge_counts();
// Huge sizes in the two forms a double parameter takes them.
const std::vector<double>& huge_doubles();

// A rows x cols image of the given OpenCV type: a filled rectangle and a disc of another grey on
// black (three planes: the grey, its inverse and its half); float types scaled to 0 .. 1.
cv::Mat pattern(int rows, int cols, int type);

// The names of every function the public header declares with ORVO_API.
std::set<std::string> declared_functions(const std::string& header_path);

}  // namespace orvo_sweep
