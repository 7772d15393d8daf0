// Bad values of the sweep and the parser of the public header.
#include "sweep.hpp"

#include <opencv2/imgproc.hpp>

#include <fstream>
#include <cctype>
#include <sstream>

namespace orvo_sweep {

namespace {

// Depth codes outside 0 to 6 give 0 rather than an index past the table, so a byte count computed
// from one becomes 0.
size_t element_bytes(int depth)
{
    static const size_t sizes[] = {1, 1, 2, 2, 4, 4, 8};
    return depth >= 0 && depth <= 6 ? sizes[depth] : 0;
}

}  // namespace

// Each record is a copy of `good` with one aspect spoilt, and all but the NULL data and zeroed
// ones point into `block_`. The object must therefore outlive any use of its records.
BadImages::BadImages(int depth, int planes)
{
    const int side = 4;
    const size_t s = element_bytes(depth);
    const uint64_t good_bytes = static_cast<uint64_t>(side) * side * static_cast<uint64_t>(planes) * s;
    // 4 x 4 x 200 x 8 = 25600 bytes, enough for the 200-plane record at the widest element. The
    // overflow records describe far more than this, so a callee has to reject them before it reads
    // their pixels.
    block_.assign(static_cast<size_t>(side) * side * 200 * 8, 7);  // room for every record below

    orvo_image good{};
    good.rows = side;
    good.cols = side;
    good.channels = planes;
    good.depth = depth;
    good.byte_count = good_bytes;
    good.data = block_.data();

    // `change` works on a fresh copy, so no case inherits damage from an earlier one.
    // `may_succeed` makes Sweep::bad_images accept success as well as failure.
    auto with = [&](const std::string& label, auto change, bool may_succeed = false) {
        BadImage bad{label, good, may_succeed};
        change(bad.record);
        images_.push_back(bad);
    };
    const uint64_t int_max = static_cast<uint64_t>(INT_MAX);

    // The record stays valid; Sweep::bad_images recognises this exact label and passes nullptr
    // instead, so the two strings must stay equal.
    with("NULL image", [](orvo_image&) {});
    with("zeroed record", [](orvo_image& r) { std::memset(static_cast<void*>(&r), 0, sizeof r); });
    with("NULL data", [](orvo_image& r) { r.data = nullptr; });
    with("byte count one short", [](orvo_image& r) { r.byte_count -= 1; });
    with("byte count one long", [](orvo_image& r) { r.byte_count += 1; });
    with("depth 7", [](orvo_image& r) { r.depth = 7; });
    with("depth -1", [](orvo_image& r) { r.depth = -1; });
    // The byte count drops to 0 along with the planes, so the record is consistent and only the
    // zero dimension can be the reason to refuse it.
    with("0 planes", [](orvo_image& r) {
        r.channels = 0;
        r.byte_count = 0;
    });
    with("-1 planes", [](orvo_image& r) { r.channels = -1; });
    with("rows 0", [](orvo_image& r) {
        r.rows = 0;
        r.byte_count = 0;
    });
    with("cols 0", [](orvo_image& r) {
        r.cols = 0;
        r.byte_count = 0;
    });
    with("rows -1", [](orvo_image& r) { r.rows = -1; });
    // 65536 x 65536 wraps to 0 in 32 bits: a 32-bit size computation would accept byte count 0.
    with("rows x cols overflow 32 bits", [s](orvo_image& r) {
        r.rows = 65536;
        r.cols = 65536;
        r.channels = 1;
        r.byte_count = static_cast<uint32_t>(65536u * 65536ull * s);
    });
    // (2^31 - 1)^2 x 4 planes x 8 bytes exceeds 2^64: the byte count is the wrapped product.
    with("rows x cols x planes overflow 64 bits", [int_max](orvo_image& r) {
        r.rows = INT_MAX;
        r.cols = INT_MAX;
        r.channels = 4;
        r.depth = 6;
        // (2^31 - 1)^2 x 32 is 2^67 - 2^37 + 32, which wraps to 2^64 - 2^37 + 32.
        r.byte_count = int_max * int_max * 4u * 8u;  // unsigned arithmetic wraps modulo 2^64
    });
    // A consistent record that no allocation can hold.
    with("rows and cols 2147483647", [int_max](orvo_image& r) {
        r.rows = INT_MAX;
        r.cols = INT_MAX;
        r.channels = 1;
        r.depth = 0;
        // The product is 2^62 - 2^32 + 1, which fits in 64 bits, so comparing it with the
        // dimensions finds no mismatch.
        r.byte_count = int_max * int_max;
    });
    with("200 planes",
         [&](orvo_image& r) {
             r.channels = 200;
             r.byte_count = static_cast<uint64_t>(side) * side * 200 * s;
         },
         true);
}

// The records borrow the storage of `block`, whose old contents are replaced. The caller must keep
// it alive and not resize it while the records are in use.
std::vector<BadVolume> bad_volumes(std::vector<unsigned char>& block, int depth)
{
    const int side = 4;
    const size_t s = element_bytes(depth);
    block.assign(static_cast<size_t>(side) * side * side * 8, 0);
    orvo_volume good{};
    good.rows = side;
    good.cols = side;
    good.slices = side;
    good.depth = depth;
    good.byte_count = static_cast<uint64_t>(side) * side * side * s;
    good.data = block.data();
    good.owns_data = 0;
    const uint64_t int_max = static_cast<uint64_t>(INT_MAX);

    std::vector<BadVolume> volumes;
    auto with = [&](const std::string& label, auto change) {
        BadVolume bad{label, good};
        change(bad.record);
        volumes.push_back(bad);
    };
    // Nothing is changed here, so the caller has to supply the null pointer itself for this label.
    with("NULL volume", [](orvo_volume&) {});
    with("zeroed volume", [](orvo_volume& v) { std::memset(static_cast<void*>(&v), 0, sizeof v); });
    with("NULL data", [](orvo_volume& v) { v.data = nullptr; });
    with("byte count one short", [](orvo_volume& v) { v.byte_count -= 1; });
    with("byte count one long", [](orvo_volume& v) { v.byte_count += 1; });
    with("depth 7", [](orvo_volume& v) { v.depth = 7; });
    with("depth -1", [](orvo_volume& v) { v.depth = -1; });
    with("slices 0", [](orvo_volume& v) {
        v.slices = 0;
        v.byte_count = 0;
    });
    with("rows -1", [](orvo_volume& v) { v.rows = -1; });
    with("sizes overflow 32 bits", [s](orvo_volume& v) {
        v.rows = 65536;
        v.cols = 65536;
        v.slices = 1;
        v.byte_count = static_cast<uint32_t>(65536u * 65536ull * s);
    });
    with("sizes overflow 64 bits", [int_max](orvo_volume& v) {
        v.rows = INT_MAX;
        v.cols = INT_MAX;
        v.slices = INT_MAX;
        v.depth = 6;
        // Modulo 2^64 the product comes to 3 x 2^34 - 8 = 51539607544, a plausible size for a
        // volume that is vastly larger.
        v.byte_count = int_max * int_max * int_max * 8u;
    });
    return volumes;
}

const std::vector<int>& bad_handles()
{
    static const std::vector<int> handles = {0, -1, 4, 33, INT_MAX};
    return handles;
}

const std::vector<double>& bad_doubles()
{
    static const std::vector<double> values = {std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::infinity(),
                                               -std::numeric_limits<double>::infinity(), 1e300, -1e300};
    return values;
}

// Strips block comments first, then reads the name in front of the first parenthesis after each
// keyword. A header that cannot be opened yields an empty set.
std::set<std::string> declared_functions(const std::string& header_path)
{
    std::ifstream in(header_path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    // Outside comments, every "ORVO_API <return type> <name>(" declares <name>.
    std::string code;
    for (size_t i = 0; i < source.size();) {
        if (source.compare(i, 2, "/*") == 0) {
            const size_t end = source.find("*/", i + 2);
            // An unterminated comment swallows the rest of the text, which also ends the loop.
            i = end == std::string::npos ? source.size() : end + 2;
            code += ' ';
        } else {
            code += source[i++];
        }
    }
    std::set<std::string> names;
    const std::string keyword = "ORVO_API";
    for (size_t at = code.find(keyword); at != std::string::npos; at = code.find(keyword, at + keyword.size())) {
        const size_t paren = code.find('(', at);
        if (paren == std::string::npos) break;
        // Walks back from the parenthesis over blanks, then over identifier characters. In
        // `ORVO_API int orvo_x (` this leaves `orvo_x`, and a `*` before the name also stops the
        // scan.
        size_t end = paren;
        while (end > at && std::isspace(static_cast<unsigned char>(code[end - 1]))) --end;
        size_t begin = end;
        while (begin > at && (std::isalnum(static_cast<unsigned char>(code[begin - 1])) || code[begin - 1] == '_')) --begin;
        const std::string name = code.substr(begin, end - begin);
        // The prefix test drops other words found before a parenthesis, such as `__declspec` in a
        // macro definition of the keyword.
        if (name.rfind("orvo_", 0) == 0) names.insert(name);
    }
    return names;
}

const std::vector<int>& huge_ints()
{
    // 46341 is the first int whose square overflows: 46341^2 = 2147488281, while 46340^2 =
    // 2147395600 still fits.
    static const std::vector<int> values = {46341, 100000, 1000000, 1 << 30, INT_MAX};
    return values;
}

const std::vector<int>& huge_counts()
{
    static const std::vector<int> values = {1000, 10000000, INT_MAX};
    return values;
}

const std::vector<double>& huge_doubles()
{
    // 2147483647.0 is exact in a double and still converts to int; the values after it do not.
    static const std::vector<double> values = {1e5, 1e6, 2147483647.0, 1e300, inf_value, nan_value};
    return values;
}

cv::Mat pattern(int rows, int cols, int type)
{
    cv::Mat g(rows, cols, CV_8UC1, cv::Scalar(0));
    cv::rectangle(g, cv::Rect(cols / 4, rows / 4, cols / 2, rows / 3), cv::Scalar(255), cv::FILLED);
    // The lower bound keeps a radius of 1 for images under 8 rows. At 64 x 64 the disc has centre
    // (48, 48) and radius 8, clear of the rectangle, which ends above row 37.
    cv::circle(g, cv::Point(cols * 3 / 4, rows * 3 / 4), std::max(1, rows / 8), cv::Scalar(120), cv::FILLED);
    cv::Mat out;
    if (CV_MAT_CN(type) == 3)
        cv::merge(std::vector<cv::Mat>{g, 255 - g, g / 2}, out);
    else
        out = g;
    // Depths from CV_32F up are scaled, so 255 becomes 1 and 120 about 0.47; integer depths keep
    // the grey values, saturated to their range.
    out.convertTo(out, CV_MAT_DEPTH(type), CV_MAT_DEPTH(type) >= CV_32F ? 1.0 / 255 : 1.0);
    return out;
}

}  // namespace orvo_sweep
