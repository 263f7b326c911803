/*
 * Holds the arithmetic and the decisions of a file list apart from its widgets. The column widths
 * and the double click tracker keep state between calls; the other functions work from their
 * arguments, and selectOnTap writes its result into the selection it is given. Positions refer to
 * the list passed in, so a caller must not mix those of a filtered list with those of the full
 * one.
 */
#include "ui/desktop/pages/file_list_rules.h"

#include <algorithm>

#include "ui/common/common_utils.h"
#include "ui/models/file_model.h"

namespace quillmar::desktop::file_list {

void ColumnWidths::fitWindow(double windowWidth) {
    if (!m_windowWidth) {
        // A first window of 1000 gives columns of 115 and a minimum of about 38.3; growing it to
        // 1200 scales them by 1.2 to 138 and 46.
        m_widths.fill(windowWidth * kShare);
        m_minWidth = windowWidth * kShare / 3;
    } else if (windowWidth != *m_windowWidth && *m_windowWidth > 0) {
        const double ratio = windowWidth / *m_windowWidth;
        m_minWidth *= ratio;
        for (double& width : m_widths) width *= ratio;
    }
    m_windowWidth = windowWidth;
}

bool ColumnWidths::drag(int divider, double dx) {
    if (divider < 0 || divider > 1) return false;
    double& left = m_widths[static_cast<std::size_t>(divider)];
    double& right = m_widths[static_cast<std::size_t>(divider) + 1];
    // Both columns are tested before either is written, so a refused step leaves the pair as it
    // was. With two columns of 115 and a minimum of 38.3, a step of -70 gives 45 and 185, while
    // -80 would leave 35 and is refused.
    if (left + dx <= m_minWidth || right - dx <= m_minWidth) return false;
    left = std::max(left + dx, m_minWidth);
    right = std::max(right - dx, m_minWidth);
    return true;
}

QList<model::Entry> shownEntries(const QList<model::Entry>& entries, const QString& search) {
    if (search.isEmpty()) return entries;
    QList<model::Entry> shown;
    for (const model::Entry& entry : entries)
        if (entry.name.contains(search, Qt::CaseSensitive)) shown.append(entry);
    return shown;
}

void selectOnTap(model::SelectedItems& selection, const QList<model::Entry>& shown, const model::Entry& tapped,
                 Qt::KeyboardModifiers modifiers) {
    // Tested before Shift, so Control and Shift together toggle one entry.
    if (modifiers.testFlag(Qt::ControlModifier)) {
        if (selection.items.value().contains(tapped))
            selection.remove(tapped);
        else
            selection.add(tapped);
        return;
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        QList<qsizetype> positions;
        // The positions are collected before the selection is cleared. Selected entries that are
        // not shown have no position and drop out. With positions 2 and 5 selected, a tap on 3
        // selects 2 to 5 again.
        for (const model::Entry& entry : selection.items.value())
            if (const qsizetype at = shown.indexOf(entry); at >= 0) positions.append(at);
        if (const qsizetype at = shown.indexOf(tapped); at >= 0) positions.append(at);
        selection.clear();
        if (positions.isEmpty()) return;
        const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
        for (qsizetype i = *low; i <= *high; ++i) selection.add(shown[i]);
        return;
    }
    selection.clear();
    selection.add(tapped);
}

bool DoubleClickTracker::tap(const model::Entry& entry, std::int64_t nowMs, int intervalMs) {
    // The time is stored on each tap and the entry is kept after a double click. With an interval
    // of 500, taps on one entry at 0, 300 and 600 give false, true and true.
    const std::int64_t elapsed = nowMs - m_lastMs;
    m_lastMs = nowMs;
    if (m_last == entry && elapsed < intervalMs) return true;
    if (m_last != entry) m_last = entry;
    return false;
}

std::optional<qsizetype> findMatch(const QList<model::Entry>& entries, const QString& prefix, qsizetype from) {
    // A negative start counts as 0, and a start past the end finds nothing. An empty prefix
    // matches the entry at the start position.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < entries.size(); ++i)
        if (entries[i].name.toLower().startsWith(prefix)) return i;
    return std::nullopt;
}

QString modifiedText(const model::Entry& entry) {
    if (entry.isDrive()) return QStringLiteral(" ");
    return entry.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("   ");
}

QString sizeText(const model::Entry& entry) {
    return entry.isFile() ? common::readableFileSize(entry.size) : QString();
}

}  // namespace quillmar::desktop::file_list
