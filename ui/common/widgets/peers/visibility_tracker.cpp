/*
 * Turns layout and scroll activity into visibility reports. Scroll bar signals and filtered events
 * end in schedule, which arms a zero-delay timer unless one is pending; check then walks the
 * entries and compares each fresh fraction with the one last reported. The tracker is a child of
 * the scroll area and so is destroyed with it.
 */
#include "ui/common/widgets/peers/visibility_tracker.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace quillmar::peers_view {

namespace {

// A widget's first check always reports, a fraction of 0 too.
constexpr double kUnreported = -1;

}  // namespace

VisibilityTracker::VisibilityTracker(QScrollArea* area, utils::Timers& timers, Report report)
    : QObject(area), m_area(area), m_timer(timers), m_report(std::move(report)) {
    area->viewport()->installEventFilter(this);
    QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { schedule(); });
    QObject::connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { schedule(); });
}

void VisibilityTracker::track(const QString& key, QWidget* widget) {
    // Replacing the entry resets its last fraction, so tracking the same key again makes the next
    // check report it anew.
    m_entries[key] = Entry{.widget = widget, .reported = kUnreported};
    widget->installEventFilter(this);
    schedule();
}

void VisibilityTracker::clear() {
    m_entries.clear();
    m_timer.stop();
}

void VisibilityTracker::schedule() {
    if (!m_timer.active()) m_timer.startOnce(0, [this] { check(); });
}

double VisibilityTracker::visibleFraction(const QWidget* widget, const QWidget* viewport) {
    if (widget == nullptr || viewport == nullptr || !widget->isVisibleTo(viewport)) return 0;
    // mapTo needs the viewport to be an ancestor of the widget. A 100 by 40 widget with 10 of its
    // pixel rows in view gives 1000 / 4000 = 0.25.
    const QRect own(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    const double area = static_cast<double>(own.width()) * own.height();
    if (area <= 0) return 0;
    const QRect shown = own.intersected(viewport->rect());
    return shown.isEmpty() ? 0 : static_cast<double>(shown.width()) * shown.height() / area;
}

void VisibilityTracker::check() {
    // A direct call also covers a pending one, so the timer is stopped first.
    m_timer.stop();
    if (!m_area) return;
    const QWidget* viewport = m_area->viewport();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const double fraction = it->widget ? visibleFraction(it->widget, viewport) : 0;
        const QString key = it.key();
        const bool gone = !it->widget;
        // Gone before its first report: nobody was told of it, so the entry is dropped without a
        // 0.
        if (gone && it->reported == kUnreported) {
            it = m_entries.erase(it);
            continue;
        }
        if (fraction != it->reported) {
            it->reported = fraction;
            m_report(key, fraction);
        }
        it = gone ? m_entries.erase(it) : std::next(it);
    }
}

bool VisibilityTracker::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            schedule();
            break;
        default:
            break;
    }
    return false;
}

}  // namespace quillmar::peers_view
