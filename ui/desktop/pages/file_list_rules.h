#pragma once

#include <QList>
#include <QString>
#include <Qt>

#include <array>
#include <cstdint>
#include <optional>

#include "ui/models/file_listing.h"

namespace quillmar::model {
class SelectedItems;
}

// The rules of a pane's file list that need no widget: the column widths, which entries are
// shown, how a tap changes the selection, double clicks, type-ahead matches and the cells' texts.
namespace quillmar::desktop::file_list {

// The widths of the Name, Modified and Size columns: 0 until the first layout, then a share of
// the window's width that follows the window, moved between neighbours by the two dividers.
class ColumnWidths {
  public:
    static constexpr double kShare = 0.115;

    // First call: every width 0.115 x `windowWidth`, the minimum one third of that. Later calls
    // with another width scale the minimum and the widths by the ratio of the two.
    void fitWindow(double windowWidth);
    // Divider 0 lies between Name and Modified, 1 between Modified and Size. A step that would
    // take the left column to `left + dx` or the right one to `right - dx` at or below the
    // minimum is ignored (false); otherwise both move and are held at the minimum at least.
    bool drag(int divider, double dx);

    const std::array<double, 3>& widths() const { return m_widths; }
    double minWidth() const { return m_minWidth; }

  private:
    std::array<double, 3> m_widths{0, 0, 0};
    double m_minWidth = 0;
    std::optional<double> m_windowWidth;
};

// The entries of a listing shown under `search`: all of them, or those whose name contains it
// (case-sensitively), in listing order.
QList<model::Entry> shownEntries(const QList<model::Entry>& entries, const QString& search);

// How a tap on a row changes the selection: Control toggles the tapped entry; Shift (without
// Control) selects every shown entry between the lowest and the highest position of the
// selected shown entries and the tapped one; otherwise the tapped entry alone is selected.
// Drives never join a selection.
void selectOnTap(model::SelectedItems& selection, const QList<model::Entry>& shown, const model::Entry& tapped,
                 Qt::KeyboardModifiers modifiers);

// Tells double clicks from single ones: a tap on the entry tapped last, less than the interval
// after the previous tap, is a double click.
class DoubleClickTracker {
  public:
    // `startMs` minus the interval minus 1000, so that no first tap counts as a second.
    DoubleClickTracker(std::int64_t startMs, int intervalMs) : m_lastMs(startMs - intervalMs - 1000) {}

    bool tap(const model::Entry& entry, std::int64_t nowMs, int intervalMs);

  private:
    std::int64_t m_lastMs;
    std::optional<model::Entry> m_last;
};

// The position of the first entry from `from` on whose lower-cased name starts with `prefix`
// (already lower-cased), or none.
std::optional<qsizetype> findMatch(const QList<model::Entry>& entries, const QString& prefix, qsizetype from = 0);

// The Modified cell: a blank for a drive, else the local time as "yyyy-MM-dd HH:mm:ss" and three
// blanks. The Size cell: the readable size of a file, empty for directories and drives.
QString modifiedText(const model::Entry& entry);
QString sizeText(const model::Entry& entry);

}  // namespace quillmar::desktop::file_list
