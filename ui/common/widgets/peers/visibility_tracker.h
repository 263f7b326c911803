#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "ui/utils/timer.h"

class QScrollArea;

namespace quillmar::peers_view {

// Reports which share of each tracked widget a scroll area's viewport shows. After a layout,
// scroll or resize (coalesced into one check on the next turn) it computes each widget's
// intersection with the viewport and reports, by the widget's key, its first fraction and every
// one that changed since; a widget that goes away after a report is reported as 0.
class VisibilityTracker : public QObject {
  public:
    using Report = std::function<void(const QString& key, double fraction)>;

    VisibilityTracker(QScrollArea* area, utils::Timers& timers, Report report);

    // Tracks `widget` under `key`; a widget already tracked under the key is replaced.
    void track(const QString& key, QWidget* widget);
    // Forgets every widget (without reports).
    void clear();
    // Checks on the next turn.
    void schedule();
    // Checks now.
    void check();

    // The share of `widget` inside `viewport` (0 to 1); 0 for a hidden or empty widget.
    static double visibleFraction(const QWidget* widget, const QWidget* viewport);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Entry {
        QPointer<QWidget> widget;
        double reported;
    };

    QPointer<QScrollArea> m_area;
    utils::ScopedTimer m_timer;
    Report m_report;
    QHash<QString, Entry> m_entries;
};

}  // namespace quillmar::peers_view
