/*
 * Builds the toolbar button for keyboard and input settings and keeps it present only while the
 * peer grants the keyboard. At an opening, keyboardMenuChildren assembles the entries; the
 * keyboard modes arrive later through readModes, the rest are added at once. A choice starts a
 * coroutine that writes the setting to the session and then refreshes the models that depend on
 * it. The coroutines that call the bridge take a weak session, drop their strong reference before
 * waiting and lock again afterwards, because the session can close in between. View-only mode
 * leaves most settings visible but without an action.
 */
#include "ui/desktop/widgets/toolbar_menus/keyboard_menu.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/session_option_dialogs.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/common/widgets/toolbar_support.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/widgets/kb_layout_type_chooser.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/input_model.h"
#include "ui/models/session_shell.h"
#include "ui/models/state_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::remote_toolbar {

namespace {

using Radio = toolbar::TRadioMenu<QString>;

// Pairs the mode name exchanged with the session with the text that is translated for the menu.
// The two must stay apart: the first is compared and stored, the second is only shown.
struct InputModeMenu {
    const char* key;
    const char* menu;
};
// The order of this table is the order in the menu, because readModes walks it when it builds the
// entries.
constexpr InputModeMenu kInputModes[] = {
    {"legacy", "Legacy mode"},
    {"map", "Map mode"},
    {"translate", "Translate mode"},
};

common::ShellCore& coreOf(model::FFI& ffi) { return common::ShellWindow::of(ffi.instance()).core(); }
state_model::StateGlobal& stateOf(model::FFI& ffi) { return common::ShellWindow::of(ffi.instance()).stateGlobal(); }

// Runs `action` with the session unless the session is view-only; none then (disabled).
template <class F>
std::function<void(std::optional<QString>)> unlessViewOnly(model::FFI& ffi, F action) {
    // View-only is tested when the entry is built, and the empty function returned is what
    // disables it. A menu that is already open therefore keeps the state it was built with.
    if (ffi.ffiModel->viewOnly) return {};
    return [weak = ffi.weak_from_this(), action](std::optional<QString> value) {
        auto session = model::Alive(weak).lock();
        // The action runs only for a live session and an actual value, so actions may use both
        // without checks of their own.
        if (session && value) action(*session, *value);
    };
}

// Stores the mode, then lets the input model pick it up. The update must come second, as it would
// otherwise run against the previous mode.
QCoro::Task<> chooseMode(std::weak_ptr<model::FFI> weak, QString mode) {
    auto ffi = weak.lock();
    if (!ffi) co_return;
    auto set = ffi->bridge().sessionSetKeyboardMode(ffi->sessionId, mode);
    ffi.reset();
    co_await set;
    ffi = model::Alive(weak).lock();
    if (ffi) co_await ffi->inputModel->updateKeyboardMode();
}

// Switches the input source and then brings the keyboard mode in line with it, since the source
// restricts which modes are offered. The mode check comes before the input model's update, so that
// the update sees whatever mode the check has settled on.
QCoro::Task<> chooseSource(std::weak_ptr<model::FFI> weak, QString source) {
    auto ffi = weak.lock();
    if (!ffi) co_return;
    common::ShellCore& core = coreOf(*ffi);
    state_model::StateGlobal& state = stateOf(*ffi);
    // The id is copied because the session object may be destroyed once the strong reference is
    // released below.
    const QUuid sessionId = ffi->sessionId;
    ffi.reset();
    co_await state.setInputSource(core, sessionId, source);
    ffi = model::Alive(weak).lock();
    if (!ffi) co_return;
    co_await ffi->ffiModel->checkDesktopKeyboardMode();
    // The check above is another suspension point, so the session is looked up once more before
    // its input model is used.
    ffi = model::Alive(weak).lock();
    if (ffi) co_await ffi->inputModel->updateKeyboardMode();
}

// Produces one radio record per mode that the peer, the input source and the display system all
// allow. A session that ends during the read gives an empty list, and a failed read shows "legacy"
// as selected.
QCoro::Task<std::vector<Radio>> readModes(std::weak_ptr<model::FFI> weak) {
    auto ffi = weak.lock();
    if (!ffi) co_return {};
    auto read = ffi->bridge().sessionGetKeyboardMode(ffi->sessionId);
    ffi.reset();
    const QString current = (co_await read).value_or(QStringLiteral("legacy"));
    ffi = model::Alive(weak).lock();
    if (!ffi) co_return {};
    bridge::QuillmarImpl& bridge = ffi->bridge();
    // This captures the strong pointer by reference, which holds because the coroutine does not
    // suspend again before it returns.
    const auto supported = [&](const QString& mode) {
        return bridge.sessionIsKeyboardModeSupported(ffi->sessionId, mode);
    };
    std::vector<QString> candidates;
    for (const InputModeMenu& mode : kInputModes) candidates.push_back(QString::fromLatin1(mode.key));
    // The second input source reduces the choice to a single mode, map before legacy. If the peer
    // supports all three modes, only "Map mode" is left. If it supports neither of these two, the
    // full list stays and the support test in the loop below decides.
    if (stateOf(*ffi).getInputSource(coreOf(*ffi)) == QLatin1String("Input source 2")) {
        if (supported(QStringLiteral("map"))) {
            candidates = {QStringLiteral("map")};
        } else if (supported(QStringLiteral("legacy"))) {
            candidates = {QStringLiteral("legacy")};
        }
    }
    // Only a JSON true counts as Wayland, so a peer that does not send this key is treated as not
    // using it.
    const bool wayland = ffi->ffiModel->pi->platformAdditions.value(QStringLiteral("is_wayland")) == QJsonValue(true);
    model::SessionShell& shell = ffi->shell();
    std::vector<Radio> v;
    for (const InputModeMenu& mode : kInputModes) {
        const QString key = QString::fromLatin1(mode.key);
        if (std::find(candidates.begin(), candidates.end(), key) == candidates.end()) continue;
        // Wayland peers keep map mode alone. The filters add up: with the second input source and
        // a Wayland peer that supports legacy but not map, the candidate is legacy, this line
        // drops it, and the list ends up empty.
        if (!supported(key) || (wayland && key != QLatin1String("map"))) continue;
        QString text = shell.translate(QString::fromLatin1(mode.menu));
        // The suffix is added after translation, so the lookup still uses the plain text.
        if (key == QLatin1String("translate")) text += QStringLiteral(" beta");
        v.push_back(Radio{.child = text,
                          .value = key,
                          .selectedValue = current,
                          .onChanged = unlessViewOnly(*ffi, [](model::FFI& f, const QString& chosen) {
                              // A menu callback cannot wait, so the coroutine is spawned, and it
                              // takes a weak pointer because it may outlast the session.
                              utils::spawn(chooseMode(f.weak_from_this(), chosen), "keyboard mode");
                          })});
    }
    co_return v;
}

// Turns the core's JSON list of value and label pairs into radios. For [["a","A"],["b","B"]] the
// result is a divider and two radios, with "a" and "b" as values and the translated "A" and "B" as
// texts. An empty answer means no entries and is not logged, unlike text that does not parse or is
// not a list.
Entries inputSources(model::FFI& ffi) {
    const QString answer = ffi.bridge().mainSupportedInputSource();
    if (answer.isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        VORN_DEBUG("ui::toolbar", "Failed to decode {}, {}", answer.toStdString(),
                   (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a list"))
                       .toStdString());
        return {};
    }
    const QJsonArray list = document.array();
    // A choice needs at least two sources, so a single one shows neither an entry nor a divider.
    if (list.size() < 2) return {};
    const QString current = stateOf(ffi).getInputSource(coreOf(ffi));
    Entries out{Divider()};
    for (const QJsonValue& item : list) {
        const QJsonArray pair = item.toArray();
        // An item that is not an array converts to an empty one, so this test skips it along with
        // pairs of the wrong length, and both indexes below are in range.
        if (pair.size() != 2) continue;
        out.push_back(entryOf(ffi, Radio{.child = ffi.shell().translate(pair[1].toString()),
                                         .value = pair[0].toString(),
                                         .selectedValue = current,
                                         .onChanged = unlessViewOnly(ffi, [](model::FFI& f, const QString& source) {
                                             utils::spawn(chooseSource(f.weak_from_this(), source), "input source");
                                         })}));
    }
    return out;
}

// Flips the option and then reads it back, so the model follows what the session actually holds.
// The call is a toggle and does not take the wanted state.
QCoro::Task<> switchViewOnly(std::weak_ptr<model::FFI> weak, bool chosen) {
    auto ffi = weak.lock();
    if (!ffi) co_return;
    auto toggle = ffi->bridge().sessionToggleOption(ffi->sessionId, QStringLiteral("view-only"));
    ffi.reset();
    co_await toggle;
    ffi = model::Alive(weak).lock();
    if (!ffi) co_return;
    auto read = ffi->bridge().sessionGetToggleOption(ffi->sessionId, QStringLiteral("view-only"));
    ffi.reset();
    const std::optional<bool> value = co_await read;
    ffi = model::Alive(weak).lock();
    // The wanted state serves only as a fallback when the read gives no value.
    if (ffi) ffi->ffiModel->setViewOnly(ffi->id, value.value_or(chosen));
}

Entry viewMode(model::FFI& ffi) {
    model::FfiModel& m = *ffi.ffiModel;
    // The entry is always listed, but it can be changed only with the keyboard permission and a
    // peer of version 1.2.0 or later.
    const bool enabled = m.keyboard() && ffi.shell().versionCmp(m.pi->version, QStringLiteral("1.2.0")) >= 0;
    std::function<void(std::optional<bool>)> onChanged;
    if (enabled) {
        onChanged = [weak = ffi.weak_from_this()](std::optional<bool> value) {
            if (value) utils::spawn(switchViewOnly(weak, *value), "view mode");
        };
    }
    // Unlike the other settings, this one is not disabled by view-only mode; otherwise the mode
    // could not be switched off from here.
    return CkbMenuButton(ffi, ffi.shell().translate(QStringLiteral("View Mode")), m.viewOnly, onChanged);
}

// Adds the system buttons with a divider in front, for Android peers from version 1.2.7 on. Other
// peers get an empty list, so the divider is left out too.
Entries androidButtons(model::FFI& ffi) {
    const model::PeerInfo& pi = *ffi.ffiModel->pi;
    if (pi.platform != QLatin1String("Android") || ffi.shell().versionCmp(pi.version, QStringLiteral("1.2.7")) < 0)
        return {};
    using Press = QCoro::Task<> (model::InputModel::*)();
    // Each label is tied to a member function of the input model, so another button needs just one
    // more row here. The pointer is called on the model of whichever session is alive at the
    // press.
    const std::pair<const char*, Press> buttons[] = {
        {"Back", &model::InputModel::onMobileBack},
        {"Home", &model::InputModel::onMobileHome},
        {"Apps", &model::InputModel::onMobileApps},
        {"Volume up", &model::InputModel::onMobileVolumeUp},
        {"Volume down", &model::InputModel::onMobileVolumeDown},
        {"Power", &model::InputModel::onMobilePower},
    };
    Entries out{Divider()};
    for (const auto& [label, press] : buttons) {
        out.push_back(
            MenuButton(ffi, ffi.shell().translate(QString::fromLatin1(label)), [weak = ffi.weak_from_this(), press] {
                if (auto session = model::Alive(weak).lock())
                    utils::spawn(((*session->inputModel).*press)(), "mobile button");
            }));
    }
    return out;
}

// Passed to the trackpad dialog as its callback, so that the input model takes over the speed the
// dialog has saved.
QCoro::Task<> reloadTrackpadSpeed(std::weak_ptr<model::FFI> weak) {
    if (auto ffi = model::Alive(weak).lock()) co_await ffi->inputModel->updateTrackpadSpeed();
}

Entries keyboardMenuChildren(model::FFI& ffi) {
    model::FfiModel& m = *ffi.ffiModel;
    // Read once, so the entries built in this pass agree on whether they carry an action.
    const bool viewOnly = m.viewOnly;
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    Entries out;
    out.push_back(sectionEntry<Radio>(ffi, toolbar::detail::sectionOf<Radio>({}, readModes(weak), "keyboard modes"),
                                      [weak](const std::vector<Radio>& records) {
                                          auto session = weak.lock();
                                          return session ? entriesOf(*session, records) : Entries{};
                                      }));
    // An empty answer means that the layout type does not matter for this peer's platform, and
    // both the divider and the entry are left out.
    const QString localPlatform = kb_layout_type_chooser::getLocalPlatformForKBLayoutType(m.pi->platform);
    if (!localPlatform.isEmpty()) {
        out.push_back(Divider());
        const QString type = ffi.instance().component<kb_layout_type_chooser::KBLayoutType>().value.value();
        // The function stays empty in view-only mode: the current type can still be read in the
        // menu, but there is no chooser to open.
        std::function<void()> open;
        if (!viewOnly) {
            open = [weak, localPlatform] {
                if (auto session = model::Alive(weak).lock())
                    kb_layout_type_chooser::showKBLayoutTypeChooser(*session, localPlatform,
                                                                    common::sessionDialogs(*session));
            };
        }
        out.push_back(MenuButton(
            ffi, ffi.shell().translate(QStringLiteral("Local keyboard type")) + QStringLiteral(": ") + type, open));
    }
    // The helper brings its own leading divider, or returns nothing at all, so no check is needed
    // here.
    for (Entry& entry : inputSources(ffi)) out.push_back(std::move(entry));
    out.push_back(Divider());
    out.push_back(viewMode(ffi));
    out.push_back(Divider());
    for (Entry& entry : entriesOf(ffi, toolbar::toolbarKeyboardToggles(ffi))) out.push_back(std::move(entry));
    // Without the keyboard permission the entry is absent, while view-only mode keeps it and
    // merely removes its action.
    if (m.keyboard()) {
        std::function<void()> speed;
        if (!viewOnly) {
            speed = [weak] {
                auto session = model::Alive(weak).lock();
                if (!session) return;
                utils::spawn(dialog::trackpadSpeedDialog(
                                 session->sessionId, session->inputModel->trackpadSpeed,
                                 [weak] { return reloadTrackpadSpeed(weak); }, common::sessionDialogs(*session)),
                             "trackpad speed");
            };
        }
        out.push_back(MenuButton(ffi, ffi.shell().translate(QStringLiteral("Trackpad speed")), speed));
    }
    for (Entry& entry : androidButtons(ffi)) out.push_back(std::move(entry));
    return out;
}

}  // namespace

// Returns a holder that stays in the toolbar while the button inside comes and goes with the
// permission. The caller can place it once and needs no notice of later changes.
QWidget* makeKeyboardMenu(const std::shared_ptr<model::FFI>& ffi) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("toolbarKeyboardHolder"));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    std::weak_ptr<model::FFI> weak = ffi;
    // The slot is shared so that copies of the closure act on the same button. The QPointer turns
    // null by itself if Qt destroys the button, for instance together with the holder.
    auto button = std::make_shared<QPointer<QWidget>>();
    auto rebuild = [weak, layout, button] {
        auto session = weak.lock();
        if (!session) return;
        const bool shown = session->ffiModel->keyboard();
        // The model notifies about many things besides the permission. Returning when the state
        // already matches keeps the button, and a menu opened from it, from being torn down by
        // unrelated changes.
        if (shown == static_cast<bool>(*button)) return;
        // Deletion is deferred because the notification can arrive while the button is still
        // handling an event. The slot is cleared at once, so a permission granted again before the
        // deletion gets a new button.
        if (*button) {
            (*button)->deleteLater();
            *button = nullptr;
            return;
        }
        auto* menu = new IconSubmenuButton(
            session,
            [weak]() -> Entries {
                auto s = weak.lock();
                return s ? keyboardMenuChildren(*s) : Entries{};
            },
            QStringLiteral("Keyboard Settings"),
            IconSubmenuButtonOptions{.svg = QStringLiteral("assets/keyboard.svg")});
        menu->setObjectName(QStringLiteral("toolbarKeyboardMenu"));
        layout->addWidget(menu);
        *button = menu;
    };
    ffi->ffiModel->bind(holder, rebuild);
    // The first call sets the initial state. Calling it more often does no harm, since an
    // unchanged permission returns early.
    rebuild();
    return holder;
}

}  // namespace quillmar::remote_toolbar
