#pragma once

#include <QCheckBox>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ui/common/options.h"
#include "ui/common/shell_context.h"
#include "ui/common/theme/theme_mode.h"
#include "ui/desktop/pages/desktop_tab_page.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar {
class UiInstance;
}
namespace quillmar::state_model {
class StateGlobal;
}
namespace quillmar::widgets {
class OverlayDialogManager;
}

// The settings page of the main window (its closable "Settings" tab) and the controls its tabs
// are built from.
namespace quillmar::desktop {

// The tabs of the settings, in the order of the tab column.
enum class SettingsTabKey { general, safety, network, display, plugin, account, printer, about };

QString settingsTabKeyName(SettingsTabKey key);  // "general"
QString settingsTabKeyText(SettingsTabKey key);  // "SettingsTabKey.general"
// The key of a name such as "general"; none for any other text.
std::optional<SettingsTabKey> settingsTabKeyFromName(QStringView name);

// The facts of the build that decide which tabs are listed.
struct SettingsBuildFacts {
    bool outgoingOnly = false;
    bool incomingOnly = false;
    bool disableSettings = false;
    bool disableAccount = false;
    bool hideSecuritySettings = false;  // the build-in option "hide-security-settings" is "Y"
    bool hideNetworkSettings = false;   // the build-in option "hide-network-settings" is "Y"
    bool pluginFeature = false;

    static SettingsBuildFacts read(common::ShellCore& core);
};

// The tabs a build lists, in order; general and about always, printer never on this platform.
std::vector<SettingsTabKey> settingsTabKeys(const SettingsBuildFacts& facts);

// What the settings page and its tabs reach of their window. One per window, made from the
// window's shell on first use (`of`); a test adds its own to the instance before the first page.
// It outlives every page and tab of the window.
class SettingsContext {
  public:
    using AudioInputBuilder = std::function<QWidget*(const QStringList& devices, const QString& current,
                                                     std::function<void(const QString& device)> setDevice)>;

    // The window's own actions that tabs ask for; the shell answers them, tests record them.
    struct Actions {
        // Applies and stores the theme mode (and tells the other windows).
        std::function<QCoro::Task<>(theme::ThemeMode)> changeDarkMode;
        // Rebuilds this window and asks every other window to rebuild.
        std::function<void()> reloadAllWindows;
        // Brings the main window forward (after the system's administrator prompt).
        std::function<void()> showMainWindow;
        // The view of the general sound input device (widgets::AudioInput): empty until the
        // devices are known and without any, else what `build` makes of them; none: no view.
        std::function<QWidget*(AudioInputBuilder build)> audioInput;
    };

    SettingsContext(UiInstance& instance, common::ShellContext& shell, state_model::StateGlobal& state,
                    widgets::OverlayDialogManager& dialogs, Actions actions);
    // From the window's shell (ShellWindow::of(instance)).
    explicit SettingsContext(UiInstance& instance);

    static SettingsContext& of(UiInstance& instance);

    UiInstance& instance() const { return m_instance; }
    common::ShellContext& shell() const { return m_shell; }
    common::ShellCore& core() const { return m_shell.core; }
    state_model::StateGlobal& state() const { return m_state; }
    widgets::OverlayDialogManager& dialogs() const { return m_dialogs; }
    const Actions& actions() const { return m_actions; }
    QString translate(const QString& key) const { return m_shell.translate(key); }

    // The tabs of this window's settings: computed from the build once, on first use, and kept,
    // so a change of the build-in options or of the plugin feature later changes nothing.
    const std::vector<SettingsTabKey>& tabKeys();

  private:
    UiInstance& m_instance;
    common::ShellContext& m_shell;
    state_model::StateGlobal& m_state;
    widgets::OverlayDialogManager& m_dialogs;
    Actions m_actions;
    std::optional<std::vector<SettingsTabKey>> m_tabKeys;
};

namespace settings {
// Builds one tab's page. Each tab file under ui/desktop/pages/settings/ exports one, such as
// `QWidget* makeGeneralTab(SettingsContext&)`; the page owns what it returns.
using TabFactory = std::function<QWidget*(SettingsContext& context)>;
}  // namespace settings

// The style of the settings' views, set once on the page: label sizes, the disabled text colour,
// cards, the header, the divider and the backgrounds (selected by the views' properties and names).
QString settingsStyleSheet(const theme::ThemeData& theme);

// The controls below have no meta-object of their own (findChildren<OptionCheckBox*>() would
// return every widget): find them by their object names, which say the control and its key.

// The named parameters of an OptionCheckBox.
struct OptionCheckBoxOptions {
    // False shows the box and its label disabled.
    bool enabled = true;
    // When given, the box shows this value and is disabled, whatever the option holds.
    std::optional<bool> fakeValue = std::nullopt;
    // True: a global option; false: a local one.
    bool isServer = true;
    // Replace the read and the write of the key.
    std::function<bool()> optGetter = {};
    std::function<QCoro::Task<>(QString key, bool on)> optSetter = {};
    // The box shows the negation of the option.
    bool reverse = false;
    // Called after each change with the option's state read back (not negated).
    std::function<void(bool)> update = {};
};

// A check box bound to one option key, with its translated label, 10 from the left. A change
// writes the option, waits for the write, reads the option back and shows what was stored, so a
// refused write shows the old value again. A failed write or read-back changes nothing and calls
// no `update` (logged). A fixed key cannot be changed, but its label keeps the normal colour
// unless `enabled` is false. A tap anywhere on the row toggles it like the box. Its object name is
// "optionCheckBox:<key>", its box's "optionCheckBoxBox".
class OptionCheckBox : public QWidget {
  public:
    OptionCheckBox(common::ShellContext& context, const QString& label, const QString& key,
                   OptionCheckBoxOptions options = {}, QWidget* parent = nullptr);

    QCheckBox* box() const { return m_box; }
    QLabel* label() const { return m_label; }
    const QString& key() const { return m_key; }
    // What the box shows (the option, negated with `reverse`).
    bool checked() const { return m_checked.value(); }
    bool fixed() const { return m_fixed; }
    // Whether the box and a tap on the row change anything.
    bool active() const;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool readState() const;
    void change(bool boxValue);
    static QCoro::Task<> write(QPointer<OptionCheckBox> self, std::weak_ptr<const int> alive, bool state);

    common::ShellContext& m_context;
    QString m_key;
    OptionCheckBoxOptions m_options;
    bool m_fixed = false;
    utils::Observable<bool> m_checked{false};
    QCheckBox* m_box;
    QLabel* m_label;
};

// A titled card framing one group of rows: the translated title (font size 20) over the rows,
// each 4 below the previous one and 15 from the right; at most 540 wide, 15 from the left and top
// (kInset: the tab's column of cards keeps that margin). Its object name is "settingsCard:<title>".
class Card : public QFrame {
  public:
    static constexpr int kMaxWidth = 540;
    static constexpr int kInset = 15;

    Card(common::ShellContext& context, const QString& title, const std::vector<QWidget*>& children = {},
         QWidget* parent = nullptr);
    void addRow(QWidget* row);
    const QString& title() const { return m_title; }

  private:
    QString m_title;
    QWidget* m_rows;
};

// A radio row: the button and the translated label (font size 15). The button is selected when
// `value` equals `groupValue`. Tapping anywhere on the row or choosing the button calls `onChanged`
// with the row's value; without `onChanged` the row does nothing and its label is drawn in the
// disabled text colour. Its object name is "settingsRadio:<value>".
class Radio : public QWidget {
  public:
    Radio(common::ShellContext& context, const QString& value, const QString& groupValue, const QString& label,
          std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
    QRadioButton* button() const { return m_button; }
    const QString& value() const { return m_value; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void choose();

    QString m_value;
    std::function<void(const QString&)> m_onChanged;
    QRadioButton* m_button;
};

// The named parameters of a Button.
struct ButtonOptions {
    bool enabled = true;
    // The button's background; none: the theme's.
    std::optional<QColor> background = std::nullopt;
    // The translation key of a tooltip; none: no tooltip.
    std::optional<QString> tip = std::nullopt;
};

// A raised button with the translated label, 15 from the left and with 15 of space on each side
// of its text; disabled it has no action. Its object name is "settingsButton:<label>".
class Button : public QWidget {
  public:
    Button(common::ShellContext& context, const QString& label, std::function<void()> action,
           ButtonOptions options = {}, QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }

  private:
    QPushButton* m_button;
};

// An indented row (48, under the text of the check box above it): the translated label and ": "
// (in the disabled text colour when not enabled), 10 of space and the child.
class SubLabeledWidget : public QWidget {
  public:
    SubLabeledWidget(common::ShellContext& context, const QString& label, QWidget* child, bool enabled,
                     QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }

  private:
    QLabel* m_label;
};

// An indented (48) raised button with the translated label, active only when enabled.
class SubButton : public QWidget {
  public:
    SubButton(common::ShellContext& context, const QString& label, std::function<void()> action, bool enabled,
              QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }

  private:
    QPushButton* m_button;
};

// The lock bar of a tab that starts locked in an installed application: shown only while `locked`
// is true, a full-width card with one button (a padlock and the translated label). Pressing it
// asks for the settings unlock PIN when one is set (the PIN dialog calls `unlock` on a match), else
// for the system's administrator rights, calling `unlock` only when they are granted.
class Lock : public QFrame {
  public:
    Lock(SettingsContext& context, std::shared_ptr<utils::Observable<bool>> locked, const QString& label,
         std::function<void()> unlock, QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }

  private:
    static QCoro::Task<> askToUnlock(QPointer<Lock> self, SettingsContext& context, std::function<void()> unlock);

    std::shared_ptr<utils::Observable<bool>> m_locked;
    QPushButton* m_button;
};

// Which page of the settings is shown: the position of its key in the tab list.
class SettingsPageController {
  public:
    explicit SettingsPageController(int start) : m_position(start) {}
    int position() const { return m_position.value(); }
    // Straight to the page at `index`, without animation.
    void jumpTo(int index) { m_position.set(index); }
    const utils::Observable<int>& positionObservable() const { return m_position; }

  private:
    utils::Observable<int> m_position;
};

// The page of the "Settings" tab: the column of tab entries (200 wide) on the left, a one-pixel
// divider and the page of the selected tab. Every listed tab's page is built once and kept while
// the page lives. While it exists its controller is registered under "settingPageController" and
// its selected tab under "settingPageTabKey" in the window's instance registry. A 1 s poll asks
// whether the settings may be blocked; while they may and a video connection is open the page is
// dimmed and takes no input, and a remote pointer move blocks it (widgets::RemoteBlock).
class DesktopSettingPage : public QWidget {
  public:
    static const QString kControllerTag;  // "settingPageController"
    static const QString kTabKeyTag;      // "settingPageTabKey"
    static constexpr int kPollMs = 1000;

    // Starts on `initialPage`, or on the first listed tab when that one is not listed.
    explicit DesktopSettingPage(SettingsContext& context, SettingsTabKey initialPage = SettingsTabKey::general,
                                QWidget* parent = nullptr);
    ~DesktopSettingPage() override;

    // The factory that DesktopTabPage::onAddSetting builds this page with, for the window of
    // `instance`; its `initialPage` is a key name ("general").
    static DesktopTabPage::SettingsFactory factory(UiInstance& instance);
    // Opens the settings on `key`: nothing at all when the key is not listed; the open page moves
    // to it and highlights it; else the "Settings" tab opens starting on it. Failures are logged.
    static void switch2page(SettingsContext& context, SettingsTabKey key);

    SettingsTabKey selectedTab() const { return m_selected->value(); }
    // The page of a listed tab; null for one that is not listed.
    QWidget* page(SettingsTabKey key) const;
    QWidget* currentPage() const;
    // The entry of a listed tab in the tab column ("settingsTab:<name>"); null when not listed.
    QAbstractButton* entry(SettingsTabKey key) const;
    bool dimmed() const { return m_dimmed; }
    bool canBeBlocked() const { return m_canBeBlocked.value(); }
    const std::shared_ptr<utils::Observable<bool>>& block() const { return m_block; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* buildColumn();
    void select(SettingsTabKey key);
    void showPosition(int position);
    void refreshEntries();
    void refreshDimmed();
    static QCoro::Task<> poll(QPointer<DesktopSettingPage> self, common::ShellCore& core,
                              std::weak_ptr<const int> alive);

    SettingsContext& m_context;
    // The window's instance destroys its components (this page's context, registry and timers among
    // them) before the window's widgets: a page that goes with its window touches none of them.
    std::weak_ptr<void> m_instanceAlive;
    utils::Timers& m_timers;
    std::vector<SettingsTabKey> m_keys;
    std::shared_ptr<utils::Observable<SettingsTabKey>> m_selected;
    std::shared_ptr<SettingsPageController> m_controller;
    std::shared_ptr<utils::Observable<bool>> m_block = std::make_shared<utils::Observable<bool>>(false);
    utils::Observable<bool> m_canBeBlocked{false};
    bool m_dimmed = false;
    utils::Timers::Id m_pollTimer = 0;
    std::vector<QAbstractButton*> m_entries;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_row = nullptr;
    QWidget* m_dim = nullptr;
};

}  // namespace quillmar::desktop
