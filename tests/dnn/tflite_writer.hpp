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

constexpr int FLOAT32 = 0, INT32 = 2, INT8 = 9;

struct Tensor {
    std::vector<int> shape;
    int type = FLOAT32;
    std::string name;
    std::vector<uint8_t> data;  // constant contents; empty for activations
    bool quantized = false;
};

struct Operator {
    int code = 0;
    std::vector<int> inputs, outputs;
    int options_type = 0;  // BuiltinOptions member
    NodePtr options;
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

}  // namespace orvo_test::tfl
