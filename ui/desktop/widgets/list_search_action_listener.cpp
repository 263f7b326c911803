/*
 * Collects typed characters into a search text and tells a list whether to search for it or step
 * to the next match. The listener widget filters key presses and passes printable text to the
 * buffer, whose answer selects the callback. The buffer is held by reference and must outlive the
 * listener.
 */
#include "ui/desktop/widgets/list_search_action_listener.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace quillmar::desktop {

TimeoutStringBuffer::TimeoutStringBuffer(utils::Timers& clock) : m_clock(clock), m_duration(clock.nowMs()) {}

ListSearchAction TimeoutStringBuffer::input(const QString& character) {
    const QString lower = character.toLower();
    const std::int64_t now = m_clock.nowMs();
    ListSearchAction action = ListSearchAction::search;
    // Typing "a", "a" searches "a", then steps to its next match with the text unchanged; "a",
    // "b", "b" searches "a", "ab", "abb". A pause of exactly 1500 ms still continues the text.
    if (now - m_duration > kTimeoutMs) {
        m_buffer = lower;
    } else if (lower == m_buffer) {
        action = ListSearchAction::next;
    } else {
        m_buffer += lower;
    }
    m_duration = now;
    return action;
}

ListSearchActionListener::ListSearchActionListener(TimeoutStringBuffer& searchBuffer, QWidget* child, Callback onNext,
                                                   Callback onSearch, QWidget* parent)
    : QWidget(parent), m_buffer(searchBuffer), m_onNext(std::move(onNext)), m_onSearch(std::move(onSearch)) {
    setObjectName(QStringLiteral("listSearchActionListener"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout gives the child this widget as its parent, which then owns it.
    column->addWidget(child);
}

void ListSearchActionListener::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Lets typing search at once, without a click on the list first.
    setFocus(Qt::OtherFocusReason);
}

void ListSearchActionListener::keyPressEvent(QKeyEvent* event) {
    // Keys without a character (arrows, modifiers) and control characters (Enter, Escape,
    // Backspace) search nothing.
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const ListSearchAction action = m_buffer.input(text);
    const Callback& callback = action == ListSearchAction::next ? m_onNext : m_onSearch;
    if (callback) {
        callback(m_buffer.buffer());
    }
}

}  // namespace quillmar::desktop
