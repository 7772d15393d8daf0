// A small FlatBuffers writer for TFLite test models, written from the file format's schema
// independently of the library's reader: objects are laid out parents first, so every offset
// points forward, and each table is preceded by its own vtable.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace orvo_test::tfl {

struct Node;
using NodePtr = std::shared_ptr<Node>;

// A table, a vector (of scalars, or of tables when `elements` is used) or a string.
struct Node {
    enum Kind { table, scalars, tables, string } kind = table;
    struct Field {
        int index;
        std::vector<uint8_t> bytes;  // a scalar's little-endian bytes, or empty for a reference
        NodePtr child;
    };
    std::vector<Field> fields;      // table
    std::vector<uint8_t> payload;   // scalars / string bytes
    uint32_t count = 0;             // scalars: element count
    uint32_t width = 1;             // scalars: element width
    std::vector<NodePtr> elements;  // tables

    template <class T>
    Node& set(int index, T value)
    {
        std::vector<uint8_t> b(sizeof(T));
        std::memcpy(b.data(), &value, sizeof(T));
        fields.push_back({index, b, nullptr});
        return *this;
    }
    Node& ref(int index, NodePtr child)
    {
        fields.push_back({index, {}, std::move(child)});
        return *this;
    }
};

NodePtr make_table();
NodePtr make_string(const std::string& s);
NodePtr make_tables(std::vector<NodePtr> elements);
template <class T>
NodePtr make_vector(const std::vector<T>& values)
{
    auto n = std::make_shared<Node>();
    n->kind = Node::scalars;
    n->count = static_cast<uint32_t>(values.size());
    n->width = sizeof(T);
    n->payload.resize(values.size() * sizeof(T));
    if (!values.empty()) std::memcpy(n->payload.data(), values.data(), n->payload.size());
    return n;
}

// The file: root offset, identifier, then the objects.
std::vector<uint8_t> serialize(const NodePtr& root, const char* identifier = "TFL3");

// ---- TFLite models

constexpr int FLOAT32 = 0, FLOAT16 = 1, INT32 = 2, UINT8 = 3, INT8 = 9;

struct Tensor {
    std::vector<int> shape;
    int type = FLOAT32;
    std::string name;
    std::vector<uint8_t> data;  // constant contents; empty for activations
    bool quantized = false;     // a placeholder scale 0.5 and zero point 0
    // Quantization parameters, written when `scales` is not empty.
    std::vector<float> scales;
    std::vector<int64_t> zero_points;
    int quantized_dimension = 0;
    NodePtr sparsity;  // a SparsityParameters table, or NULL
};

struct Operator {
    int code = 0;
    std::vector<int> inputs, outputs;
    int options_type = 0;  // BuiltinOptions member
    NodePtr options;
    std::string custom_code;             // with code 32 (CUSTOM)
    std::vector<uint8_t> custom_options;  // raw bytes
};

struct Model {
    std::vector<Tensor> tensors;
    std::vector<Operator> operators;
    std::vector<int> inputs, outputs;
    int subgraph_count = 1;  // copies of the subgraph
    int tensor_index(const Tensor& t)
    {
        tensors.push_back(t);
        return static_cast<int>(tensors.size()) - 1;
    }
};

std::vector<uint8_t> write_model(const Model& m);

// Helpers for tensors and option tables.
Tensor activation(const std::string& name, std::vector<int> shape);
Tensor floats(const std::string& name, std::vector<int> shape, const std::vector<float>& values);
Tensor int32s(const std::string& name, std::vector<int> shape, const std::vector<int32_t>& values);
// IEEE half-precision bits of a float (round to nearest even; the values tests use are normal).
uint16_t half_bits(float value);
Tensor halves(const std::string& name, std::vector<int> shape, const std::vector<float>& values);
// A SparsityParameters table; each level is DENSE (dense_size) or SPARSE_CSR (segments, indices as
// uint8 or uint16 vectors by `index_width`).
struct Level {
    bool sparse = false;
    int dense_size = 0;
    std::vector<int> segments, indices;
};
NodePtr sparsity(const std::vector<int>& traversal_order, const std::vector<int>& block_map,
                 const std::vector<Level>& levels, int index_width = 1);

}  // namespace orvo_test::tfl
