#pragma once

#include <QAbstractButton>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/common/shell_context.h"
#include "ui/desktop/widgets/action_icon.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/tab_strip.h"
#include "ui/utils/observable.h"

namespace quillmar::desktop {

// The drop-down arrow that lists the tabs scrolled out of sight. Pressing records where the
// pointer is; releasing opens the menu there. Choosing an item selects its tab; the close icon of
// an item closes its tab and only the menu.
class TabDropDownButton : public QWidget {
  public:
    static constexpr int kItemHeight = 32;
    static constexpr QRgb kCloseHoverRed = 0xFFF44336;

    TabDropDownButton(common::ShellContext& context, DesktopTabController& controller, QStringList keys,
                      LabelGetter labelGetter, QWidget* parent = nullptr);

    const QStringList& keys() const { return m_keys; }
    void setKeys(QStringList keys) { m_keys = std::move(keys); }
    // Opens the menu at a point of the window (global coordinates).
    void openMenu(QPoint globalPos);

  private:
    common::ShellContext& m_context;
    DesktopTabController& m_controller;
    QStringList m_keys;
    LabelGetter m_labelGetter;
    QPoint m_pressedAt;
};

// One item of the drop-down: "n. label" and, while the pointer is over it and its tab can be
// asked to close, a close icon at its end that turns red under the pointer. A click on the close
// icon closes the tab, elsewhere it chooses the tab. It never takes the keyboard focus.
class TabDropDownItem : public QAbstractButton {
  public:
    TabDropDownItem(common::ShellContext& context, const QString& text, std::function<bool()> closable,
                    std::function<void()> onChoose, std::function<void()> onClose, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool closeShown() const { return underMouse() && m_closable(); }
    bool closeHovered() const { return m_closeHovered; }
    QRect closeRect() const;
    QString text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The pointer is at `pos`: is it over the close icon?
    void track(QPointF pos);

    common::ShellContext& m_context;
    QString m_text;
    std::function<bool()> m_closable;
    std::function<void()> m_onChoose;
    std::function<void()> m_onClose;
    // Which of the item's two targets the pointer is over: the whole item's hover is the toolkit's.
    bool m_closeHovered = false;
};

// The right end of the title bar: the drop-down of hidden tabs, when the window offers one and
// some tab is hidden, then the window's extra view.
class WindowActionPanel : public QWidget {
  public:
    WindowActionPanel(common::ShellContext& context, DesktopTabController& controller, QWidget* tail,
                      utils::Observable<QStringList>& invisibleTabKeys, LabelGetter labelGetter,
                      QWidget* parent = nullptr);

    bool showTabDowndown() const;
    QStringList existingInvisibleTab() const;
    TabDropDownButton* dropDown() const { return m_dropDown; }

  private:
    void refresh();

    common::ShellContext& m_context;
    DesktopTabController& m_controller;
    utils::Observable<QStringList>& m_invisibleTabKeys;
    LabelGetter m_labelGetter;
    QWidget* m_slot;
    QPointer<TabDropDownButton> m_dropDown;
};

}  // namespace quillmar::desktop
