// Result holders and registry helpers shared by the network and super-resolution tests.
#pragma once

#include "orvo_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace orvo_test {

struct TensorResult {
    orvo_tensor rec{};
    TensorResult() { std::memset(&rec, 0x5a, sizeof rec); }  // garbage: the library must zero it
    ~TensorResult() { orvo_dnn_free_tensor(&rec); }
    TensorResult(const TensorResult&) = delete;
    TensorResult& operator=(const TensorResult&) = delete;
    orvo_tensor* get() { return &rec; }
    std::string message() const { return rec.message; }
    std::vector<int> sizes() const { return std::vector<int>(rec.sizes, rec.sizes + rec.dim_count); }
    std::vector<double> values() const
    {
        return rec.data ? std::vector<double>(rec.data, rec.data + rec.element_count) : std::vector<double>();
    }
};

struct StringListResult {
    orvo_string_list rec{};
    StringListResult() { std::memset(&rec, 0x5a, sizeof rec); }
    ~StringListResult() { orvo_free_string_list(&rec); }
    StringListResult(const StringListResult&) = delete;
    StringListResult& operator=(const StringListResult&) = delete;
    orvo_string_list* get() { return &rec; }
    std::string message() const { return rec.message; }
    std::vector<std::string> strings() const
    {
        std::vector<std::string> s;
        for (int i = 0; i < rec.count; ++i) s.emplace_back(rec.strings[i]);
        return s;
    }
};

// Each test starts and ends with an empty registry.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { orvo_dnn_unload_all(); }
    void TearDown() override { orvo_dnn_unload_all(); }
};

// Loads a network; returns its handle or -1 with the text in *text.
inline int load_network(const std::string& file, int model_type = ORVO_DNN_MODEL_ONNX, std::string* text = nullptr)
{
    int handle = 0;
    char buffer[512] = "";
    const int status = orvo_dnn_load(file.c_str(), nullptr, model_type, &handle, buffer, sizeof buffer);
    if (text) *text = buffer;
    EXPECT_EQ(status == 0, handle > 0) << buffer;
    return status == 0 ? handle : -1;
}

}  // namespace orvo_test
