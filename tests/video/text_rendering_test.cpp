// Images rendered as UTF-8 text.
#include "video_support.hpp"

#include <vector>

using namespace orvo_test;

namespace {

struct Bytes {
    orvo_byte_buffer rec;
    Bytes() { std::memset(&rec, 0x5a, sizeof rec); }
    ~Bytes() { orvo_free_byte_buffer(&rec); }
    std::vector<unsigned char> bytes() const { return std::vector<unsigned char>(rec.data, rec.data + rec.count); }
};

std::vector<unsigned char> render(const cv::Mat& mat)
{
    InputImage in = planar_from_mat(mat);
    Bytes out;
    EXPECT_EQ(orvo_image_to_utf(in.get(), &out.rec), 0) << out.rec.message;
    EXPECT_EQ(out.rec.message[0], '\0');
    return out.bytes();
}

using B = std::vector<unsigned char>;

}  // namespace

TEST(ImageToUtf, SamplesBecomeCodePoints)
{
    EXPECT_EQ(render((cv::Mat_<uchar>(1, 2) << 65, 200)), (B{0x41, 0xC3, 0x88}));  // the worked example
    EXPECT_EQ(render(cv::Mat::zeros(2, 2, CV_8UC1)), (B{1, 1, 1, 1}));
    EXPECT_EQ(render((cv::Mat_<uchar>(1, 4) << 1, 127, 128, 255)), (B{0x01, 0x7F, 0xC2, 0x80, 0xC3, 0xBF}));
    // Rows first, then columns: a 2 x 2 image 1 2 / 3 4 gives 1 2 3 4.
    EXPECT_EQ(render((cv::Mat_<uchar>(2, 2) << 1, 2, 3, 4)), (B{1, 2, 3, 4}));
    // Every value once: 128 one-byte and 128 two-byte characters, all lead bytes 0xC2 or 0xC3.
    cv::Mat all(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v) all.at<uchar>(0, v) = static_cast<uchar>(v);
    const B text = render(all);
    ASSERT_EQ(text.size(), 128u + 2u * 128u);
    for (int v = 128; v < 256; ++v) {
        const size_t at = 128 + 2 * static_cast<size_t>(v - 128);
        EXPECT_EQ(((text[at] & 0x1F) << 6) | (text[at + 1] & 0x3F), v);
    }
}

TEST(ImageToUtf, ColourPixelsGiveTheirRgbSamplesInOrder)
{
    // Two pixels of a 1 x 2 image, built as B, G, R: (R 10, G 20, B 30) then (R 200, G 0, B 5).
    cv::Mat bgr(1, 2, CV_8UC3);
    bgr.at<cv::Vec3b>(0, 0) = cv::Vec3b(30, 20, 10);
    bgr.at<cv::Vec3b>(0, 1) = cv::Vec3b(5, 0, 200);
    EXPECT_EQ(render(bgr), (B{10, 20, 30, 0xC3, 0x88, 0x01, 5}));
    // Four planes: A, R, G, B.
    cv::Mat bgra(1, 1, CV_8UC4, cv::Scalar(3, 2, 1, 4));
    EXPECT_EQ(render(bgra), (B{4, 1, 2, 3}));
    // Rows before columns for colour too: 2 x 1 image.
    cv::Mat column(2, 1, CV_8UC3);
    column.at<cv::Vec3b>(0, 0) = cv::Vec3b(3, 2, 1);
    column.at<cv::Vec3b>(1, 0) = cv::Vec3b(6, 5, 4);
    EXPECT_EQ(render(column), (B{1, 2, 3, 4, 5, 6}));
}

TEST(ImageToUtf, FailuresAndRelease)
{
    InputImage floats = planar_from_mat(cv::Mat(2, 2, CV_32FC1, cv::Scalar(1)));
    InputImage broken = planar_from_mat(cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)));
    broken.record.data = nullptr;
    struct Case {
        const orvo_image* image;
        const char* text;
    };
    for (const Case& c : {Case{nullptr, "missing image input"}, Case{broken.get(), "invalid image input"},
                          Case{floats.get(), "mat2utfimg requires a uint8 image"}}) {
        Bytes out;
        EXPECT_EQ(orvo_image_to_utf(c.image, &out.rec), -1);
        EXPECT_STREQ(out.rec.message, c.text);
        EXPECT_EQ(out.rec.data, nullptr);
        EXPECT_EQ(out.rec.count, 0);
    }
    InputImage fine = planar_from_mat(cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)));
    EXPECT_EQ(orvo_image_to_utf(fine.get(), nullptr), -1);

    Bytes out;
    ASSERT_EQ(orvo_image_to_utf(fine.get(), &out.rec), 0);
    std::strcpy(out.rec.message, "left over");
    orvo_free_byte_buffer(&out.rec);
    EXPECT_EQ(out.rec.data, nullptr);
    EXPECT_EQ(out.rec.count, 0);
    EXPECT_EQ(out.rec.message[0], '\0');
    orvo_free_byte_buffer(&out.rec);  // twice is harmless
    orvo_free_byte_buffer(nullptr);
}
