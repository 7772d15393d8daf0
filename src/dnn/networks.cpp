// Networks in the model registry: loading, the forward pass with blob preprocessing, queries,
// backend choice and unloading (which also frees super-resolution slots).
#include "dnn/blobs.hpp"
#include "dnn/readers.hpp"
#include "dnn/records.hpp"
#include "dnn/registry.hpp"
#include "frame/limits.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using orvo::Call;
namespace dnn = orvo::dnn;

namespace {

// Multiplies channel plane `channel` of every image of an N x C x H x W float32 blob by `factor`.
void scale_channel(cv::Mat& blob, int channel, double factor)
{
    // The blob must have four dimensions. The rows of a channel plane follow each other without
    // gaps, so H x W values can be handled as one row.
    const int plane = blob.size[2] * blob.size[3];
    for (int n = 0; n < blob.size[0]; ++n) {
        // This header points into the blob itself. Type and size stay the same in the conversion,
        // so no new block is allocated and the scaled values land in the blob.
        cv::Mat values(1, plane, CV_32F, blob.ptr<float>(n, channel));
        values.convertTo(values, -1, factor, 0.0);
    }
}

// Divides blob channels 0, 1, 2 by the standard deviations (a one-channel blob by the first);
// a two-channel blob is left as it is.
void divide_by_std(cv::Mat& blob, const double (&s)[3])
{
    const int channels = blob.size[1];
    if (channels >= 3) {
        // Channels after the third keep their values. The divisors must be nonzero, which
        // orvo_dnn_forward checks before it builds the blob.
        for (int c = 0; c < 3; ++c) scale_channel(blob, c, 1.0 / s[c]);
    } else if (channels == 1) {
        scale_channel(blob, 0, 1.0 / s[0]);
    }
}

// The three name and type queries share one shape: handle check, OpenCV's list, the list result.
template <class Query>
int string_list_call(int handle, orvo_string_list* out, const char* catch_all, Query query)
{
    return orvo::record_call(out, catch_all, [&](Call& call) {
        cv::dnn::Net* net = dnn::network(handle);
        // The query runs only on a network that was found, so the lambdas below can take a
        // reference and need no check of their own.
        if (!net) return call.fail("invalid DNN handle");
        const std::vector<std::string> strings = query(*net);
        return dnn::build_string_list(strings, out, call) ? 0 : -1;
    });
}

}  // namespace

extern "C" {

ORVO_API int orvo_dnn_load(const char* model_file, const char* config_file, int model_type, int* handle,
                           char* error_text, int message_capacity)
{
    return orvo::failure_buffer_call(error_text, message_capacity, "unknown DNN load failure", [&](Call& call) {
        // The output is set to -1 before the first check that can fail, so a failed load never
        // leaves an earlier handle in place.
        if (handle) *handle = -1;
        if (!model_file || !*model_file) return call.fail("missing DNN model file");
        // The handle is where the result goes: without it a loaded slot could never be reached.
        if (!handle) return call.fail("missing DNN handle output");
        // Looking for a slot reserves nothing; it stays free until the network is moved in below.
        // A full registry is reported before the model file is read.
        const int slot = dnn::first_free_slot();
        if (slot < 0) return call.fail("too many DNN models loaded");
        // The two checks together let types 0, 4 and 6 through; 1, 2, 3 and 5 are known but
        // refused with their own message.
        if (model_type < 0 || model_type > 6) return call.fail("unsupported DNN model type");
        if (model_type == 1 || model_type == 2 || model_type == 3 || model_type == 5)
            return call.fail("unsupported DNN model type: OpenCV 5.1 only reads ONNX and TFLite models");
        // Read into a local network so that a failing reader leaves the slot free.
        std::string default_output;
        cv::dnn::Net net = dnn::read_network(model_file, config_file ? config_file : "", model_type, default_output);
        if (net.empty()) return call.fail("OpenCV returned an empty DNN model");
        // The network and its default output name go into the same slot, because the forward pass
        // looks up both from one handle. Handles are slot numbers plus one, so slot 0 is handle 1.
        dnn::registry().nets[slot] = std::move(net);
        dnn::registry().default_outputs[slot] = default_output;
        *handle = slot + 1;
        return 0;
    });
}

ORVO_API int orvo_dnn_forward(int handle, const orvo_image* image, int width, int height, const char* output_name,
                              double scale, const double* mean, const double* stddev, int swap_rb, int crop,
                              orvo_tensor* out)
{
    return orvo::record_call(out, "unknown DNN forward failure", [&](Call& call) {
        cv::dnn::Net* net = dnn::network(handle);
        if (!net) return call.fail("invalid DNN handle");
        if (!image) return call.fail("missing DNN input image");
        // The record is validated before its depth, channels and sizes are used to choose a path
        // below.
        if (!call.valid_input(*image)) return call.failed();

        // A mean that is given must hold three values; NULL subtracts nothing.
        const cv::Scalar m = mean ? cv::Scalar(mean[0], mean[1], mean[2], 0.0) : cv::Scalar(0.0, 0.0, 0.0, 0.0);
        // NULL stands for three ones, which makes the division step below drop out. An array that
        // is given must hold three values.
        const double s[3] = {stddev ? stddev[0] : 1.0, stddev ? stddev[1] : 1.0, stddev ? stddev[2] : 1.0};
        // A zero would become an infinite factor, since the division is done as a multiplication
        // by 1 / s.
        if (stddev && (s[0] == 0.0 || s[1] == 0.0 || s[2] == 0.0))
            return call.fail("DNN input standard deviation values must be nonzero");

        // A resize target is a result size of the caller's choosing (the shared result rule),
        // against the bytes of the input as converted (float64 images become float32).
        const auto target_fits = [&](int planes, uint64_t input_bytes) {
            // Unless both sizes are positive there is no target to measure and the test passes. A
            // 224 x 224 target with 3 planes asks for 224 * 224 * 3 * 4 = 602112 bytes.
            return !(width > 0 && height > 0) ||
                   orvo::result_fits(call, height, width, planes, sizeof(float), input_bytes,
                                     "DNN input size must not exceed 268435456 bytes or 64 times the image");
        };
        cv::Mat blob;
        // The direct path takes 8-bit images of one or three planes that need no resize, so the
        // crop flag has no effect there and no matrix is built from the record first.
        if (dnn::planes_make_blob(*image, width, height)) {
            if (!target_fits(image->channels, image->byte_count)) return call.failed();
            dnn::blob_from_planes(*image, scale, m, swap_rb != 0, blob);
        } else {
            cv::Mat input;
            if (!call.input(*image, input)) return call.failed();
            // This has to come before the size test, which measures the input by its float32 bytes
            // and not by the float64 ones.
            if (input.depth() == CV_64F) input.convertTo(input, CV_32F, 1.0, 0.0);
            if (!target_fits(input.channels(), orvo::mat_bytes(input))) return call.failed();
            // `input` is our own converted copy: blobFromImage may subtract the mean in place.
            blob = cv::dnn::blobFromImage(input, scale, cv::Size(width, height), m, swap_rb != 0, crop != 0, CV_32F);
        }
        // The division comes after mean and scale, so an element ends as (v - mean) * scale / s:
        // 128 with mean 118, scale 0.5 and s = 2 gives 2.5. The deviations follow the blob's
        // channel order, so after a swap the first one belongs to R.
        if (!(s[0] == 1.0 && s[1] == 1.0 && s[2] == 1.0)) divide_by_std(blob, s);
        // Scale 1 and an empty mean keep OpenCV from preprocessing a second time, as the blob
        // already holds the final values.
        net->setInput(blob, "", 1.0, cv::Scalar());

        cv::Mat result;
        if (output_name && *output_name) {
            // The name is checked before the pass runs, so an unknown or intermediate name gets
            // this message and costs no computation. The match is exact.
            const std::vector<std::string> outputs = net->getUnconnectedOutLayersNames();
            if (std::find(outputs.begin(), outputs.end(), std::string(output_name)) == outputs.end())
                return call.fail(
                    "OpenCV 5.1 graph engine exposes final model outputs only; intermediate activations are "
                    "unavailable");
            result = net->forward(output_name);
        } else {
            // A TFLite network answers with the file's first output; others with OpenCV's default.
            result = net->forward(dnn::registry().default_outputs[static_cast<size_t>(handle - 1)]);
        }
        return dnn::tensor_from_blob(result, out, call) ? 0 : -1;
    });
}

ORVO_API int orvo_dnn_get_layer_count(int handle, int* count, char* error_text, int message_capacity)
{
    return orvo::failure_buffer_call(error_text, message_capacity, "unknown DNN layer count failure",
                                     [&](Call& call) {
                                         // The count is zeroed first, so a bad handle leaves 0.
                                         if (count) *count = 0;
                                         cv::dnn::Net* net = dnn::network(handle);
                                         if (!net) return call.fail("invalid DNN handle");
                                         // A NULL count is accepted once the handle has been
                                         // checked; the call then only tells whether the handle is
                                         // valid.
                                         if (!count) return 0;
                                         // The number is capped at INT_MAX before the cast, so
                                         // that it cannot wrap to a negative count.
                                         const size_t layers = net->getLayerNames().size();
                                         *count = static_cast<int>(std::min<size_t>(layers, INT_MAX));
                                         return 0;
                                     });
}

ORVO_API int orvo_dnn_get_layer_names(int handle, orvo_string_list* out)
{
    return string_list_call(handle, out, "unknown DNN layer names failure",
                            [](const cv::dnn::Net& net) { return net.getLayerNames(); });
}

ORVO_API int orvo_dnn_get_layer_types(int handle, orvo_string_list* out)
{
    return string_list_call(handle, out, "unknown DNN layer types failure", [](const cv::dnn::Net& net) {
        // OpenCV fills a vector passed to it here instead of returning one, hence the local list.
        std::vector<std::string> types;
        net.getLayerTypes(types);
        return types;
    });
}

ORVO_API int orvo_dnn_get_unconnected_output_names(int handle, orvo_string_list* out)
{
    // These are the names that orvo_dnn_forward accepts as output_name.
    return string_list_call(handle, out, "unknown DNN output names failure",
                            [](const cv::dnn::Net& net) { return net.getUnconnectedOutLayersNames(); });
}

ORVO_API int orvo_dnn_get_flops(int handle, int width, int height, int channels, double* flops, char* error_text,
                                int message_capacity)
{
    return orvo::failure_buffer_call(error_text, message_capacity, "unknown DNN FLOPS failure", [&](Call& call) {
        if (flops) *flops = 0.0;
        cv::dnn::Net* net = dnn::network(handle);
        if (!net) return call.fail("invalid DNN handle");
        if (width <= 0 || height <= 0 || channels <= 0)
            return call.fail("DNN input width, height, and channels must be positive");
        // The shape is batch, channels, height, width, while the parameters start with the width:
        // 640, 480, 3 becomes {1, 3, 480, 640}.
        const cv::dnn::MatShape shape{1, channels, height, width};
        const int64 operations = net->getFLOPS(shape);
        // A double holds whole numbers exactly up to 2^53; a larger operation count is rounded.
        if (flops) *flops = static_cast<double>(operations);
        return 0;
    });
}

ORVO_API int orvo_dnn_get_param(int handle, const char* layer_name, int index, orvo_tensor* out)
{
    return orvo::record_call(out, "unknown DNN parameter failure", [&](Call& call) {
        // Every path of this query fails; the checks only decide which message the caller gets,
        // and index is not read.
        if (!dnn::network(handle)) return call.fail("invalid DNN handle");
        if (!layer_name || !*layer_name) return call.fail("missing DNN layer name");
        return call.fail("OpenCV 5.1 graph engine does not expose learned layer parameters");
    });
}

ORVO_API int orvo_dnn_list(double* handles, int capacity, int* count)
{
    // The total goes on counting past the capacity: with 5 networks and room for 3, three handles
    // are written and the count is 5. A first call with NULL handles therefore tells how large the
    // array must be.
    int found = 0;
    for (int s = 0; s < dnn::slot_count; ++s) {
        if (!dnn::network(s + 1)) continue;
        if (handles && found < capacity) handles[found] = s + 1;
        ++found;
    }
    if (count) *count = found;
    return 0;
}

ORVO_API int orvo_dnn_set_preferable_backend_target(int handle, int backend, int target, char* error_text,
                                                    int message_capacity)
{
    return orvo::failure_buffer_call(error_text, message_capacity, "unknown DNN backend failure", [&](Call& call) {
        cv::dnn::Net* net = dnn::network(handle);
        if (!net) return call.fail("invalid DNN handle");
        // This OpenCV has no separate finalisation step: the pair takes effect (or fails with
        // OpenCV's text) at the next forward pass.
        net->setPreferableBackend(backend);
        net->setPreferableTarget(target);
        return 0;
    });
}

ORVO_API int orvo_dnn_unload(int handle, char* error_text, int message_capacity)
{
    return orvo::failure_buffer_call(error_text, message_capacity, "unknown DNN unload failure", [&](Call& call) {
        // The range is checked first because the slot number indexes the registry arrays directly.
        if (handle < 1 || handle > dnn::slot_count) return call.fail("DNN handle out of range");
        const int slot = handle - 1;
        // A slot counts as loaded when it holds a network or is marked for super-resolution, so
        // both must be absent for this failure. Unloading the same handle twice therefore fails
        // the second time.
        if (dnn::registry().nets[slot].empty() && !dnn::registry().superres_in_use[slot])
            return call.fail("DNN model is not loaded");
        dnn::clear_slot(slot);
        return 0;
    });
}

ORVO_API void orvo_dnn_unload_all(void)
{
    // There is no message buffer and the result is dropped, so the caller learns nothing of a
    // failure.
    orvo::failure_buffer_call(nullptr, 0, "unknown DNN unload failure", [](Call&) {
        // Free slots are cleared as well, without the loaded check of orvo_dnn_unload, so an empty
        // registry is not an error.
        for (int s = 0; s < dnn::slot_count; ++s) dnn::clear_slot(s);
        return 0;
    });
}

}  // extern "C"
