/*
 * Builds the general settings as a scrolling column of cards and runs the changes made there.
 * GeneralTab::rebuild reads the build's facts, filters the row table through generalRows and makes
 * the cards anew; cards that need an answer from the core start as empty boxes that a coroutine
 * fills later. Changes run as static coroutines that hold the tab weakly and check the window's
 * alive token after waiting, then ask for a rebuild if the rows may differ. The service flag and
 * the button's enabled state live outside the cards, so they survive a rebuild.
 */
#include "ui/desktop/pages/settings/general_tab.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <optional>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/directory_picker.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/theme/theme_mode.h"
#include "ui/common/widgets/combo_box.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/overlay.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop::settings {

namespace {

constexpr const char* kLogTarget = "ui::settings";
// One number serves both the core's wallpaper test and the button that counts it down, so the two
// stay in step.
constexpr int kTestSeconds = 5;
// How long the service button stays disabled after the switch call has returned or failed.
constexpr int kServiceButtonPauseMs = 1000;

// The conditions under which a row is offered; isShown evaluates them against the facts of the
// build.
enum class Shown { always, notOutgoingOnly, notIncomingOnly, notIncomingOnlyNorCustom, linuxHeadless };

// Pairs a row with its condition, so a new option needs only a new line in the table below. The
// order of the table is the order of the rows within each card.
struct RowRule {
    GeneralRow row;
    Shown shown;
};

using common::OptionScope;
using Kind = GeneralRowKind;

// clang-format off
const RowRule kRows[] = {
    {{"Recording", "Automatically record incoming sessions", "allow-auto-record-incoming", OptionScope::global, Kind::option}, Shown::notOutgoingOnly},
    {{"Recording", "Automatically record outgoing sessions", "allow-auto-record-outgoing", OptionScope::local, Kind::option}, Shown::notIncomingOnly},
    {{"Other", "Confirm before closing multiple tabs", "enable-confirm-closing-tabs", OptionScope::local, Kind::option}, Shown::notIncomingOnly},
    {{"Other", "Adaptive bitrate", "enable-abr", OptionScope::global, Kind::option}, Shown::always},
    {{"Other", "Remove wallpaper during incoming sessions", "allow-remove-wallpaper", OptionScope::global, Kind::wallpaper}, Shown::notOutgoingOnly},
    {{"Other", "Open connection in new tab", "enable-open-new-connections-in-tabs", OptionScope::local, Kind::option}, Shown::notIncomingOnly},
    {{"Other", "Use texture rendering", "use-texture-render", OptionScope::local, Kind::textureRender}, Shown::notIncomingOnly},
    {{"Other", "Check for software update on startup", "enable-check-update", OptionScope::local, Kind::option}, Shown::notIncomingOnlyNorCustom},
    {{"Other", "Allow linux headless", "allow-linux-headless", OptionScope::global, Kind::option}, Shown::linuxHeadless},
};
// clang-format on

bool isShown(Shown shown, const GeneralFacts& facts) {
    // There is no default branch, which lets a compiler point out a condition added to the enum
    // but not handled here. The return after the switch covers a value outside the enum by hiding
    // the row.
    switch (shown) {
        case Shown::always:
            return true;
        case Shown::notOutgoingOnly:
            return !facts.outgoingOnly;
        case Shown::notIncomingOnly:
            return !facts.incomingOnly;
        case Shown::notIncomingOnlyNorCustom:
            return !facts.incomingOnly && !facts.customClient;
        case Shown::linuxHeadless:
            return facts.linuxHeadless;
    }
    return false;
}

// The raised button of the wallpaper test: "Test", then the seconds left ("5 s" down to "0 s")
// while it counts, inactive for the 6 seconds of the count. Its timer goes with it.
class CountDownButton : public QPushButton {
  public:
    CountDownButton(common::ShellContext& context, const QString& label, int seconds, std::function<void()> action)
        : m_context(context), m_label(label), m_seconds(seconds), m_action(std::move(action)), m_timer(context.timers) {
        setObjectName(QStringLiteral("countDownButton:") + label);
        setProperty("kind", QStringLiteral("filled"));
        setAutoDefault(false);
        connect(this, &QPushButton::clicked, this, [this] { press(); });
        refresh();
    }

  private:
    void press() {
        if (m_counting) {
            return;
        }
        // The action runs before the count starts, so if it throws, the button is not left
        // counting and disabled.
        m_action();
        m_counting = true;
        m_left = m_seconds;
        m_timer.startPeriodic(1000, [this] { tick(); });
        refresh();
    }
    void tick() {
        // With 5 seconds the press shows "5 s", the ticks one to five show 4 down to 0, and the
        // sixth tick ends the count and brings the label back. Zero therefore stays visible for a
        // full second.
        if (m_left > 0) {
            --m_left;
        } else {
            m_counting = false;
            m_timer.stop();
        }
        refresh();
    }
    // Text and enabled state are both derived from the counting flag, so every change of that flag
    // or of the seconds left must be followed by a call here.
    void refresh() {
        setText(m_counting ? QString::number(m_left) + QStringLiteral(" s") : m_context.translate(m_label));
        setEnabled(!m_counting);
    }

    common::ShellContext& m_context;
    QString m_label;
    int m_seconds;
    std::function<void()> m_action;
    utils::ScopedTimer m_timer;
    bool m_counting = false;
    int m_left = 0;
};

// A label that opens a link when tapped.
class LinkLabel : public QLabel {
  public:
    LinkLabel(const QString& text, std::function<void()> onTap) : QLabel(text), m_onTap(std::move(onTap)) {
        // An empty function makes this an ordinary label: the usual cursor stays and a click does
        // nothing.
        if (m_onTap) {
            setCursor(Qt::PointingHandCursor);
        }
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base class handles the event first, so the label's own mouse behaviour is kept; only
        // the left button then triggers the link.
        QLabel::mouseReleaseEvent(event);
        if (m_onTap && event->button() == Qt::LeftButton) {
            m_onTap();
        }
    }

  private:
    std::function<void()> m_onTap;
};

// The service-stopped flag: the home page's, when it registered one, else the tab's own read of
// "stop-service".
std::shared_ptr<utils::Observable<bool>> serviceStoppedFlag(SettingsContext& context) {
    utils::InstanceRegistry& registry = context.instance().component<utils::InstanceRegistry>();
    const QString tag = QStringLiteral("stop-service");
    // A registered entry may still fail to be returned as this type. The exception is logged and
    // the tab falls back to a flag of its own, so the result is never null.
    if (registry.isRegistered(tag)) {
        try {
            return registry.findShared<utils::Observable<bool>>(tag);
        } catch (const std::exception& error) {
            VORN_DEBUG(kLogTarget, "the service flag: {}", error.what());
        }
    }
    // This private flag is a snapshot that nobody else updates; switchService reads the option
    // again after a switch to keep it current.
    return std::make_shared<utils::Observable<bool>>(common::mainGetBoolOptionSync(context.core(), tag));
}

// The languages of the core's list: codes in list order (a code given twice keeps its first
// place and its last name), after the default entry.
struct Languages {
    QStringList keys;
    QStringList values;
};

Languages parseLanguages(const QString& json, const QString& defaultKey, const QString& defaultName) {
    Languages languages{{defaultKey}, {defaultName}};
    // Text that is not a JSON array gives an empty list, which leaves the default entry as the
    // only language.
    const QJsonArray list = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const QJsonValue& entry : list) {
        const QJsonArray pair = entry.toArray();
        if (pair.size() < 2 || !pair[0].isString()) {
            continue;
        }
        const QString code = pair[0].toString();
        const QString name = pair[1].toString();
        // The search starts at 1 to pass over the default entry, so a listed code equal to the
        // default key gets an entry of its own and does not rename the default. For en "English",
        // de "Deutsch", en "English (US)", the keys become default, en, de and the second name is
        // "English (US)".
        const qsizetype at = languages.keys.indexOf(code, 1);
        if (at > 0) {
            languages.values[at] = name;
        } else {
            languages.keys << code;
            languages.values << name;
        }
    }
    return languages;
}

// The tab: a scrolling column of cards, rebuilt as a whole after a change that alters its rows.
class GeneralTab : public QScrollArea {
  public:
    explicit GeneralTab(SettingsContext& context) : m_context(context), m_serviceStopped(serviceStoppedFlag(context)) {
        setObjectName(QStringLiteral("settingsPage:general"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        // The page's background shows through.
        // The page's background shows through (settingsStyleSheet).
        setProperty("settingsPage", true);
        // Both bindings lead to the same refresh, which does nothing while no service button
        // exists, so a notification before the first rebuild is harmless.
        m_serviceStopped->bind(this, [this](bool) { refreshService(); });
        m_serviceButtonEnabled.bind(this, [this](bool) { refreshService(); });
        rebuild();
    }

    void rebuild() {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("generalContent"));
        content->setProperty("settingsPageContent", true);
        m_column = new QVBoxLayout(content);
        m_column->setContentsMargins(15, 15, 15, 15);
        m_column->setSpacing(15);
        // The old button dies with the old content further down, and an outgoing-only build
        // creates no new one. Clearing the pointer first keeps refreshService from touching a
        // deleted widget.
        m_serviceButton = nullptr;
        // The facts are read again at every rebuild, so the cards and rows follow what the core
        // says now.
        const GeneralFacts facts = GeneralFacts::read(m_context.core());
        if (!facts.outgoingOnly) {
            m_column->addWidget(serviceCard());
        }
        m_column->addWidget(themeCard());
        m_column->addWidget(languageCard());
        if (QWidget* codec = hwcodecCard()) {
            m_column->addWidget(codec);
        }
        // The audio action is optional, and it may also return no widget; in either case the
        // column goes without this card.
        if (!facts.outgoingOnly && m_context.actions().audioInput) {
            if (QWidget* audio = audioCard()) {
                m_column->addWidget(audio);
            }
        }
        const std::vector<GeneralRow> rows = generalRows(facts);
        m_column->addWidget(recordingCard(rows));
        m_column->addWidget(waylandCard());
        m_column->addWidget(otherCard(rows));
        m_column->addStretch(1);
        setWidget(content);  // deletes the previous content
        // The service button was created with a fixed "Stop" label and is brought in line with the
        // flag here.
        refreshService();
    }

  private:
    common::ShellContext& shell() const { return m_context.shell(); }
    common::ShellCore& core() const { return m_context.core(); }

    QWidget* serviceCard() {
        // The label is only a starting value. The inner button is remembered because
        // refreshService rewrites its text, name and enabled state directly.
        auto* button = new Button(shell(), QStringLiteral("Stop"), [this] { toggleService(); });
        m_serviceButton = button->button();
        return new Card(shell(), QStringLiteral("Service"), {button});
    }

    void refreshService() {
        if (m_serviceButton == nullptr) {
            return;
        }
        const QString label = m_serviceStopped->value() ? QStringLiteral("Start") : QStringLiteral("Stop");
        m_serviceButton->setText(shell().translate(label));
        // The object name follows the label, so a lookup by name finds settingsButton:Start only
        // while the service is stopped.
        m_serviceButton->setObjectName(QStringLiteral("settingsButton:") + label);
        m_serviceButton->setEnabled(m_serviceButtonEnabled.value());
    }

    void toggleService() {
        if (!m_serviceButtonEnabled.value()) {
            return;
        }
        // Disabling before the coroutine starts makes a second press return at the check above;
        // setting the value also greys the button through its binding.
        m_serviceButtonEnabled.set(false);
        utils::spawn(switchService(QPointer<GeneralTab>(this), m_context, m_serviceStopped), "service switch");
    }

    // Static, with the tab held weakly, because the tab can be deleted during either wait. The
    // flag is shared, so it outlives the tab for as long as this coroutine needs it.
    static QCoro::Task<> switchService(QPointer<GeneralTab> self, SettingsContext& context,
                                       std::shared_ptr<utils::Observable<bool>> stopped) {
        const std::weak_ptr<const int> alive = context.shell().alive;
        common::ShellCore& core = context.core();
        utils::Timers& timers = context.shell().timers;
        try {
            const auto show = context.actions().showMainWindow;
            QCoro::Task<> switched = common::startService(core, stopped->value(), show);
            co_await switched;
        } catch (const std::exception& error) {
            // A failed switch is only logged. The pause and the re-enabling still follow, so the
            // user can try again.
            VORN_DEBUG(kLogTarget, "switching the service failed: {}", error.what());
        }
        co_await utils::delay(kServiceButtonPauseMs, timers);
        if (!self || alive.expired()) {
            co_return;
        }
        // With a registered flag the tab leaves the value alone and waits for its owner to change
        // it.
        if (!context.instance().component<utils::InstanceRegistry>().isRegistered(QStringLiteral("stop-service"))) {
            // Without the home page's poll the tab reads the flag again itself.
            stopped->set(common::mainGetBoolOptionSync(core, QStringLiteral("stop-service")));
        }
        // Comes last, after the flag was refreshed, so the button turns active with the label that
        // matches the service state.
        self->m_serviceButtonEnabled.set(true);
    }

    QWidget* themeCard() {
        const bool fixed = common::isOptionFixed(core(), QStringLiteral("theme"));
        // Stored preference and radios are compared by their short text form, so the radio whose
        // mode converts to the same text is the checked one.
        const QString current = theme::toShortString(theme::getThemeModePreference(core()));
        auto* card = new Card(shell(), QStringLiteral("Theme"));
        const std::pair<theme::ThemeMode, const char*> modes[] = {{theme::ThemeMode::light, "Light"},
                                                                  {theme::ThemeMode::dark, "Dark"},
                                                                  {theme::ThemeMode::system, "Follow System"}};
        for (const auto& [mode, label] : modes) {
            std::function<void(const QString&)> choose;
            // With a fixed theme the callback stays empty and the radios are shown without a way
            // to change them.
            if (!fixed) {
                choose = [this, mode = mode](const QString&) {
                    utils::spawn(changeTheme(QPointer<GeneralTab>(this), m_context, mode), "theme change");
                };
            }
            card->addRow(new Radio(shell(), theme::toShortString(mode), current, QLatin1String(label), choose));
        }
        return card;
    }

    static QCoro::Task<> changeTheme(QPointer<GeneralTab> self, SettingsContext& context, theme::ThemeMode mode) {
        const std::weak_ptr<const int> alive = context.shell().alive;
        try {
            QCoro::Task<> changed = context.actions().changeDarkMode(mode);
            co_await changed;
        } catch (const std::exception& error) {
            VORN_DEBUG(kLogTarget, "changing the theme failed: {}", error.what());
        }
        // The rebuild also follows a failed change, so the radios return to the preference the
        // core really holds instead of the one that was clicked.
        if (self && !alive.expired()) {
            self->rebuildLater();
        }
    }

    // The empty box reserves the card's place in the column, because the language list arrives
    // later and would otherwise be appended at the end.
    QWidget* languageCard() {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("languageCard"));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        utils::spawn(fillLanguages(QPointer<QWidget>(box), m_context), "language list");
        return box;
    }

    static QCoro::Task<> fillLanguages(QPointer<QWidget> box, SettingsContext& context) {
        const std::weak_ptr<const int> alive = context.shell().alive;
        QString json;
        try {
            QCoro::Task<QString> asked = context.core().mainGetLangs();
            json = co_await asked;
        } catch (const std::exception& error) {
            VORN_DEBUG(kLogTarget, "the language list: {}", error.what());
            co_return;
        }
        // A rebuild during the wait deletes the box and starts a fill for its replacement, so this
        // older run must simply stop.
        if (!box || alive.expired()) {
            co_return;
        }
        common::ShellCore& core = context.core();
        const QString defaultKey = common::defaultOptionLang(core.isCustomClient());
        const Languages languages = parseLanguages(json, defaultKey, context.translate(QStringLiteral("Default")));
        QString initial = core.mainGetLocalOption(QStringLiteral("lang"));
        // A stored code that is not in the list selects the default entry. This only affects the
        // display; the stored option stays as it is.
        if (!languages.keys.contains(initial)) {
            initial = defaultKey;
        }
        const bool fixed = common::isOptionFixed(core, QStringLiteral("lang"));
        // The keys and names are parallel lists, so entry i of one belongs to entry i of the
        // other.
        auto* combo = new widgets::ComboBox(
            context.shell(), languages.keys, languages.values, initial,
            [&context](const QString& key) { utils::spawn(changeLanguage(context, key), "language change"); }, !fixed);
        combo->setObjectName(QStringLiteral("languageComboBox"));
        box->layout()->addWidget(new Card(context.shell(), QStringLiteral("Language"), {combo}));
    }

    // The key is taken by value because the coroutine can outlast the callback that passed it.
    static QCoro::Task<> changeLanguage(SettingsContext& context, QString key) {
        const std::weak_ptr<const int> alive = context.shell().alive;
        try {
            QCoro::Task<> stored = common::writeOption(context.core(), OptionScope::local, QStringLiteral("lang"), key);
            // The option must be stored before the windows are told to reload, so that a window
            // reading "lang" while it reloads gets the new code. If storing throws, neither the
            // reload nor the core's language change takes place.
            co_await stored;
            if (alive.expired()) {
                co_return;
            }
            context.actions().reloadAllWindows();
            QCoro::Task<> changed = context.core().mainChangeLanguage(key);
            co_await changed;
        } catch (const std::exception& error) {
            VORN_DEBUG(kLogTarget, "changing the language failed: {}", error.what());
        }
    }

    QWidget* hwcodecCard() {
        // Either kind of hardware support is enough for the card; the null result makes rebuild
        // leave it out.
        if (!core().mainHasHwcodec() && !core().mainHasVram()) {
            return nullptr;
        }
        common::ShellCore& core = this->core();
        // The update callback captures the core rather than the tab, and the check runs only when
        // the option is switched on, not when it is switched off.
        auto* box = new OptionCheckBox(shell(), QStringLiteral("Enable hardware codec"),
                                       QStringLiteral("enable-hwcodec"), {.update = [&core](bool on) {
                                           if (on) {
                                               utils::spawn(checkHwcodec(core), "hardware codec check");
                                           }
                                       }});
        return new Card(shell(), QStringLiteral("Hardware Codec"), {box});
    }

    static QCoro::Task<> checkHwcodec(common::ShellCore& core) {
        try {
            QCoro::Task<> checked = core.mainCheckHwcodec();
            co_await checked;
        } catch (const std::exception& error) {
            VORN_DEBUG(kLogTarget, "the hardware codec check failed: {}", error.what());
        }
    }

    QWidget* audioCard() {
        // The audio action supplies the device list, the current device and the setter, and this
        // function only decides how they look. Device names serve both as keys and as shown texts.
        return m_context.actions().audioInput([this](const QStringList& devices, const QString& current,
                                                     std::function<void(const QString&)> setDevice) -> QWidget* {
            auto* combo = new widgets::ComboBox(
                shell(), devices, devices, current,
                [this, setDevice = std::move(setDevice)](const QString& device) {
                    setDevice(device);
                    // The rebuild deletes this very combo box, so it has to wait until the
                    // callback has returned.
                    rebuildLater();
                },
                true);
            combo->setObjectName(QStringLiteral("audioInputComboBox"));
            return new Card(shell(), QStringLiteral("Audio Input Device"), {combo});
        });
    }

    QWidget* recordingCard(const std::vector<GeneralRow>& rows) {
        auto* card = new Card(shell(), QStringLiteral("Recording"));
        addRows(card, rows, "Recording");
        const QString directory = core().mainVideoSaveDirectory(false);
        // An empty path is ruled out first. A path that names a file or is missing is still shown,
        // but neither underlined nor clickable.
        const bool exists = !directory.isEmpty() && QFileInfo(directory).isDir();
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("recordingDirectoryRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(15, 0, 0, 0);
        layout->addWidget(new QLabel(shell().translate(QStringLiteral("Directory")) + QStringLiteral(":")));
        std::function<void()> open;
        if (exists) {
            open = [this, directory] {
                // The launcher may be unset in a window; the click then has no effect.
                if (shell().launchUrl) {
                    shell().launchUrl(QUrl::fromLocalFile(directory));
                }
            };
        }
        auto* path = new LinkLabel(directory, open);
        path->setObjectName(QStringLiteral("recordingDirectory"));
        path->setWordWrap(true);
        path->setTextFormat(Qt::PlainText);
        if (exists) {
            QFont font = path->font();
            font.setUnderline(true);
            path->setFont(font);
        }
        layout->addWidget(path, 1);
        auto* change = new QPushButton(shell().translate(QStringLiteral("Change")));
        change->setObjectName(QStringLiteral("settingsButton:Change"));
        change->setProperty("kind", QStringLiteral("filled"));
        change->setAutoDefault(false);
        change->setEnabled(!common::isOptionFixed(core(), QStringLiteral("video-save-directory")));
        // The picker starts in the current directory only if it exists, otherwise it gets an empty
        // start path. The value is fixed when the card is built, which holds because a successful
        // change rebuilds the card.
        connect(change, &QPushButton::clicked, this, [this, start = exists ? directory : QString()] {
            utils::spawn(changeDirectory(QPointer<GeneralTab>(this), m_context, start), "recording directory");
        });
        layout->addWidget(change);
        card->addRow(row);
        return card;
    }

    static QCoro::Task<> changeDirectory(QPointer<GeneralTab> self, SettingsContext& context, QString start) {
        const std::weak_ptr<const int> alive = context.shell().alive;
        try {
            // Sharing ownership of the picker keeps it alive while its dialog is open, even if the
            // window's context goes meanwhile.
            const std::shared_ptr<common::DirectoryPicker> picker = context.shell().directoryPicker;
            if (!picker) {
                VORN_WARN(kLogTarget, "no directory picker in this window");
                co_return;
            }
            QCoro::Task<std::optional<QString>> asked = picker->pickDirectory(self.data(), QString(), start);
            const std::optional<QString> picked = co_await asked;
            // A cancelled dialog stores nothing. Only the window is checked here, not the tab: a
            // directory picked after the tab was replaced is still stored, and just the rebuild at
            // the end is skipped.
            if (!picked || alive.expired()) {
                co_return;
            }
            QCoro::Task<> stored = common::writeOption(context.core(), OptionScope::local,
                                                       QStringLiteral("video-save-directory"), *picked);
            co_await stored;
        } catch (const std::exception& error) {
            VORN_DEBUG(kLogTarget, "changing the recording directory failed: {}", error.what());
            co_return;
        }
        if (self && !alive.expired()) {
            self->rebuildLater();
        }
    }

    QWidget* waylandCard() {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("waylandCard"));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        // Hidden, taking no space, until there is a selection to clear.
        box->hide();
        // The box is passed separately from the tab, because a rebuild replaces the box while the
        // tab lives on.
        utils::spawn(fillWayland(QPointer<QWidget>(box), QPointer<GeneralTab>(this), m_context),
                     "screen-cast selection");
        return box;
    }

    static QCoro::Task<> fillWayland(QPointer<QWidget> box, QPointer<GeneralTab> self, SettingsContext& context) {
        const std::weak_ptr<const int> alive = context.shell().alive;
        QString token;
        try {
            QCoro::Task<QString> asked = context.core().mainHandleWaylandScreencastRestoreToken(
                QStringLiteral("wayland-restore-token"), QStringLiteral("get"));
            token = co_await asked;
        } catch (const std::exception& error) {
            VORN_DEBUG(kLogTarget, "the screen-cast selection: {}", error.what());
            co_return;
        }
        // An empty token means that no selection is stored, so the card stays hidden. The token is
        // used only for this test.
        if (!box || !self || alive.expired() || token.isEmpty()) {
            co_return;
        }
        QColor background = theme::toColor(context.shell().themeData().error);
        // The theme's error colour at three quarters opacity marks the button as one that removes
        // something.
        background.setAlphaF(0.75);
        auto* button =
            new Button(context.shell(), QStringLiteral("Clear Wayland screen selection"),
                       [self, &context] {
                           if (self) {
                               self->confirmClearWayland();
                           }
                       },
                       {.background = background, .tip = QStringLiteral("clear_Wayland_screen_selection_tip")});
        box->layout()->addWidget(new Card(context.shell(), QStringLiteral("Wayland"), {button}));
        box->show();
    }

    void confirmClearWayland() {
        widgets::OverlayDialogManager& dialogs = m_context.dialogs();
        auto* text = new QLabel(shell().translate(QStringLiteral("confirm_clear_Wayland_screen_selection_tip")));
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        // The dialog belongs to the window's dialog manager and can outlast the tab, so its button
        // holds the tab weakly.
        QPointer<GeneralTab> self(this);
        SettingsContext& context = m_context;
        std::vector<QWidget*> buttons = {
            widgets::dialogButton(
                shell(), QStringLiteral("Cancel"), [&dialogs] { dialogs.dismissAll(); }, std::nullopt, true),
            widgets::dialogButton(shell(), QStringLiteral("OK"),
                                  [self, &context] { utils::spawn(clearWayland(self, context), "clear screen-cast"); }),
        };
        widgets::msgBoxCommon(dialogs, QStringLiteral("Confirmation"), text, std::move(buttons));
    }

    static QCoro::Task<> clearWayland(QPointer<GeneralTab> self, SettingsContext& context) {
        const std::weak_ptr<const int> alive = context.shell().alive;
        QString answer;
        try {
            QCoro::Task<QString> asked = context.core().mainHandleWaylandScreencastRestoreToken(
                QStringLiteral("wayland-restore-token"), QStringLiteral("clear"));
            answer = co_await asked;
        } catch (const std::exception& error) {
            // The exception text becomes the answer, so a thrown failure and one reported by the
            // core reach the same error box.
            answer = QString::fromUtf8(error.what());
        }
        if (alive.expired()) {
            co_return;
        }
        // The confirmation must go before the error box is opened, because dismissing everything
        // afterwards would close the error box too.
        context.dialogs().dismissAll();
        // An empty answer means success, and the rebuild then asks for the token again, which
        // hides the card if none is left.
        if (!answer.isEmpty()) {
            widgets::msgBox(QUuid(), QStringLiteral("custom-nocancel"), QStringLiteral("Error"), answer, QString(),
                            context.dialogs());
        } else if (self) {
            self->rebuildLater();
        }
    }

    QWidget* otherCard(const std::vector<GeneralRow>& rows) {
        auto* card = new Card(shell(), QStringLiteral("Other"));
        addRows(card, rows, "Other");
        return card;
    }

    void addRows(Card* card, const std::vector<GeneralRow>& rows, const char* cardName) {
        for (const GeneralRow& row : rows) {
            // The names are compared by content, not by address, so the caller's text need not be
            // the same literal as the one in the table. Rows of other cards are skipped and the
            // order is kept.
            if (QLatin1String(row.card) != QLatin1String(cardName)) {
                continue;
            }
            switch (row.kind) {
                case GeneralRowKind::option:
                    // The scope decides where the box reads and writes: global rows use the server
                    // options, local rows do not.
                    card->addRow(new OptionCheckBox(shell(), QLatin1String(row.label), QLatin1String(row.key),
                                                    {.isServer = row.scope == OptionScope::global}));
                    break;
                case GeneralRowKind::wallpaper:
                    card->addRow(wallpaperRow(row));
                    break;
                case GeneralRowKind::textureRender:
                    card->addRow(textureRow(row));
                    break;
            }
        }
    }

    QWidget* wallpaperRow(const GeneralRow& row) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("wallpaperRow"));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        // The row is handed over as a copy, since the list it comes from is local to rebuild and
        // is gone before the core answers.
        utils::spawn(fillWallpaper(QPointer<QWidget>(box), QPointer<GeneralTab>(this), m_context, row), "wallpaper");
        return box;
    }

    static QCoro::Task<> fillWallpaper(QPointer<QWidget> box, QPointer<GeneralTab> self, SettingsContext& context,
                                       GeneralRow row) {
        const std::weak_ptr<const int> alive = context.shell().alive;
        bool supported = false;
        try {
            QCoro::Task<bool> asked = context.core().mainSupportRemoveWallpaper();
            supported = co_await asked;
        } catch (const std::exception& error) {
            VORN_DEBUG(kLogTarget, "the wallpaper support: {}", error.what());
            co_return;
        }
        // Without support the box stays empty, so the card shows no trace of the option.
        if (!supported || !box || !self || alive.expired()) {
            co_return;
        }
        common::ShellCore& core = context.core();
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new OptionCheckBox(context.shell(), QLatin1String(row.label), QLatin1String(row.key),
                                             {.update =
                                                  [self](bool) {
                                                      // Toggling rebuilds the tab because the Test button
                                                      // below exists only while the option is on.
                                                      if (self) {
                                                          self->rebuildLater();
                                                      }
                                                  }}),
                          1);
        if (common::mainGetBoolOptionSync(core, QLatin1String(row.key))) {
            // The action captures only the core, so a running test does not depend on the button
            // or the tab.
            layout->addWidget(new CountDownButton(context.shell(), QStringLiteral("Test"), kTestSeconds,
                                                  [&core] { utils::spawn(testWallpaper(core), "wallpaper test"); }));
        }
        box->layout()->addWidget(line);
    }

    static QCoro::Task<> testWallpaper(common::ShellCore& core) {
        try {
            QCoro::Task<> tested = core.mainTestWallpaper(kTestSeconds);
            co_await tested;
        } catch (const std::exception& error) {
            VORN_DEBUG(kLogTarget, "the wallpaper test failed: {}", error.what());
        }
    }

    QWidget* textureRow(const GeneralRow& row) {
        common::ShellCore& core = this->core();
        auto* box = new OptionCheckBox(shell(), QLatin1String(row.label), QLatin1String(row.key),
                                       {.optGetter = [&core] { return core.mainGetUseTextureRender(); },
                                        .optSetter = [&core](QString key, bool on) -> QCoro::Task<> {
                                            // Explicit in every build: the core's default is not the box's.
                                            QString value = on ? QStringLiteral("Y") : QStringLiteral("N");
                                            QCoro::Task<> stored = common::writeOption(
                                                core, OptionScope::local, std::move(key), std::move(value));
                                            co_await stored;
                                        }});
        box->setToolTip(shell().translate(QStringLiteral("texture_render_tip")).toHtmlEscaped());
        return box;
    }

    // A rebuild asked from inside a control that the rebuild deletes waits for the next turn.
    void rebuildLater() {
        // The call is queued on the tab itself, so Qt drops it if the tab is destroyed first. Each
        // request queues its own rebuild; they are not merged.
        QPointer<GeneralTab> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) {
                    self->rebuild();
                }
            },
            Qt::QueuedConnection);
    }

    SettingsContext& m_context;
    // Possibly shared with the registry's owner, so a change made elsewhere reaches this tab
    // through its binding.
    std::shared_ptr<utils::Observable<bool>> m_serviceStopped;
    // Kept in the tab rather than in the button, so a rebuild during the pause produces a new
    // button that is still disabled.
    utils::Observable<bool> m_serviceButtonEnabled{true};
    QVBoxLayout* m_column = nullptr;
    // Belongs to the current content and is valid only until the next rebuild; null when the build
    // has no service card.
    QPushButton* m_serviceButton = nullptr;
};

}  // namespace

GeneralFacts GeneralFacts::read(common::ShellCore& core) {
    return GeneralFacts{
        .outgoingOnly = core.isOutgoingOnly(),
        .incomingOnly = core.isIncomingOnly(),
        .customClient = core.isCustomClient(),
        .linuxHeadless = core.mainShowOption(QStringLiteral("allow-linux-headless")),
    };
}

std::vector<GeneralRow> generalRows(const GeneralFacts& facts) {
    std::vector<GeneralRow> rows;
    // In an incoming-only standard build without the headless option, three rows remain: incoming
    // recording, adaptive bitrate and wallpaper removal. An outgoing-only one keeps six, losing
    // incoming recording, wallpaper removal and headless.
    for (const RowRule& rule : kRows) {
        if (isShown(rule.shown, facts)) {
            rows.push_back(rule.row);
        }
    }
    return rows;
}

QWidget* makeGeneralTab(SettingsContext& context) { return new GeneralTab(context); }

}  // namespace quillmar::desktop::settings
