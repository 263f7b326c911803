/*
 * Builds the settings page: a column of tab entries beside a stack of pages, for the tabs that the
 * build's options allow. A click goes through select to the page controller, whose position brings
 * up the page and sets the selected key, and the key's observer repaints the column. The key list,
 * the entries and the stacked pages share one order, so an index found in one holds for the
 * others. The selected key and the controller also lie in the instance registry, through which
 * switch2page moves an open page. A timer and the connection count decide when the page is dimmed
 * and takes no input.
 */
#include "ui/desktop/pages/desktop_setting_page.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/common_utils.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/audio_input.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/pages/settings/about_tab.h"
#include "ui/desktop/pages/settings/account_tab.h"
#include "ui/desktop/pages/settings/display_tab.h"
#include "ui/desktop/pages/settings/general_tab.h"
#include "ui/desktop/pages/settings/printer_tab.h"
#include "ui/desktop/pages/settings/safety_tab.h"
#include "ui/desktop/pages/settings/plugin_tab.h"
#include "ui/models/ffi.h"
#include "ui/desktop/pages/settings/network_tab.h"
#include "ui/models/state_model.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kLogTarget = "ui::settings";
constexpr int kColumnWidth = 200;
constexpr int kEntryHeight = 42;

// One entry of the tab column and the page it shows. A tab without a factory yet shows an empty
// page of its name.
struct TabEntry {
    // tabEntry uses the key's numeric value as the index into kTabs, so the rows must stand in the
    // order of the enum. A row out of place would give another tab's name, icon and page. The same
    // order is the one shown in the column.
    SettingsTabKey key;
    // Used for object names and for finding a tab by name, so it is not translated and must differ
    // from row to row: the lookup takes the first match.
    const char* name;
    const char* label;  // translation key
    widgets::Icon icon;
    widgets::Icon selectedIcon;
    settings::TabFactory make;
};

// clang-format off
const std::array<TabEntry, 8> kTabs = {{
    {SettingsTabKey::general, "general", "General",  widgets::Icon::settings, widgets::Icon::settings, settings::makeGeneralTab},
    {SettingsTabKey::safety,  "safety",  "Security", widgets::Icon::lock,     widgets::Icon::lock,     settings::makeSafetyTab},
    {SettingsTabKey::network, "network", "Network",  widgets::Icon::transfer, widgets::Icon::transfer, settings::makeNetworkTab},
    {SettingsTabKey::display, "display", "Display",  widgets::Icon::desktopOutlined, widgets::Icon::desktop, settings::makeDisplayTab},
    {SettingsTabKey::plugin,  "plugin",  "Plugin",   widgets::Icon::add,      widgets::Icon::add,      settings::makePluginTab},
    {SettingsTabKey::account, "account", "Account",  widgets::Icon::account,  widgets::Icon::account,  settings::makeAccountTab},
    {SettingsTabKey::printer, "printer", "Printer",  widgets::Icon::file,     widgets::Icon::file,     settings::makePrinterTab},
    {SettingsTabKey::about,   "about",   "About",    widgets::Icon::info,     widgets::Icon::info,     settings::makeAboutTab},
}};
// clang-format on

const TabEntry& tabEntry(SettingsTabKey key) { return kTabs[static_cast<std::size_t>(key)]; }

// An entry of the tab column: a 4-wide bar, the icon (20) and the label (15), in the accent
// colour while selected.
class TabEntryButton : public QAbstractButton {
  public:
    // Keeps a reference to the entry, which must therefore come from the static table and not from
    // a temporary.
    TabEntryButton(common::ShellContext& context, const TabEntry& entry, QWidget* parent)
        : QAbstractButton(parent), m_context(context), m_entry(entry) {
        setObjectName(QStringLiteral("settingsTab:") + QLatin1String(entry.name));
        setText(context.translate(QLatin1String(entry.label)));
        setFixedSize(kColumnWidth, kEntryHeight);
        // Checked while selected; the page decides, so a click changes nothing by itself.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }
    void setSelected(bool selected) {
        // The checked flag is the only record of the selection in the button; paintEvent takes the
        // bar, the colour and the icon from it.
        setChecked(selected);
        update();
    }

  protected:
    // Colours are read from the theme at each paint, so a repaint is enough after a theme change.
    // In the 200 by 42 entry the icon stands at x 20 and y (42 - 20) / 2 = 11, and the text starts
    // at 50 and is 200 - 54 = 146 wide, which leaves 4 pixels free at the right.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const theme::ThemeData& t = m_context.themeData();
        const QColor accent = theme::toColor(t.secondary);
        const QColor text = theme::toColor(t.textColor);
        const bool selected = isChecked();
        if (selected) {
            painter.fillRect(QRect(0, 0, 4, height()), accent);
        }
        const QColor color = selected ? accent : text;
        // The pixmap is made for the screen's pixel ratio, as it would look blurred on a scaled
        // display otherwise.
        const QPixmap icon =
            widgets::iconPixmap(selected ? m_entry.selectedIcon : m_entry.icon, 20, color, devicePixelRatioF());
        painter.drawPixmap(QPoint(20, (height() - 20) / 2), icon);
        QFont font = painter.font();
        font.setPixelSize(15);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRect(50, 0, width() - 54, height()), Qt::AlignVCenter | Qt::AlignLeft, this->text());
    }

  private:
    common::ShellContext& m_context;
    const TabEntry& m_entry;
};

// Returned without a parent; the page stack takes ownership when it is added.
QWidget* placeholderPage(SettingsTabKey key) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settingsPage:") + settingsTabKeyName(key));
    return page;
}

}  // namespace

QString settingsTabKeyName(SettingsTabKey key) { return QLatin1String(tabEntry(key).name); }

QString settingsTabKeyText(SettingsTabKey key) { return QStringLiteral("SettingsTabKey.") + settingsTabKeyName(key); }

// The comparison is exact, including case. An unknown or empty name gives no key, and the caller
// picks the fallback, as factory does with the general tab.
std::optional<SettingsTabKey> settingsTabKeyFromName(QStringView name) {
    for (const TabEntry& entry : kTabs) {
        if (name == QLatin1String(entry.name)) {
            return entry.key;
        }
    }
    return std::nullopt;
}

SettingsBuildFacts SettingsBuildFacts::read(common::ShellCore& core) {
    const auto hidden = [&core](const char* key) {
        // Only an exact "Y" hides a tab. An unset option or any other text leaves it visible.
        return core.mainGetBuildinOption(QLatin1String(key)) == QLatin1String("Y");
    };
    return SettingsBuildFacts{
        .outgoingOnly = core.isOutgoingOnly(),
        .incomingOnly = core.isIncomingOnly(),
        .disableSettings = core.isDisableSettings(),
        .disableAccount = core.isDisableAccount(),
        .hideSecuritySettings = hidden("hide-security-settings"),
        .hideNetworkSettings = hidden("hide-network-settings"),
        .pluginFeature = core.pluginFeatureIsEnabled(),
    };
}

// The result follows the order of kTabs and always holds at least general and about, so index 0 is
// valid for the page. With incomingOnly set and the other facts false, it is general, safety,
// network, account and about: display and plugin drop out.
std::vector<SettingsTabKey> settingsTabKeys(const SettingsBuildFacts& facts) {
    const auto listed = [&facts](SettingsTabKey key) {
        // There is no default case, so a compiler that checks switches can point out a new key
        // without a rule. The return after the switch covers values outside the enum.
        switch (key) {
            case SettingsTabKey::general:
            case SettingsTabKey::about:
                return true;
            case SettingsTabKey::safety:
                return !facts.outgoingOnly && !facts.disableSettings && !facts.hideSecuritySettings;
            case SettingsTabKey::network:
                return !facts.disableSettings && !facts.hideNetworkSettings;
            case SettingsTabKey::display:
                return !facts.incomingOnly;
            case SettingsTabKey::plugin:
                return !facts.incomingOnly && facts.pluginFeature;
            case SettingsTabKey::account:
                return !facts.disableAccount;
            case SettingsTabKey::printer:
                return false;
        }
        return false;
    };
    std::vector<SettingsTabKey> keys;
    for (const TabEntry& entry : kTabs) {
        if (listed(entry.key)) {
            keys.push_back(entry.key);
        }
    }
    return keys;
}

// Only the actions are owned here. The instance, shell, state and dialogs are kept by reference
// and must live longer than the context and the tabs built with it.
SettingsContext::SettingsContext(UiInstance& instance, common::ShellContext& shell, state_model::StateGlobal& state,
                                 widgets::OverlayDialogManager& dialogs, Actions actions)
    : m_instance(instance), m_shell(shell), m_state(state), m_dialogs(dialogs), m_actions(std::move(actions)) {}

namespace {

// The callbacks hold the instance and its shell window by reference, so they must not be called
// once the instance has gone.
SettingsContext::Actions shellActions(UiInstance& instance) {
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    return SettingsContext::Actions{
        .changeDarkMode = [&shell](theme::ThemeMode mode) { return shell.changeDarkMode(mode); },
        .reloadAllWindows = [&instance] { common::reloadAllWindows(instance); },
        .showMainWindow =
            [&instance] {
                host_api::WindowService& windows = instance.host().windows();
                windows.show(0);
                windows.focus(0);
            },
        .audioInput = [&instance](SettingsContext::AudioInputBuilder build) -> QWidget* {
            // Looked up at each call, not when the actions are made, as the global object may not
            // exist yet. The result is then nullptr, which the tab has to expect.
            const std::shared_ptr<model::FFI> global = model::findGlobalFFI(instance);
            if (!global) {
                return nullptr;
            }
            model::audio_input::Context context{
                global->bridge(), [&instance](const QString& text) { return common::translate(instance, text); }};
            return new widgets::AudioInput(std::move(context), model::audio_input::Choice{}, std::move(build));
        },
    };
}

}  // namespace

SettingsContext::SettingsContext(UiInstance& instance)
    : SettingsContext(instance, common::ShellWindow::of(instance).context(),
                      common::ShellWindow::of(instance).stateGlobal(), common::ShellWindow::of(instance).dialogs(),
                      shellActions(instance)) {}

SettingsContext& SettingsContext::of(UiInstance& instance) { return instance.component<SettingsContext>(); }

// The facts are read once, at the first call, and the list is kept. The page and switch2page
// therefore count positions in the same list; an option changed later does not add or remove a tab
// in this context.
const std::vector<SettingsTabKey>& SettingsContext::tabKeys() {
    if (!m_tabKeys) {
        m_tabKeys = settingsTabKeys(SettingsBuildFacts::read(core()));
    }
    return *m_tabKeys;
}

const QString DesktopSettingPage::kControllerTag = QStringLiteral("settingPageController");
const QString DesktopSettingPage::kTabKeyTag = QStringLiteral("settingPageTabKey");

DesktopSettingPage::DesktopSettingPage(SettingsContext& context, SettingsTabKey initialPage, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_instanceAlive(context.instance().lifetime()),
      m_timers(context.shell().timers),
      m_keys(context.tabKeys()) {
    setObjectName(QStringLiteral("desktopSettingPage"));
    const auto found = std::find(m_keys.begin(), m_keys.end(), initialPage);
    // A tab that is not listed falls back to the first one. Asking for network while it is hidden
    // gives start 0, which is general, and not an empty page.
    const int start = found == m_keys.end() ? 0 : static_cast<int>(std::distance(m_keys.begin(), found));
    m_selected = std::make_shared<utils::Observable<SettingsTabKey>>(m_keys.at(start));
    m_controller = std::make_shared<SettingsPageController>(start);
    // The fixed tags let switch2page, which has no pointer to the page, find the selection and the
    // controller. The destructor takes them out again.
    utils::InstanceRegistry& registry = context.instance().component<utils::InstanceRegistry>();
    registry.put(kTabKeyTag, m_selected);
    registry.put(kControllerTag, m_controller);

    // Holds the column, the divider and the pages together, because refreshDimmed cuts off input
    // for this one widget.
    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("settingsRow"));
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildColumn());
    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("settingsDivider"));
    divider->setFixedWidth(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    row->addWidget(divider);
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("settingsPages"));
    m_pages->setAttribute(Qt::WA_StyledBackground, true);
    for (SettingsTabKey key : m_keys) {
        const TabEntry& entry = tabEntry(key);
        QWidget* page = entry.make ? entry.make(context) : placeholderPage(key);
        // A factory may return nothing. A placeholder still has to fill the place, since a skipped
        // page would shift the later ones and each of their tabs would open its neighbour.
        if (page == nullptr) {
            page = placeholderPage(key);
        }
        m_pages->addWidget(page);
    }
    row->addWidget(m_pages, 1);
    // The dimming layer is a direct child of the page and in no layout, so refreshDimmed and
    // resizeEvent set its size by hand.
    m_dim = new QWidget(this);
    m_dim->setObjectName(QStringLiteral("settingsDim"));
    m_dim->setAttribute(Qt::WA_StyledBackground, true);
    // The layer only darkens. Stopping the mouse and the keys is the work of preventMouseKey on
    // the row below it.
    m_dim->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_dim->hide();

    // The remote block and the dimming each switch input off a widget of their own.
    auto* blockBox = new QWidget;
    auto* blockLayout = new QVBoxLayout(blockBox);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->addWidget(m_row);
    auto* block = new widgets::RemoteBlock(context.shell(), m_block, blockBox, false,
                                           [&core = context.core()] { return common::canBeBlocked(core); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(block);
    // One style sheet for every view of the page, made again when the theme changes.
    const auto restyle = [this](theme::Brightness) {
        setStyleSheet(settingsStyleSheet(m_context.shell().themeData()));
    };
    // Run once by hand for the theme in force now; the binding below it serves later changes.
    restyle(context.shell().brightness.value());
    context.shell().brightness.bind(this, restyle);

    // The chain behind a tab change: the position selects the page and sets the key, and the key
    // refreshes the entries. Code that holds only the controller can thus move the whole page.
    m_controller->positionObservable().bind(this, [this](int position) { showPosition(position); });
    m_selected->bind(this, [this](SettingsTabKey) { refreshEntries(); });
    m_canBeBlocked.bind(this, [this](bool) { refreshDimmed(); });
    context.state().videoConnCount.bind(this, [this](int) { refreshDimmed(); });
    // Back in the foreground, a remote pointer move may block the page as entering it does.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The application object outlives the instance, so this can fire when the core and the
        // shell are already gone; the check must come before m_context is used.
        if (state != Qt::ApplicationActive || m_instanceAlive.expired()) {
            return;
        }
        common::ShellCore& core = m_context.core();
        common::BlockPredicate use = [&core] { return common::canBeBlocked(core); };
        utils::spawn(common::shouldBeBlocked(core, m_context.shell().alive, m_block, std::move(use), m_timers),
                     "settings block check");
    });
    // Puts the stack and the column in step with the start position, without relying on the
    // bindings to report their first value.
    showPosition(start);
    refreshEntries();

    // Each tick reads the options again; one that completes after the page closed changes nothing.
    m_pollTimer = common::periodicImmediate(context.shell().timers, kPollMs,
                                            [self = QPointer<DesktopSettingPage>(this), &core = context.core(),
                                             alive = context.shell().alive] { return poll(self, core, alive); });
}

// Takes back what the constructor handed to objects that live longer than the page: the timer's
// tick and the two registry entries.
DesktopSettingPage::~DesktopSettingPage() {
    // The window's views may outlive its instance, and with it this page's context, registry and
    // timers.
    if (m_instanceAlive.expired()) {
        return;
    }
    m_timers.cancel(m_pollTimer);
    utils::InstanceRegistry& registry = m_context.instance().component<utils::InstanceRegistry>();
    // A newer page may have registered itself meanwhile: remove only this page's own objects.
    if (registry.isRegistered(kControllerTag) &&
        registry.findShared<SettingsPageController>(kControllerTag) == m_controller) {
        registry.remove(kControllerTag);
    }
    if (registry.isRegistered(kTabKeyTag) &&
        registry.findShared<utils::Observable<SettingsTabKey>>(kTabKeyTag) == m_selected) {
        registry.remove(kTabKeyTag);
    }
}

QCoro::Task<> DesktopSettingPage::poll(QPointer<DesktopSettingPage> self, common::ShellCore& core,
                                       std::weak_ptr<const int> alive) {
    // A tick can arrive after the page or the shell has closed. This check comes before core is
    // used, because the reference may no longer be valid then.
    if (!self || alive.expired()) {
        co_return;
    }
    try {
        QCoro::Task<bool> asked = common::canBeBlocked(core);
        const bool can = co_await asked;
        // Both may also have ended during the wait, so the first check does not cover this access.
        if (self && !alive.expired()) {
            self->m_canBeBlocked.set(can);
        }
    } catch (const std::exception& error) {
        // The last known value stays in force after an error, and the next tick asks again.
        VORN_DEBUG(kLogTarget, "reading whether the settings may be blocked failed: {}", error.what());
    }
}

// Needs m_keys and m_selected to be set already. It appends one button for each key in the order
// of m_keys, and refreshEntries and entry() rely on that match.
QWidget* DesktopSettingPage::buildColumn() {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("settingsColumn"));
    column->setFixedWidth(kColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QLabel(m_context.translate(QStringLiteral("Settings")));
    header->setObjectName(QStringLiteral("settingsHeader"));
    header->setFixedHeight(62);
    header->setContentsMargins(20, 10, 0, 0);
    header->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(header);
    for (SettingsTabKey key : m_keys) {
        auto* entry = new TabEntryButton(m_context.shell(), tabEntry(key), column);
        connect(entry, &QAbstractButton::clicked, this, [this, key] {
            // The refresh after it is needed although select sets the key: the buttons are
            // checkable, so Qt unchecks the current tab when it is clicked again, and a key that
            // has not changed is no ground to count on a notification.
            select(key);
            refreshEntries();
        });
        layout->addWidget(entry);
        m_entries.push_back(entry);
    }
    layout->addStretch(1);
    return column;
}

// Goes through the controller, so that the page and the selection move together. With general,
// safety and network listed, network jumps to position 2. A key that is not listed changes neither
// of them, and the current key causes no jump.
void DesktopSettingPage::select(SettingsTabKey key) {
    if (key != m_selected->value()) {
        const auto found = std::find(m_keys.begin(), m_keys.end(), key);
        if (found == m_keys.end()) {
            return;
        }
        m_controller->jumpTo(static_cast<int>(std::distance(m_keys.begin(), found)));
    }
    m_selected->set(key);
}

void DesktopSettingPage::showPosition(int position) {
    // The controller is reachable through the registry and may be given any number. A position
    // outside the list is ignored and the present page stays.
    if (position < 0 || position >= static_cast<int>(m_keys.size())) {
        return;
    }
    m_pages->setCurrentIndex(position);
    m_selected->set(m_keys[static_cast<std::size_t>(position)]);
}

void DesktopSettingPage::refreshEntries() {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // The cast holds because buildColumn puts only TabEntryButton objects into m_entries. Each
        // entry is set anew, which also clears the previous selection.
        static_cast<TabEntryButton*>(m_entries[i])->setSelected(m_keys[i] == m_selected->value());
    }
}

void DesktopSettingPage::refreshDimmed() {
    // Both conditions are needed: the settings may be blocked and at least one video connection is
    // open. With the count at 0 the page stays usable whatever the poll found. This runs on a
    // change of either value, so the dimming ends when the last connection closes.
    m_dimmed = m_canBeBlocked.value() && m_context.state().videoConnCount.value() > 0;
    widgets::preventMouseKey(m_row, m_dimmed);
    // Set here as well as in resizeEvent, so the layer has the page's present size before it is
    // shown.
    m_dim->setGeometry(rect());
    m_dim->setVisible(m_dimmed);
    // The layer was created before the page's content was added, so without this it would lie
    // underneath and darken nothing.
    m_dim->raise();
}

void DesktopSettingPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_dim->setGeometry(rect());
}

// Gives nullptr for a tab that the build hides, so callers must check the result. The index in the
// key list is the index in the stack.
QWidget* DesktopSettingPage::page(SettingsTabKey key) const {
    const auto found = std::find(m_keys.begin(), m_keys.end(), key);
    return found == m_keys.end() ? nullptr : m_pages->widget(static_cast<int>(std::distance(m_keys.begin(), found)));
}

QWidget* DesktopSettingPage::currentPage() const { return m_pages->currentWidget(); }

// Like page(), this gives nullptr for a tab that is not listed.
QAbstractButton* DesktopSettingPage::entry(SettingsTabKey key) const {
    const auto found = std::find(m_keys.begin(), m_keys.end(), key);
    return found == m_keys.end() ? nullptr : m_entries[static_cast<std::size_t>(std::distance(m_keys.begin(), found))];
}

// The returned function holds the instance by reference and must not be kept longer than it. A
// name that matches no tab opens general. The new page has no parent, so whoever calls the
// function has to take it over.
DesktopTabPage::SettingsFactory DesktopSettingPage::factory(UiInstance& instance) {
    return [&instance](const QString& initialPage) -> QObject* {
        const SettingsTabKey key = settingsTabKeyFromName(initialPage).value_or(SettingsTabKey::general);
        return new DesktopSettingPage(SettingsContext::of(instance), key);
    };
}

void DesktopSettingPage::switch2page(SettingsContext& context, SettingsTabKey key) {
    try {
        // The tab is looked up before anything is opened, so asking for a hidden tab has no effect
        // at all.
        const std::vector<SettingsTabKey>& keys = context.tabKeys();
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            return;
        }
        const DesktopTabPage::SettingsFactory make = factory(context.instance());
        // Must come before the registry is asked: a page made by the factory registers itself in
        // its constructor, already on the wanted tab. The step below it moves a page that was
        // registered earlier.
        DesktopTabPage::onAddSetting(context.shell(), make, settingsTabKeyName(key));
        utils::InstanceRegistry& registry = context.instance().component<utils::InstanceRegistry>();
        // One check serves for both tags, as the constructor puts the two objects in together.
        if (registry.isRegistered(kControllerTag)) {
            // Setting the key alone would only mark the entry in the column. The jump after it
            // changes the page that is shown.
            registry.find<utils::Observable<SettingsTabKey>>(kTabKeyTag).set(key);
            registry.find<SettingsPageController>(kControllerTag)
                .jumpTo(static_cast<int>(std::distance(keys.begin(), found)));
        }
    } catch (const std::exception& error) {
        // A failure is logged and goes no further, so the caller does not learn that the tab was
        // not opened.
        VORN_DEBUG(kLogTarget, "switch2page failed: {}", error.what());
    }
}

}  // namespace quillmar::desktop
