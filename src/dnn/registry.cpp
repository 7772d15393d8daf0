// The registry table itself and the slot lookups every network and super-resolution call uses.
#include "dnn/registry.hpp"

namespace orvo::dnn {

namespace {

// Constructed when the library is loaded, destroyed (closing what the slots still hold) when
// it is unloaded.
Registry the_registry;

bool in_range(int handle) { return handle >= 1 && handle <= slot_count; }

}  // namespace

Registry& registry() { return the_registry; }

int first_free_slot()
{
    for (int s = 0; s < slot_count; ++s) {
        if (the_registry.nets[s].empty() && !the_registry.superres_in_use[s]) return s;
    }
    return -1;
}

cv::dnn::Net* network(int handle)
{
    if (!in_range(handle)) return nullptr;
    cv::dnn::Net& net = the_registry.nets[handle - 1];
    return net.empty() ? nullptr : &net;
}

cv::dnn_superres::DnnSuperResImpl* superres_model(int handle)
{
    if (!in_range(handle) || !the_registry.superres_in_use[handle - 1]) return nullptr;
    return &the_registry.superres_models[handle - 1];
}

void clear_slot(int slot)
{
    the_registry.nets[slot] = cv::dnn::Net();
    the_registry.superres_models[slot] = cv::dnn_superres::DnnSuperResImpl();
    the_registry.superres_in_use[slot] = 0;
    the_registry.default_outputs[slot].clear();
}

}  // namespace orvo::dnn
