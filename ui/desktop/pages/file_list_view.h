#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "ui/desktop/pages/file_list_rules.h"
#include "ui/desktop/pages/file_manager_view.h"
#include "ui/desktop/widgets/list_search_action_listener.h"
#include "ui/models/file_listing.h"
#include "ui/utils/observable.h"

class QFontMetrics;
class QScrollBar;

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::desktop {

class FileListHeader;
class FileListRow;

// A cell's text on one line in `width`: whole when its characters fit (blanks at its end draw
// nothing and need no room), else cut at its end with "…".
QString elideCell(const QString& text, const QFontMetrics& metrics, int width);

// A cell of the file list: it holds its whole text, plain, and draws it cut by elideCell to the
// room it has.
class CellLabel : public QLabel {
  public:
    explicit CellLabel(const QString& name);
    // The text as it is drawn in the label's width now.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The list of a pane's current directory: a header of three sortable columns (Name, Modified,
// Size) with two dividers that resize them, and one row 30 high per shown entry. Only the rows
// in sight exist as widgets; scrolling binds them to other entries. A tap selects (Control
// toggles, Shift selects a range), a double click opens, a secondary tap opens the context menu
// (Rename, for peers from 1.3.0 and never on a drive), and typing jumps to the first entry whose
// name starts with what was typed. Names, dates and sizes are shown as plain text, cut with "…"
// where their column is too narrow; each cell's tooltip is its whole text.
class FileListView : public QWidget {
  public:
    static constexpr int kRowHeight = 30;
    static constexpr int kHeaderHeight = 25;
    static constexpr int kTooltipDelayMs = 500;

    FileListView(common::ShellContext& context, std::shared_ptr<model::FFI> ffi, model::FileController& controller,
                 const utils::Observable<QString>& searchText, QWidget* parent = nullptr);
    ~FileListView() override;

    void setMouseFocus(utils::Observable<MouseFocusScope>* focus) { m_mouseFocus = focus; }

    // What the list shows now, in order.
    const QList<model::Entry>& shownEntries() const { return m_shown; }
    const file_list::ColumnWidths& columnWidths() const { return m_widths; }
    // The entry whose context menu is open.
    const std::optional<model::Entry>& contextEntry() const { return m_contextEntry.value(); }
    int scrollPosition() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class FileListRow;

    void rebuild();
    void fitWindowWidth();
    void layoutRows();
    void refreshRows();
    void onDividerDrag(int divider, double dx);
    void onHeaderTap(model::SortBy key);
    void onRowPress(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& globalPos);
    void onTap(const model::Entry& entry, Qt::KeyboardModifiers modifiers);
    void openContextMenu(const model::Entry& entry, const QPoint& globalPos);
    void onSearch(const QString& text);
    void onNext(const QString& text);
    void jumpToEntry(const model::Entry& entry);
    bool isSelected(const model::Entry& entry) const;
    void applyTheme();

    common::ShellContext& m_context;
    std::shared_ptr<model::FFI> m_ffi;
    model::FileController& m_controller;
    const utils::Observable<QString>& m_searchText;
    utils::Observable<MouseFocusScope>* m_mouseFocus = nullptr;
    file_list::ColumnWidths m_widths;
    file_list::DoubleClickTracker m_clicks;
    TimeoutStringBuffer m_typeAhead;
    utils::Observable<std::optional<model::Entry>> m_contextEntry;
    QList<model::Entry> m_shown;
    QString m_shownPath;
    FileListHeader* m_header = nullptr;
    ListSearchActionListener* m_keys = nullptr;
    QWidget* m_viewport = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QList<FileListRow*> m_rows;
    utils::Observable<model::FileDirectory>::Subscription m_directorySubscription;
    utils::Observable<QString>::Subscription m_searchSubscription;
    utils::Observable<QList<model::Entry>>::Subscription m_selectionSubscription;
    utils::Observable<model::SortBy>::Subscription m_sortSubscription;
    utils::Observable<std::optional<model::Entry>>::Subscription m_contextSubscription;
};

}  // namespace quillmar::desktop
