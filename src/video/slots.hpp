// The two process-wide handle tables of video files and cameras.
#pragma once

#include "frame/frame.hpp"

#include <opencv2/videoio.hpp>

#include <array>
#include <cstdint>

namespace orvo {

constexpr int slot_count = 32;
constexpr size_t slot_name_size = 2048;

// One entry of either table. In use exactly when `capture` or `writer` reports opened.
struct orvo_video_slot {
    cv::VideoCapture capture;
    cv::VideoWriter writer;
    int32_t is_writer = 0;  // 1 for a slot filled by orvo_avi_create
    int32_t width = 0;      // frame size of a writer slot, pixels
    int32_t height = 0;
    char name[slot_name_size] = {};  // file name, "camera", or empty when free
    // Decoded frames land here: reusing one buffer between reads keeps each read to the decode
    // and one conversion instead of a fresh frame-sized allocation for every frame.
    cv::Mat frame;

    orvo_video_slot() = default;
    orvo_video_slot(const orvo_video_slot&) = delete;
    orvo_video_slot& operator=(const orvo_video_slot&) = delete;
    // Destroying a slot (at unload) closes whatever it still holds.
    ~orvo_video_slot();

    bool in_use() const { return capture.isOpened() || writer.isOpened(); }
};

using slot_table = std::array<orvo_video_slot, slot_count>;

// Built when the library is loaded, destroyed when it is unloaded.
extern slot_table video_slots;
extern slot_table camera_slots;

// Index (0-based) of the lowest slot whose capture and writer are both closed; -1 for none.
int find_free_slot(const slot_table& table);

// Releases what the slot holds and clears its numbers and name.
void reset_slot(orvo_video_slot& slot);

// The slot of a 1-based handle, or NULL after reporting `out_of_range`.
orvo_video_slot* slot_of_handle(Call& call, slot_table& table, int handle, const char* out_of_range);

// name = the first slot_name_size - 1 characters of `text`, NUL-terminated.
void set_slot_name(orvo_video_slot& slot, const char* text);

// Releases every slot of the table, in order; one slot's failure does not stop the others.
void reset_all_slots(slot_table& table) noexcept;

// Fills a handle list with the 1-based handles of the slots in use, in increasing order.
void list_slots_in_use(const slot_table& table, orvo_handle_list* out);

// Reads the next frame of the slot's opened capture into its frame buffer; false when the
// capture gives no frame.
bool read_next_frame(orvo_video_slot& slot);

// Reads the next frame into an image result, planes R, G, B(, A), depth kept. Reports
// `empty_text` when the capture gives no frame.
int read_frame_into(Call& call, orvo_video_slot& slot, orvo_image* out, const char* empty_text);

}  // namespace orvo
