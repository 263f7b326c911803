#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "ui/common/shell_context.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/scroll_animation.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

// The strip of tabs in the window's title bar and the view of one tab.
namespace quillmar::desktop {

struct TabThemeConf {
    double iconSize = 18;
};

// Turns a tab's label into the observable text shown for it.
using LabelGetter = std::function<std::shared_ptr<utils::Observable<QString>>(const QString& label)>;
// Builds the content of a tab from its key, its icon view (null without icons), its label view
// and the theme configuration, instead of the standard row of icon and label.
using TabBuilder = std::function<QWidget*(const QString& key, QWidget* icon, QWidget* label, const TabThemeConf&)>;

// How a window's strip shows its tabs.
struct TabLook {
    LabelGetter labelGetter;
    TabBuilder tabBuilder;
    std::optional<int> maxLabelWidth;  // none: 200
    std::optional<QColor> selectedBorderColor;
};

class TabCloseButton;

// One tab: icon and label (or what the tab builder makes of them), a close button that shows
// while the pointer is over a closable tab, and a divider after it. A click selects it; a drag
// that starts on it is taken and does nothing. It never takes the keyboard focus.
class TabView : public QAbstractButton {
  public:
    TabView(common::ShellContext& context, DesktopTabType type, const TabLook& look, const TabInfo& tab,
            QWidget* parent = nullptr);

    // Follows the tab's place and the selection; the label and icons are the tab's own.
    void setPlace(int index, int selected, bool closable);
    void setActions(std::function<void()> onTap, std::function<void()> onClose);

    const QString& key() const { return m_key; }
    int index() const { return m_index; }
    bool isSelected() const { return m_index == m_selected; }
    bool hovered() const { return underMouse(); }
    bool dividerVisible() const;
    bool closeVisible() const;
    TabCloseButton* closeButton() const { return m_close; }
    QLabel* labelView() const { return m_label; }
    // The label's full translated text (the shown one may end in an ellipsis).
    QString fullLabel() const { return m_fullLabel; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setLabel(const QString& label);
    // Fits the label's text into its width with the font the label now draws with.
    void elideLabel();
    void restyle();

    common::ShellContext& m_context;
    DesktopTabType m_type;
    TabLook m_look;
    QString m_key;
    QString m_selectedIcon;
    QString m_unselectedIcon;
    int m_index = 0;
    int m_selected = 0;
    bool m_closable = false;
    QString m_fullLabel;
    std::shared_ptr<utils::Observable<QString>> m_labelSource;
    utils::Observable<QString>::Subscription m_labelSubscription;
    QLabel* m_label = nullptr;
    QLabel* m_icon = nullptr;
    TabCloseButton* m_close = nullptr;
    std::function<void()> m_onTap;
    std::function<void()> m_onClose;
};

// The close button of a tab: an 18-px cross in a circle that fills on hover. It always takes its
// place; while hidden it is not drawn and lets clicks through to the tab.
class TabCloseButton : public QAbstractButton {
  public:
    explicit TabCloseButton(QWidget* parent = nullptr);
    void setShown(bool shown, const QColor& icon, const QColor& hover);
    bool shown() const { return m_shown; }
    bool hovered() const { return m_shown && underMouse(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_shown = false;
    QColor m_icon;
    QColor m_hover;
};

// The horizontal list of a window's tabs, as wide as its tabs and at most the space it gets. It
// follows the controller: rebuilt on every change, scrolled to the selected tab 300 ms along the
// ease curve when the page follows a selection, and scrolled by the mouse wheel (once, 50 ms
// after the last event of a burst, by 2.5 times that event's delta, over 200 ms). After every
// change of what shows it reports each tab's visible share into `invisibleTabKeys`.
class TabStrip : public QWidget {
  public:
    static constexpr int kWheelDebounceMs = 50;
    static constexpr int kWheelAnimationMs = 200;
    static constexpr double kWheelFactor = 2.5;
    static constexpr int kScrollIntoViewMs = 300;
    // A wheel notch (120 units of Qt's angle delta) scrolls 40 px before the factor.
    static constexpr double kNotchPixels = 40;

    TabStrip(common::ShellContext& context, DesktopTabController& controller, TabLook look,
             utils::Observable<QStringList>& invisibleTabKeys, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    double offset() const { return m_offset; }
    double maxOffset() const;
    void setOffset(double offset);
    QList<TabView*> tabViews() const;
    TabView* tabView(const QString& key) const;

    // The scroll delta of a wheel event, positive towards the end of the strip.
    static double wheelDelta(const QWheelEvent& event);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void rebuild();
    void scrollIntoView(int index);
    void layoutContent();
    void reportVisibility();

    common::ShellContext& m_context;
    DesktopTabController& m_controller;
    TabLook m_look;
    utils::Observable<QStringList>& m_invisibleTabKeys;
    QWidget* m_content;
    std::map<QString, QPointer<TabView>> m_views;
    double m_offset = 0;
    double m_wheelDelta = 0;
    utils::ScopedTimer m_wheelDebounce;
    ScrollAnimation m_animation;
    utils::Observable<DesktopTabState>::Subscription m_stateSubscription;
    utils::Observable<int>::Subscription m_pageSubscription;
};

}  // namespace quillmar::desktop
