#pragma once

// The parts every menu of the remote toolbar is made of: its colours, the two kinds of icon button
// that stand in the bar, and the entries that show the toolbar's records inside a submenu. Every
// choice in a submenu first resends the pointer to the peer at the last position the pointer
// hovered over an entry, then acts; an entry without a callback is disabled and sends nothing.

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/common/widgets/toolbar.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/menu_entry.h"

class QPainter;

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::remote_toolbar {

struct ToolbarTheme {
    static constexpr quint32 activeColor = 0xFF2C8CFF;
    static constexpr quint32 activeHoverColor = 0xFF0071FF;
    static constexpr quint32 inactiveColor = 0xFF424242;
    static constexpr quint32 hoverInactiveColor = 0xFF303030;
    static constexpr quint32 alertColor = 0xFFE53935;
    static constexpr quint32 alertHoverColor = 0xFFC62828;

    static quint32 borderColor(const common::ShellContext& context);
};

using Entry = std::shared_ptr<desktop::MenuEntryBase>;
using Entries = std::vector<Entry>;

// The window's context of a session's views.
common::ShellContext& contextOf(model::FFI& ffi);

// Sends a pointer move without buttons at the session's last pointer position.
void menuDismissCallback(model::FFI& ffi);
// Makes every pointer move over `item` the session's last pointer position (in the window's
// coordinates); nothing is sent to the peer.
QWidget* buildPointerTrackWidget(QWidget* item, const std::weak_ptr<model::FFI>& ffi);

// The entries of a toolbar submenu. The menu closes after a choice.
Entry MenuButton(model::FFI& ffi, QString child, std::function<void()> onPressed,
                 std::optional<toolbar::TEndControl> endControl = std::nullopt);
Entry CkbMenuButton(model::FFI& ffi, QString child, std::optional<bool> value,
                    std::function<void(std::optional<bool>)> onChanged);
Entry RdoMenuButton(model::FFI& ffi, QString child, QString value, QString selectedValue,
                    std::function<void(std::optional<QString>)> onChanged);
// An entry opening a nested submenu of `nestedEntries` beside it.
Entry SubmenuButton(model::FFI& ffi, QString child, std::function<Entries()> nestedEntries);
Entry Divider();
// An entry of any widget, built each time the menu is shown.
Entry WidgetEntry(std::function<QWidget*(const std::shared_ptr<desktop::MenuHost>& host)> build);

// The records as entries: a toggle as a check entry, a radio record as a radio entry, an action
// record as a plain entry or, with `divider`, a separator.
Entry entryOf(model::FFI& ffi, const toolbar::TToggleMenu& record);
Entry entryOf(model::FFI& ffi, const toolbar::TRadioMenu<QString>& record);
Entry entryOf(model::FFI& ffi, const toolbar::TTextMenu& record);

template <class Record>
Entries entriesOf(model::FFI& ffi, const std::vector<Record>& records) {
    Entries out;
    for (const Record& record : records) out.push_back(entryOf(ffi, record));
    return out;
}

// A part of a menu that shows `section`'s entries as `present` lays them out, and lays them out
// again when the section completes, also while the menu is shown.
template <class Record>
using SectionPresenter = std::function<Entries(const std::vector<Record>& entries)>;
Entry sectionEntry(model::FFI& ffi, std::shared_ptr<void> keep, std::function<bool()> complete,
                   std::function<void(std::function<void()>)> whenComplete, std::function<Entries()> present);
template <class Record>
Entry sectionEntry(model::FFI& ffi, toolbar::Section<Record> section, SectionPresenter<Record> present) {
    auto* raw = section.get();
    return sectionEntry(
        ffi, section, [raw] { return raw->complete(); },
        [raw](std::function<void()> watcher) { raw->whenComplete(std::move(watcher)); },
        [raw, present = std::move(present)] { return present(raw->entries()); });
}

// The items of `entries` as a toolbar menu shows them, inside the menu `host` (none: a menu their
// choices do not close).
QList<QWidget*> buildToolbarMenuItems(model::FFI& ffi, const Entries& entries,
                                      const std::shared_ptr<desktop::MenuHost>& host);

// Shows `entries` in a toolbar menu under `anchor`, closed with `parent` when it is given (a nested
// menu closes the menus it opened from). Answers the shown menu.
std::shared_ptr<desktop::MenuRoute> showToolbarMenu(model::FFI& ffi, const Entries& entries, QWidget* anchor,
                                                    std::shared_ptr<desktop::MenuHost> parent = nullptr,
                                                    bool beside = false);

// Content drawn inside an icon square instead of an SVG.
struct IconContent {
    std::function<void(QPainter& painter, const QRectF& box)> paint;
    double width = 32;
};

struct IconMenuButtonOptions {
    QString svgPath{};
    std::optional<IconContent> icon{};
    QString tooltip{};
    QColor color{};
    QColor hoverColor{};
    std::function<void()> onPressed{};
    int marginX = 2;
    int marginY = 6;
    std::optional<double> width{};
};

// A plain icon button of the bar: the icon (drawn 32 by 32, white) on a square of radius 8 in
// `hoverColor` while hovered, else in `color`; a press runs `onPressed`.
class IconMenuButton : public QAbstractButton {
  public:
    IconMenuButton(common::ShellContext& context, IconMenuButtonOptions options, QWidget* parent = nullptr);

    const IconMenuButtonOptions& options() const { return m_options; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    IconMenuButtonOptions m_options;
    bool m_hover = false;
};

struct IconSubmenuButtonOptions {
    QString svg{};
    std::optional<IconContent> icon{};
    std::optional<double> width{};
};

// An icon button of the bar in the active colours that opens a submenu of the entries that
// `menuChildrenGetter` gives at that moment.
class IconSubmenuButton : public QAbstractButton {
  public:
    IconSubmenuButton(std::shared_ptr<model::FFI> ffi, std::function<Entries()> menuChildrenGetter, QString tooltip,
                      IconSubmenuButtonOptions options, QWidget* parent = nullptr);

    void closeMenu();
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void open();

    std::weak_ptr<model::FFI> m_ffi;
    std::function<Entries()> m_getter;
    IconSubmenuButtonOptions m_options;
    bool m_hover = false;
    std::shared_ptr<desktop::MenuRoute> m_route;
};

// Paints the white SVG at `path` into `box`.
void paintSvg(QPainter& painter, const QString& path, const QRectF& box);

}  // namespace quillmar::remote_toolbar
