/*
 * Shows a tooltip once the pointer has rested on a widget for a set delay, timed here and not by
 * the style. An event filter on the owner starts the timer on enter, while leaving, hiding or
 * pressing cancels it.
 */
#include "ui/desktop/widgets/delayed_tooltip.h"

#include <QEvent>
#include <QToolTip>

namespace quillmar::desktop {

// Escaped, so "a<b" shows as typed and is not read as markup; `pre` keeps the spaces and stops
// line wrapping.
QString plainTooltip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

DelayedTooltip::DelayedTooltip(QWidget* owner, utils::Timers& timers, int delayMs, std::function<QString()> text)
    : QObject(owner), m_owner(owner), m_delayMs(delayMs), m_text(std::move(text)), m_timer(timers) {
    owner->installEventFilter(this);
}

bool DelayedTooltip::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_owner) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Enter:
            m_timer.startOnce(m_delayMs, [this] {
                // The text is fetched when the delay ends, so it reflects that moment; an empty
                // one shows nothing.
                const QString text = m_text ? m_text() : QString();
                if (text.isEmpty() || !m_owner) {
                    return;
                }
                m_shown = true;
                QToolTip::showText(m_owner->mapToGlobal(m_owner->rect().bottomLeft()), text, m_owner);
            });
            return false;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
            hide();
            return false;
        case QEvent::ToolTip:
            // The tooltip comes from the timer, not from the style's own delay.
            return true;
        default:
            return false;
    }
}

void DelayedTooltip::hide() {
    m_timer.stop();
    // QToolTip is shared by the whole application, so it is hidden only if this object showed it.
    if (m_shown) {
        m_shown = false;
        QToolTip::hideText();
    }
}

}  // namespace quillmar::desktop
