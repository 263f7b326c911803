/*
 * Moves each display's frames through two places, out and waiting, passing ownership along by
 * unique_ptr. Offer A, B and C in turn: A is announced, B waits until C replaces it and goes back;
 * releasing A then announces C. Both callbacks run with the non-recursive mutex held, so they must
 * not call back into this object, or the thread would deadlock.
 */
#include "host/core/session/frame_slots.h"

namespace quillmar::core::session {

FrameSlots::FrameSlots(Announce announce, Recycle recycle)
    : m_announce(std::move(announce)), m_recycle(std::move(recycle)) {}

void FrameSlots::offer(int64_t display, Frame frame) {
    std::lock_guard lock(m_mutex);
    auto& slot = m_slots[display];
    if (slot.out) {
        if (slot.waiting) m_recycle(display, std::move(slot.waiting));
        slot.waiting = std::move(frame);
        return;
    }
    slot.out = std::move(frame);
    m_announce(display);
}

uint64_t FrameSlots::size(int64_t display) const {
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(display);
    return it != m_slots.end() && it->second.out ? it->second.out->bytes.size() : 0;
}

const uint8_t* FrameSlots::bytes(int64_t display) const {
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(display);
    // The pointer outlives the lock; it stays valid until release() hands the frame back.
    return it != m_slots.end() && it->second.out ? it->second.out->bytes.data() : nullptr;
}

void FrameSlots::release(int64_t display) {
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(display);
    if (it == m_slots.end() || !it->second.out) return;
    auto& slot = it->second;
    // Moving the frame into the callback leaves the slot null, which the next offer or release
    // relies on.
    m_recycle(display, std::move(slot.out));
    if (!slot.waiting) return;
    slot.out = std::move(slot.waiting);
    m_announce(display);
}

void FrameSlots::resized(int64_t display, int64_t width, int64_t height) {
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(display);
    if (it == m_slots.end() || !it->second.waiting) return;
    auto& waiting = it->second.waiting;
    if (waiting->width != width || waiting->height != height) m_recycle(display, std::move(waiting));
}

void FrameSlots::reset() {
    std::lock_guard lock(m_mutex);
    for (auto& [display, slot] : m_slots)
        if (slot.waiting) m_recycle(display, std::move(slot.waiting));
}

void FrameSlots::restart() {
    std::lock_guard lock(m_mutex);
    for (auto& [display, slot] : m_slots) {
        if (slot.waiting) m_recycle(display, std::move(slot.waiting));
        if (slot.out) m_announce(display);
    }
}

}  // namespace quillmar::core::session
