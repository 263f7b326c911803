/*
 * Shows a directory listing under a three-column header, using a small pool of row widgets that
 * are bound again to other entries as the list scrolls. A change of directory or search text runs
 * rebuild, which picks the shown entries; layoutRows then binds the rows in sight, and refreshRows
 * gives them their widths, colours and marks. Taps and typed text go the other way: they change
 * the controller's selection, sorting or directory, and the subscriptions bring the result back to
 * the rows. The vertical position lives in the scroll bar alone.
 */
#include "ui/desktop/pages/file_list_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/common_utils.h"
#include "ui/common/shell_context.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/consts.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/desktop/widgets/dragable_divider.h"
#include "ui/desktop/widgets/menu_entry.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/file_model.h"
#include "ui/models/peer_info.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::file_list";
constexpr int kIconSize = 16;
constexpr int kArrowSize = 12;
// Shared by the header and the rows, so that the header's labels start at the same x as the texts
// below them.
constexpr int kCellPadding = 6;
// The first version of a peer that renames files.
const QString kRenameVersion = QStringLiteral("1.3.0");

std::string text(const QString& s) { return s.toStdString(); }

widgets::Icon entryIcon(const model::Entry& entry) {
    if (entry.isDrive()) return widgets::Icon::hardDrive;
    return entry.isDirectory() ? widgets::Icon::folder : widgets::Icon::file;
}

}  // namespace

QString elideCell(const QString& text, const QFontMetrics& metrics, int width) {
    // Trailing blanks are left out of the measurement. A modified time is 19 characters plus 3
    // blanks, and those blanks alone must not bring up an ellipsis.
    qsizetype visible = text.size();
    while (visible > 0 && text[visible - 1].isSpace()) --visible;
    const QString shown = text.left(visible);
    // Text that fits is returned with its blanks, so they still count when the cell is drawn with
    // an alignment.
    if (metrics.horizontalAdvance(shown) <= width) return text;
    return metrics.elidedText(shown, Qt::ElideRight, width);
}

CellLabel::CellLabel(const QString& name) {
    setObjectName(name);
    // File names are arbitrary text; one that looks like markup has to appear as it is written.
    setTextFormat(Qt::PlainText);
    setMinimumWidth(0);
    // The label's own text width is ignored by layouts, so a long name is cut to the column
    // instead of pushing it wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// A column narrower than the cell's margins would give a negative width, hence the floor of 0.
QString CellLabel::shownText() const { return elideCell(text(), fontMetrics(), std::max(0, contentsRect().width())); }

// The shortening happens at paint time for the current width. text() keeps the whole string, so
// widening the column brings the rest back and the tooltip can show it in full.
void CellLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), shownText(), foregroundRole());
}

// One cell of the header: its label and, for the pane's sort key, an arrow up (ascending) or
// down after it.
class FileListHeaderCell : public QAbstractButton {
  public:
    FileListHeaderCell(const QString& label, const QString& name, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kCellPadding, 0, kCellPadding, 0);
        row->setSpacing(4);
        m_label = new QLabel(label);
        m_label->setObjectName(QStringLiteral("headerLabel"));
        m_arrow = new QLabel;
        m_arrow->setObjectName(QStringLiteral("sortArrow"));
        m_arrow->setFixedSize(kArrowSize, kArrowSize);
        row->addWidget(m_label);
        row->addWidget(m_arrow);
        // The stretch takes the spare width, which keeps the arrow right after the label instead
        // of at the far edge.
        row->addStretch(1);
    }

    // Up, down or none.
    void setArrow(std::optional<bool> up, const QColor& color) {
        m_up = up;
        m_arrow->setVisible(up.has_value());
        if (up)
            m_arrow->setPixmap(widgets::iconPixmap(*up ? widgets::Icon::arrowUpward : widgets::Icon::arrowDownward,
                                                   kArrowSize, color, devicePixelRatioF()));
    }
    std::optional<bool> arrowUp() const { return m_up; }

  protected:
    // QAbstractButton leaves painting to its subclasses, so an override is required; here the two
    // child labels draw the cell.
    void paintEvent(QPaintEvent*) override {}

  private:
    QLabel* m_label;
    QLabel* m_arrow;
    std::optional<bool> m_up;
};

// Three column widths laid side by side: Name and Modified as given, each followed by a divider
// one pixel wide, and the rest for Size.
std::array<QRect, 5> columnRects(int name, int modified, int total, int height) {
    // With both columns 115 wide and a total of 400, the dividers sit at x 115 and 231 and Size
    // starts at 232 with 168 left. When the first two columns use up the total, Size gets width 0.
    const int sizeX = name + 1 + modified + 1;
    return {QRect(0, 0, name, height), QRect(name, 0, 1, height), QRect(name + 1, 0, modified, height),
            QRect(name + 1 + modified, 0, 1, height), QRect(sizeX, 0, std::max(0, total - sizeX), height)};
}

class FileListHeader : public QWidget {
  public:
    explicit FileListHeader(QWidget* parent) : QWidget(parent) {}

    void setColumns(int name, int modified) {
        m_name = name;
        m_modified = modified;
        place();
    }

    // The list's constructor fills both arrays. All five entries must be set before the first
    // setColumns or resize, because place() uses them without a check.
    std::array<FileListHeaderCell*, 3> cells{};
    std::array<DraggableDivider*, 2> dividers{};

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

  private:
    void place() {
        const auto rects = columnRects(m_name, m_modified, width(), height());
        cells[0]->setGeometry(rects[0]);
        dividers[0]->setGeometry(rects[1]);
        cells[1]->setGeometry(rects[2]);
        dividers[1]->setGeometry(rects[3]);
        cells[2]->setGeometry(rects[4]);
    }

    int m_name = 0;
    int m_modified = 0;
};

// One row in sight, bound to the shown entry at `index`.
class FileListRow : public QWidget {
  public:
    FileListRow(FileListView& list, utils::Timers& timers, QWidget* parent) : QWidget(parent), m_list(list) {
        setObjectName(QStringLiteral("fileRow"));
        setFixedHeight(FileListView::kRowHeight);
        m_nameCell = new QWidget(this);
        auto* name = new QHBoxLayout(m_nameCell);
        name->setContentsMargins(kCellPadding, 0, kCellPadding, 0);
        name->setSpacing(6);
        m_icon = new QLabel;
        m_icon->setObjectName(QStringLiteral("entryIcon"));
        m_icon->setFixedSize(kIconSize, kIconSize);
        m_name = new CellLabel(QStringLiteral("entryName"));
        name->addWidget(m_icon);
        name->addWidget(m_name, 1);
        m_modified = new CellLabel(QStringLiteral("entryModified"));
        m_size = new CellLabel(QStringLiteral("entrySize"));
        // These two cells belong to no layout; place() positions them by hand, and without a
        // parent they would be windows of their own.
        m_modified->setParent(this);
        m_size->setParent(this);
        m_modified->setContentsMargins(kCellPadding, 0, 0, 0);
        m_size->setContentsMargins(kCellPadding, 0, 0, 0);
        for (QLabel* label : {m_name, m_modified, m_size}) {
            // Presses on the text must reach the row, which handles the mouse for its whole area.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The tooltip of a cell is its whole text, never markup.
            new DelayedTooltip(label, timers, FileListView::kTooltipDelayMs, [this, label] {
                // The name label holds a copy with non-breaking blanks, so the tooltip takes the
                // name from the entry itself.
                const QString full = label == m_name ? m_entry.name : label->text();
                return full.trimmed().isEmpty() ? QString() : plainTooltip(full);
            });
        }
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_nameCell->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Rows are reused, so the same widget stands for another entry after a scroll. setLook has to
    // follow, since the icon depends on the entry bound here.
    void bind(int index, const model::Entry& entry) {
        m_index = index;
        m_entry = entry;
        // The name's blanks are kept together, on one line.
        m_name->setText(consts::nonBreaking(entry.name));
        m_modified->setText(file_list::modifiedText(entry));
        m_size->setText(file_list::sizeText(entry));
    }
    void setColumns(int name, int modified) {
        // Every refresh calls this for each row in use; unchanged widths need no new placement,
        // and a change of the row's own width arrives through resizeEvent.
        if (name == m_nameWidth && modified == m_modifiedWidth) return;
        m_nameWidth = name;
        m_modifiedWidth = modified;
        place();
    }
    void setLook(bool selected, bool context, const theme::ThemeData& theme) {
        m_selected = selected;
        m_context = context;
        m_highlight = theme::toColor(theme.primary);
        // A selected row is drawn with light text over the highlight, in either theme.
        const QColor text = selected ? QColor(Qt::white) : theme::toColor(theme.textColor);
        // Applying a style sheet is costly and refreshes are frequent, so it is done on a change
        // of colour alone. The stored colour starts out invalid, which makes the first call apply
        // it.
        if (text != m_textColor) {
            // The row's own sheet: the window's sheet gives every label the theme's text colour.
            m_textColor = text;
            for (QLabel* label : {m_name, m_modified, m_size})
                label->setStyleSheet(QStringLiteral("color: %1;").arg(text.name(QColor::HexArgb)));
        }
        // Set on each call, even with unchanged colours, because the row may have been bound to an
        // entry of another kind in the meantime.
        m_icon->setPixmap(widgets::iconPixmap(entryIcon(m_entry), kIconSize,
                                              selected ? text : theme::toColor(theme.primary), devicePixelRatioF()));
        update();
    }
    int index() const { return m_index; }
    const model::Entry& entry() const { return m_entry; }
    bool selected() const { return m_selected; }
    bool hasContextBorder() const { return m_context; }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_selected && !m_context) return;
        QPainter painter(this);
        if (m_selected) painter.fillRect(rect(), m_highlight);
        if (m_context) {
            painter.setPen(QPen(m_highlight, 1));
            painter.setBrush(Qt::NoBrush);
            // A one-pixel outline reaches one pixel beyond the rectangle's width and height.
            // Taking 1 off both keeps the right and bottom edges inside the row.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The press position is kept so that the context menu opens where the button went down,
        // even if the pointer moved before the release.
        if (event->button() == Qt::RightButton) m_secondaryDown = event->globalPosition().toPoint();
        // Accepting the press keeps it from the parent widgets and makes this row the receiver of
        // the matching release.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // Moving off the row before letting go cancels the tap.
        if (!rect().contains(event->position().toPoint())) return;
        if (event->button() == Qt::LeftButton) {
            m_list.onRowPress(m_index, Qt::LeftButton, event->modifiers(), event->globalPosition().toPoint());
        } else if (event->button() == Qt::RightButton) {
            m_list.onRowPress(m_index, Qt::RightButton, event->modifiers(),
                              m_secondaryDown.value_or(event->globalPosition().toPoint()));
        }
    }

  private:
    // The cells line up with the header's columns, a divider's pixel included.
    void place() {
        const auto rects = columnRects(m_nameWidth, m_modifiedWidth, width(), height());
        // The name cell also covers the divider's pixel. With 115-wide columns it spans 0 to 115
        // and the modified cell starts at 116, as in the header.
        m_nameCell->setGeometry(rects[0].united(rects[1]));
        m_modified->setGeometry(rects[2].united(rects[3]));
        m_size->setGeometry(rects[4]);
    }

    FileListView& m_list;
    // Stays -1 until the first bind; onRowPress ignores an index outside the shown entries.
    int m_index = -1;
    model::Entry m_entry;
    QWidget* m_nameCell;
    QLabel* m_icon;
    CellLabel* m_name;
    CellLabel* m_modified;
    CellLabel* m_size;
    bool m_selected = false;
    bool m_context = false;
    QColor m_highlight;
    QColor m_textColor;
    std::optional<QPoint> m_secondaryDown;
    int m_nameWidth = 0;
    int m_modifiedWidth = 0;
};

// The widgets are made first, the subscriptions come next and rebuild() runs last, because the
// callbacks reach into the header, the scroll bar and the viewport. The final rebuild shows a
// listing that was already there before the view subscribed.
FileListView::FileListView(common::ShellContext& context, std::shared_ptr<model::FFI> ffi,
                           model::FileController& controller, const utils::Observable<QString>& searchText,
                           QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_ffi(std::move(ffi)),
      m_controller(controller),
      m_searchText(searchText),
      m_clicks(context.timers.nowMs(), context.core.getDoubleClickTime()),
      m_typeAhead(context.timers) {
    setObjectName(QStringLiteral("fileList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new FileListHeader(this);
    m_header->setObjectName(QStringLiteral("fileListHeader"));
    m_header->setFixedHeight(kHeaderHeight);
    const std::array<std::pair<const char*, model::SortBy>, 3> columns{
        {{"Name", model::SortBy::name}, {"Modified", model::SortBy::modified}, {"Size", model::SortBy::size}}};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto [label, key] = columns[i];
        // The untranslated label serves twice: as the translation key and as the end of the object
        // name, for example "headerName".
        auto* cell = new FileListHeaderCell(context.translate(QString::fromLatin1(label)),
                                            QStringLiteral("header") + QString::fromLatin1(label), m_header);
        // The key is copied into the handler, as the loop's binding no longer exists when a click
        // arrives.
        connect(cell, &QAbstractButton::clicked, this, [this, key = key] { onHeaderTap(key); });
        m_header->cells[i] = cell;
        // Three columns have two gaps. The index is the divider number that ColumnWidths::drag
        // expects: 0 moves width between Name and Modified, 1 between Modified and Size.
        if (i < 2) {
            auto* divider =
                new DraggableDivider([this, i](double dx) { onDividerDrag(static_cast<int>(i), dx); }, {}, m_header);
            divider->setObjectName(QStringLiteral("columnDivider%1").arg(i));
            m_header->dividers[i] = divider;
        }
    }
    column->addWidget(m_header);

    auto* body = new QWidget;
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    m_viewport = new QWidget;
    m_viewport->setObjectName(QStringLiteral("fileRows"));
    // The filter lets this class react to the viewport's resize and wheel events without a
    // subclass for it.
    m_viewport->installEventFilter(this);
    m_scrollBar = new QScrollBar(Qt::Vertical);
    m_scrollBar->setObjectName(QStringLiteral("fileListScrollBar"));
    m_scrollBar->setSingleStep(kRowHeight);
    // Scrolling by wheel, handle or jumpToEntry ends here. Code that blocks this signal has to
    // call layoutRows itself afterwards.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] { layoutRows(); });
    bodyRow->addWidget(m_viewport, 1);
    bodyRow->addWidget(m_scrollBar);
    m_keys = new ListSearchActionListener(
        m_typeAhead, body, [this](const QString& t) { onNext(t); }, [this](const QString& t) { onSearch(t); }, this);
    m_keys->installEventFilter(this);
    column->addWidget(m_keys, 1);

    // The directory and the search text decide which entries exist in the list, so they need a
    // full rebuild. The selection, the sort key and the context entry change the look alone, and
    // refreshRows is enough for them.
    m_directorySubscription = m_controller.directory.subscribe([this](const model::FileDirectory&) { rebuild(); });
    m_searchSubscription = m_searchText.subscribe([this](const QString&) { rebuild(); });
    m_selectionSubscription =
        m_controller.selectedItems.items.subscribe([this](const QList<model::Entry>&) { refreshRows(); });
    m_sortSubscription = m_controller.sortKey.subscribe([this](const model::SortBy&) { refreshRows(); });
    m_contextSubscription = m_contextEntry.subscribe([this](const std::optional<model::Entry>&) { refreshRows(); });
    context.brightness.bind(this, [this](theme::Brightness) { applyTheme(); });
    rebuild();
}

FileListView::~FileListView() = default;

int FileListView::scrollPosition() const { return m_scrollBar->value(); }

void FileListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitWindowWidth();
}

void FileListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // By the time the list is shown it sits in its final window, whose width the columns follow;
    // that may differ from what window() gave earlier.
    fitWindowWidth();
}

bool FileListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport) {
        // The height decides how many rows are needed and how far the bar can scroll, and the
        // width is the width of each row.
        if (event->type() == QEvent::Resize) layoutRows();
        if (event->type() == QEvent::Wheel) {
            // The bar does the scrolling and its valueChanged lays out the rows. Returning true
            // ends the event here, so it is not handled a second time.
            QApplication::sendEvent(m_scrollBar, event);
            return true;
        }
    } else if (watched == m_keys) {
        if (event->type() == QEvent::Enter) {
            if (m_mouseFocus)
                m_mouseFocus->set(m_controller.isLocal ? MouseFocusScope::local : MouseFocusScope::remote);
            // Taking the focus on entry sends typed letters to the list under the pointer without
            // a click. Leaving resets the shared scope, and this handler does not give the focus
            // up.
            m_keys->setFocus(Qt::MouseFocusReason);
        } else if (event->type() == QEvent::Leave) {
            if (m_mouseFocus) m_mouseFocus->set(MouseFocusScope::none);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FileListView::fitWindowWidth() {
    const QWidget* top = window();
    // The columns follow the width of the whole window, not of this list, so lists in the same
    // window start with equal widths.
    m_widths.fitWindow(top ? top->width() : width());
    refreshRows();
}

void FileListView::rebuild() {
    const model::FileDirectory& directory = m_controller.directory.value();
    m_shown = file_list::shownEntries(directory.entries, m_searchText.value());
    // Another directory starts at its top; the same one listed again keeps its place.
    if (directory.path != m_shownPath) {
        m_shownPath = directory.path;
        // The jump to the top is silent because layoutRows follows directly; without the blocker
        // the rows could be laid out twice.
        const QSignalBlocker quiet(m_scrollBar);
        m_scrollBar->setValue(0);
    }
    layoutRows();
}

void FileListView::layoutRows() {
    const int height = m_viewport->height();
    // The full height the rows would need. With 100 entries and room for 20, the bar's maximum
    // comes to 80 row heights.
    const int content = static_cast<int>(m_shown.size()) * kRowHeight;
    {
        // A shorter list can force the bar's value down, and the signal for that would enter this
        // method again in the middle of its work. The value is read after the block, when it is
        // within the new range.
        const QSignalBlocker quiet(m_scrollBar);
        m_scrollBar->setRange(0, std::max(0, content - height));
        m_scrollBar->setPageStep(std::max(height, kRowHeight));
    }
    // Showing or hiding the bar changes the viewport's width; the resize event that follows lays
    // the rows out again at the new width.
    m_scrollBar->setVisible(content > height);
    // The division drops a partly visible row at the bottom, and scrolling can cut another at the
    // top. A viewport 10.5 rows high, scrolled by 0.9 of a row, touches 12 rows, which is 10 + 2.
    const int needed = height / kRowHeight + 2;
    while (m_rows.size() < needed) m_rows.append(new FileListRow(*this, m_context.timers, m_viewport));
    const int scroll = m_scrollBar->value();
    const int first = scroll / kRowHeight;
    // Scrolled by two and a half rows, the first widget shows entry 2 and starts half a row above
    // the viewport's top edge.
    const int offset = scroll % kRowHeight;
    for (int i = 0; i < m_rows.size(); ++i) {
        FileListRow* row = m_rows[i];
        const int index = first + i;
        // The pool grows but does not shrink, so widgets left over after the viewport got smaller
        // or the listing shorter are hidden and kept for later.
        if (i >= needed || index >= m_shown.size()) {
            row->hide();
            continue;
        }
        row->setGeometry(0, i * kRowHeight - offset, m_viewport->width(), kRowHeight);
        row->bind(index, m_shown[index]);
        row->show();
    }
    // Comes after binding, because the selection mark, the context border and the icon are worked
    // out from each row's new entry.
    refreshRows();
}

// Brings the header and the rows in line with the current widths, sorting, selection and theme
// without touching which entry a row shows. It is cheap enough to be the common answer to changes
// of state.
void FileListView::refreshRows() {
    const auto& widths = m_widths.widths();
    // The widths are fractions; the header and the rows receive the same rounded numbers, since
    // rounding them separately could put them a pixel apart.
    const int nameWidth = static_cast<int>(std::lround(widths[0]));
    const int modifiedWidth = static_cast<int>(std::lround(widths[1]));
    m_header->setColumns(nameWidth, modifiedWidth);
    const theme::ThemeData& theme = m_context.themeData();
    const model::SortBy key = m_controller.sortKey.value();
    const std::array<model::SortBy, 3> keys{model::SortBy::name, model::SortBy::modified, model::SortBy::size};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::optional<bool> up;
        // The other two columns keep an empty value, which hides their arrows.
        if (keys[i] == key) up = m_controller.order == model::SortOrder::ascending;
        m_header->cells[i]->setArrow(up, theme::toColor(theme.textColor));
    }
    const std::optional<model::Entry>& context = m_contextEntry.value();
    for (FileListRow* row : m_rows) {
        // isHidden() is true for rows that were hidden explicitly. Rows of a list whose window is
        // not on screen yet still get their look, which a test of isVisible() would skip.
        if (row->isHidden()) continue;
        row->setColumns(nameWidth, modifiedWidth);
        // Without an open context menu the optional is empty and equals no entry, so no row gets
        // the border.
        row->setLook(isSelected(row->entry()), context == row->entry(), theme);
    }
}

bool FileListView::isSelected(const model::Entry& entry) const {
    return m_controller.selectedItems.items.value().contains(entry);
}

void FileListView::applyTheme() {
    const theme::ThemeData& theme = m_context.themeData();
    m_header->setStyleSheet(QStringLiteral("#fileListHeader { border-bottom: 1px solid %1; } QLabel { color: %2; }")
                                .arg(theme::cssColor(theme.colors.border), theme::cssColor(theme.textColor)));
    // A QWidget subclass paints the border of its style sheet only with this attribute set.
    m_header->setAttribute(Qt::WA_StyledBackground, true);
    // The rows take their text and highlight colours from the theme when they are refreshed, not
    // from the header's sheet.
    refreshRows();
}

void FileListView::onDividerDrag(int divider, double dx) {
    if (m_widths.drag(divider, dx)) refreshRows();
}

void FileListView::onHeaderTap(model::SortBy key) {
    // Tapping Name repeatedly alternates between ascending and descending, while tapping another
    // column starts it ascending.
    model::SortOrder order = model::SortOrder::ascending;
    if (m_controller.sortKey.value() == key && m_controller.order == model::SortOrder::ascending)
        order = model::SortOrder::descending;
    m_controller.changeSortStyle(key, order);
    // Reversing the order leaves the sort key as it was, and the order itself is not subscribed
    // to, so the arrow is refreshed here.
    refreshRows();
}

void FileListView::onRowPress(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                              const QPoint& globalPos) {
    // The row's index may be older than the listing, for instance when entries went away between
    // the press and its release.
    if (index < 0 || index >= m_shown.size()) return;
    // A copy, because opening a directory or changing the selection can replace the shown entries
    // while this one is still in use.
    const model::Entry entry = m_shown[index];
    if (button == Qt::RightButton) {
        // A right click opens the menu and leaves the selection as it is.
        openContextMenu(entry, globalPos);
        return;
    }
    onTap(entry, modifiers);
}

void FileListView::onTap(const model::Entry& entry, Qt::KeyboardModifiers modifiers) {
    // Both taps of a double click pass through here. The first has already changed the selection,
    // and the second clears it after starting the opening.
    if (m_clicks.tap(entry, m_context.timers.nowMs(), m_context.core.getDoubleClickTime())) {
        utils::spawn(m_controller.openDirectory(entry.path), "file list open");
        m_controller.selectedItems.clear();
        return;
    }
    // The shown entries are passed, not the whole directory, so a Shift range runs over what the
    // user sees under the current search.
    file_list::selectOnTap(m_controller.selectedItems, m_shown, entry, modifiers);
}

void FileListView::openContextMenu(const model::Entry& entry, const QPoint& globalPos) {
    if (entry.isDrive()) return;
    const QString& version = m_ffi->ffiModel->pi->version;
    // A peer at 1.2.9 gets no menu, one at 1.3.0 does. The check does not look at which side the
    // list shows, so it applies to local entries too.
    if (common::versionCmp(m_context.core, version, kRenameVersion) < 0) return;
    QWidget* overlay = m_context.navigatorOverlay;
    if (overlay == nullptr) return;
    // Set after the last early return: from here on a menu opens, and its closing is what removes
    // the border again.
    m_contextEntry.set(entry);
    auto rename = std::make_shared<MenuEntryButton>();
    rename->childBuilder = [label = m_context.translate(QStringLiteral("Rename"))](const TextStyle&) -> QWidget* {
        auto* text = new QLabel(label);
        text->setObjectName(QStringLiteral("menuRename"));
        return text;
    };
    model::FileController* controller = &m_controller;
    // The menu can stay open longer than the session. The handler holds the session weakly and
    // follows the raw controller pointer only while the session is alive.
    std::weak_ptr<model::FFI> owner = m_ffi;
    rename->proc = [controller, owner, entry] {
        if (owner.expired()) return;
        utils::spawn(controller->renameAction(entry, controller->isLocal), "file list rename");
    };
    rename->dismissOnClicked = true;
    auto route = std::make_shared<MenuRoute>();
    const QList<QWidget*> items = buildMenuItems(m_context, {rename}, MenuConfig{}, route);
    // The menu is placed in the overlay's coordinates; the empty rectangle makes the clicked point
    // itself the anchor.
    const QPointF at = overlay->mapFromGlobal(globalPos);
    auto closed = anchored_popup_menu::showMenu(m_context, route, items, QRectF(at, QSizeF(0, 0)));
    // The list may be destroyed while the menu is open, and this pointer then turns null.
    QPointer<FileListView> self(this);
    // The future and the pointer are passed as parameters because a coroutine keeps its parameters
    // in its own frame, while captures would vanish with the temporary lambda.
    utils::spawn(
        [](async::Future<bool> done, QPointer<FileListView> list) -> QCoro::Task<> {
            (void)co_await done;
            // Runs when the menu closes, whether or not an item was chosen, since the result is
            // ignored.
            if (list) list->m_contextEntry.set(std::nullopt);
        }(std::move(closed), self),
        "file list context menu");
}

void FileListView::onSearch(const QString& typed) {
    VORN_INFO(kTarget, "searching for {}", text(typed));
    // Cleared before the search, so a text without a match leaves nothing selected.
    m_controller.selectedItems.clear();
    const QList<model::Entry>& entries = m_controller.directory.value().entries;
    if (const auto match = file_list::findMatch(entries, typed)) jumpToEntry(entries[*match]);
}

void FileListView::onNext(const QString& typed) {
    VORN_INFO(kTarget, "searching next for {}", text(typed));
    const QList<model::Entry> entries = m_controller.directory.value().entries;
    const QList<model::Entry>& selected = m_controller.selectedItems.items.value();
    qsizetype from = 0;
    if (!selected.isEmpty()) {
        // The search continues from the first selected entry. If that one is not in the current
        // directory there is no place to go on from, and nothing changes.
        const qsizetype at = entries.indexOf(selected.first());
        if (at < 0) return;
        from = at + 1;
    }
    std::optional<qsizetype> match = file_list::findMatch(entries, typed, from);
    if (!match) {
        VORN_INFO(kTarget, "restart search from head");
        // With matches at 1 and 3 and entry 3 selected, the search from 4 finds nothing and the
        // restart finds 1. If 3 is the sole match, the restart finds it again.
        match = file_list::findMatch(entries, typed);
    }
    if (!match) {
        m_controller.selectedItems.clear();
        return;
    }
    jumpToEntry(entries[*match]);
}

void FileListView::jumpToEntry(const model::Entry& entry) {
    m_controller.selectedItems.clear();
    const qsizetype at = m_controller.directory.value().entries.indexOf(entry);
    if (at < 0) {
        VORN_INFO(kTarget, "entry is not valid: {}", text(entry.path));
        return;
    }
    m_scrollBar->setValue(std::clamp(static_cast<int>(at) * kRowHeight, 0, m_scrollBar->maximum()));
    // Selecting the entry marks it for the user and also sets the place from which the next onNext
    // continues.
    m_controller.selectedItems.add(entry);
    VORN_INFO(kTarget, "focused on {}", text(entry.name));
}

}  // namespace quillmar::desktop
