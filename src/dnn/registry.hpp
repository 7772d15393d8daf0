// The model registry: three process-wide slots shared by networks and super-resolution models,
// built when the library is loaded and destroyed when it is unloaded. Slot s has handle s + 1.
#pragma once

#include <opencv2/dnn.hpp>
#include <opencv2/dnn_superres.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace orvo::dnn {

constexpr int slot_count = 3;

struct Registry {
    std::array<cv::dnn::Net, slot_count> nets;                              // empty when not a network
    std::array<cv::dnn_superres::DnnSuperResImpl, slot_count> superres_models;  // default otherwise
    std::array<uint8_t, slot_count> superres_in_use{};                      // set while a model is held
    // The output a forward pass without an output name returns: empty for OpenCV's default (the
    // last layer), the first output's name for a TFLite network.
    std::array<std::string, slot_count> default_outputs;
};

Registry& registry();

// The lowest slot holding neither a network nor a super-resolution model; -1 when none is.
int first_free_slot();

// The network behind a handle (1 to 3, slot holding a network); NULL for every other handle.
cv::dnn::Net* network(int handle);

// The super-resolution model behind a handle; NULL unless its slot holds one.
cv::dnn_superres::DnnSuperResImpl* superres_model(int handle);

// Gives a slot back to its free state (empty network, default model, flag clear).
void clear_slot(int slot);

}  // namespace orvo::dnn
