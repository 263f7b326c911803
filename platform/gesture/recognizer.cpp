/*
 * Ties a recognizer's lifetime to its place in the dispatcher and lets a new pointer through to
 * addAllowedPointer only if isPointerAllowed agrees.
 */
#include "platform/gesture/recognizer.h"

namespace quillmar::platform::gesture {

GestureRecognizer::GestureRecognizer(GestureDispatcher& dispatcher) : m_dispatcher(dispatcher) {
    m_dispatcher.add(this);
}

// Overrides in derived classes no longer run at this point.
GestureRecognizer::~GestureRecognizer() { m_dispatcher.forget(this); }

void GestureRecognizer::addPointer(const PointerEventData& down) {
    if (isPointerAllowed(down)) addAllowedPointer(down);
}

bool GestureRecognizer::isPointerAllowed(const PointerEventData& down) const {
    if (m_filter.kinds && !m_filter.kinds->contains(down.kind)) return false;
    return !m_filter.buttons || m_filter.buttons(down.buttons);
}

}  // namespace quillmar::platform::gesture
