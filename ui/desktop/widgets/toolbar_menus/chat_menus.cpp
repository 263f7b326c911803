/*
 * Builds three items of the remote toolbar: the chat submenu, the voice-call item and the record
 * button. Their closures hold the session weakly and lock it when they run, so a widget that
 * outlives its session does nothing or shows nothing. The two items that come and go share
 * changingItem, which keeps a fixed holder in the toolbar and swaps its content when the chat,
 * permission or recording models report a change. The voice-call submenu reads the audio devices
 * in a coroutine, and what is picked there is written back with the same input choice.
 */
#include "ui/desktop/widgets/toolbar_menus/chat_menus.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPointer>

#include <optional>
#include <vector>

#include "ui/common/widgets/toolbar_support.h"
#include "ui/desktop/widgets/remote_toolbar.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/audio_input_model.h"
#include "ui/models/chat_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/quality_monitor_model.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"

namespace quillmar::remote_toolbar {

namespace {

using Radio = toolbar::TRadioMenu<QString>;

// The width in pixels to which a device name is shortened in the menu.
constexpr int kDeviceNameWidth = 250;
// Used for both reading and setting the device, so the list shows the same setting that a choice
// changes.
constexpr model::audio_input::Choice kVoiceCallInput{.isCm = false, .forVoiceCall = true};

// The translate function does not keep the session alive; once the session is gone it gives the
// text back untranslated.
model::audio_input::Context audioContext(model::FFI& ffi) {
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    return {.core = ffi.bridge(), .translate = [weak](const QString& text) {
                auto session = weak.lock();
                return session ? session->shell().translate(text) : text;
            }};
}

// The holder of an item that comes and goes: `build` answers the item for now, or none.
QWidget* changingItem(const QString& objectName, std::function<QWidget*()> build,
                      std::function<void(QWidget* holder, std::function<void()> rebuild)> follow) {
    // The holder stays where the toolbar put it while the item inside is replaced, so the
    // toolbar's own layout need not change.
    auto* holder = new QWidget;
    holder->setObjectName(objectName);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Shared because rebuild is copied into the bindings and the copies must agree on which item
    // is current. The QPointer turns null if the item is deleted from elsewhere.
    auto current = std::make_shared<QPointer<QWidget>>();
    auto rebuild = [holder, layout, current, build = std::move(build)] {
        // Later: the old item may be the button whose press led here.
        if (*current) (*current)->deleteLater();
        *current = nullptr;
        // With no item the holder is hidden below, so it takes no room in the toolbar.
        if (QWidget* item = build()) {
            layout->addWidget(item);
            *current = item;
        }
        // Never shown before it has a parent: a widget without one would open as a window.
        if (!*current)
            holder->hide();
        else if (holder->isHidden() && holder->parentWidget())
            holder->show();
    };
    // The bindings get their copy of rebuild first; the direct call after it makes the first item.
    follow(holder, rebuild);
    rebuild();
    return holder;
}

// One call serves two cases: cancelling a request the peer has not answered and ending a call that
// runs.
void closeVoiceCall(model::FFI& ffi) {
    toolbar::detail::runThen(
        ffi, [](model::FFI& f) { return f.bridge().sessionCloseVoiceCall(f.sessionId); }, {}, "voice call close");
}

void textChatOnPressed(model::FFI& ffi, const QPointer<QWidget>& chatButton) {
    std::optional<QPointF> position;
    // The position is a point 12 px below the button's top-left corner in its window's
    // coordinates, so a button at (300, 4) gives (300, 16). It stays empty when the button is gone
    // or hidden.
    if (chatButton && chatButton->isVisible())
        position = QPointF(chatButton->mapTo(chatButton->window(), QPoint(0, kChatWindowDrop)));
    model::ChatModel& chat = *ffi.chatModel;
    // The conversation is selected before the toggle, so that an overlay that opens shows this
    // peer's messages.
    chat.changeCurrentKey({.peerId = ffi.id, .connId = model::ChatModel::clientModeID()});
    chat.toggleChatOverlay(position);
}

// The weak pointer is taken by value so that it lives in the coroutine's frame across the wait.
QCoro::Task<std::vector<Radio>> readVoiceCallDevices(std::weak_ptr<model::FFI> weak) {
    auto ffi = weak.lock();
    if (!ffi) co_return {};
    const model::audio_input::Context context = audioContext(*ffi);
    // Lets go of the session before the wait, so a slow device read does not keep a closed session
    // alive.
    ffi.reset();
    const model::audio_input::DevicesInfo info = co_await model::audio_input::getDevicesInfo(context, kVoiceCallInput);
    // The session may have ended during the read; the devices are then dropped.
    if (!weak.lock()) co_return {};
    const QFontMetrics metrics(QApplication::font());
    std::vector<Radio> out;
    // The label may be cut short, but value keeps the full name, and that is what goes to
    // setDevice. The records share the same selectedValue, which marks the device in use.
    for (const QString& name : info.devices)
        out.push_back(Radio{.child = metrics.elidedText(name, Qt::ElideRight, kDeviceNameWidth),
                            .value = name,
                            .selectedValue = info.current,
                            .onChanged = [weak](std::optional<QString> chosen) {
                                auto session = weak.lock();
                                // Nothing is set when the session has ended or the menu reports no
                                // choice.
                                if (!session || !chosen) return;
                                utils::spawn(
                                    model::audio_input::setDevice(audioContext(*session), *chosen, kVoiceCallInput),
                                    "voice call input device");
                            }});
    co_return out;
}

Entries voiceCallEntries(model::FFI& ffi) {
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    Entries out;
    // The section is given an empty list and the running device read, so the menu can be built
    // before the devices are known.
    out.push_back(sectionEntry<Radio>(
        ffi, toolbar::detail::sectionOf<Radio>({}, readVoiceCallDevices(weak), "voice call devices"),
        [weak](const std::vector<Radio>& records) {
            // Runs when there are records to show, which can be after the session has ended; the
            // section is then empty.
            auto session = weak.lock();
            return session ? entriesOf(*session, records) : Entries{};
        }));
    out.push_back(Divider());
    out.push_back(MenuButton(ffi, ffi.shell().translate(QStringLiteral("End call")), [weak] {
        if (auto session = weak.lock()) closeVoiceCall(*session);
    }));
    return out;
}

}  // namespace

QWidget* makeChatMenu(const std::shared_ptr<model::FFI>& ffi) {
    std::weak_ptr<model::FFI> weak = ffi;
    // The entries need the button, which does not exist until after their closure is made, so they
    // share this slot and it is filled below. The QPointer inside turns null when the button is
    // deleted.
    auto chatButton = std::make_shared<QPointer<QWidget>>();
    auto* button = new IconSubmenuButton(
        ffi,
        [weak, chatButton]() -> Entries {
            auto session = weak.lock();
            // A session that has ended gives an empty menu.
            if (!session) return {};
            model::SessionShell& shell = session->shell();
            return {MenuButton(*session, shell.translate(QStringLiteral("Text chat")),
                               [weak, chatButton] {
                                   if (auto s = weak.lock()) textChatOnPressed(*s, *chatButton);
                               }),
                    MenuButton(*session, shell.translate(QStringLiteral("Voice call")), [weak] {
                        if (auto s = weak.lock())
                            toolbar::detail::runThen(
                                *s, [](model::FFI& f) { return f.bridge().sessionRequestVoiceCall(f.sessionId); }, {},
                                "voice call request");
                    })};
        },
        QStringLiteral("Chat"), IconSubmenuButtonOptions{.svg = QStringLiteral("assets/chat.svg")});
    button->setObjectName(QStringLiteral("toolbarChatMenu"));
    *chatButton = button;
    return button;
}

QWidget* makeVoiceCallMenu(const std::shared_ptr<model::FFI>& ffi) {
    std::weak_ptr<model::FFI> weak = ffi;
    return changingItem(
        QStringLiteral("toolbarVoiceCall"),
        [weak]() -> QWidget* {
            auto session = weak.lock();
            if (!session) return nullptr;
            // The item depends on the call's status alone: waiting gives a plain button, connected
            // gives a submenu, and the other two give none.
            switch (session->chatModel->voiceCallStatus.value()) {
                case model::VoiceCallStatus::waitingForResponse: {
                    auto* waiting = new IconMenuButton(
                        contextOf(*session),
                        IconMenuButtonOptions{.svgPath = QStringLiteral("assets/call_wait.svg"),
                                              .tooltip = QStringLiteral("Waiting"),
                                              .color = QColor::fromRgba(ToolbarTheme::alertColor),
                                              .hoverColor = QColor::fromRgba(ToolbarTheme::alertHoverColor),
                                              .onPressed = [weak] {
                                                  // Closing a call that is still unanswered withdraws
                                                  // the request.
                                                  if (auto s = weak.lock()) closeVoiceCall(*s);
                                              }});
                    waiting->setObjectName(QStringLiteral("toolbarVoiceCallWaiting"));
                    return waiting;
                }
                case model::VoiceCallStatus::connected: {
                    auto* menu = new IconSubmenuButton(
                        session,
                        [weak]() -> Entries {
                            auto s = weak.lock();
                            return s ? voiceCallEntries(*s) : Entries{};
                        },
                        QStringLiteral("Voice call"),
                        IconSubmenuButtonOptions{.svg = QStringLiteral("assets/voice_call.svg")});
                    menu->setObjectName(QStringLiteral("toolbarVoiceCallMenu"));
                    return menu;
                }
                case model::VoiceCallStatus::notStarted:
                case model::VoiceCallStatus::incoming:
                    // A null item makes changingItem hide the holder.
                    return nullptr;
            }
            // Reached only with a value outside the listed statuses. The switch has no default, so
            // compilers can warn when a new status is left out.
            return nullptr;
        },
        [weak](QWidget* holder, std::function<void()> rebuild) {
            // Bound with the holder rather than the item, since the item is replaced at each
            // rebuild.
            if (auto session = weak.lock())
                session->chatModel->voiceCallStatus.bind(holder, [rebuild](model::VoiceCallStatus) { rebuild(); });
        });
}

QWidget* makeRecordMenu(const std::shared_ptr<model::FFI>& ffi) {
    std::weak_ptr<model::FFI> weak = ffi;
    return changingItem(
        QStringLiteral("toolbarRecord"),
        [weak]() -> QWidget* {
            auto session = weak.lock();
            if (!session) return nullptr;
            const bool recording = session->recordingModel->start;
            // A permission that is not in the map counts as granted.
            const bool permitted = session->ffiModel->permissions->value(QStringLiteral("recording"), true);
            // With a recording running and the permission withdrawn the button stays, in the alert
            // colour, so the recording can be stopped. With neither there is no button.
            if (!recording && !permitted) return nullptr;
            auto* button = new IconMenuButton(
                contextOf(*session),
                IconMenuButtonOptions{
                    .svgPath = QStringLiteral("assets/rec.svg"),
                    .tooltip = recording ? QStringLiteral("Stop session recording")
                                         : QStringLiteral("Start session recording"),
                    .color = QColor::fromRgba(recording ? ToolbarTheme::alertColor : ToolbarTheme::activeColor),
                    .hoverColor =
                        QColor::fromRgba(recording ? ToolbarTheme::alertHoverColor : ToolbarTheme::activeHoverColor),
                    .onPressed =
                        [weak] {
                            // The toggle acts on the model at the time of the press; the flag read
                            // above settles just the looks of the button.
                            if (auto s = weak.lock()) utils::spawn(s->recordingModel->toggle(), "session recording");
                        },
                });
            button->setObjectName(QStringLiteral("toolbarRecordButton"));
            return button;
        },
        [weak](QWidget* holder, std::function<void()> rebuild) {
            auto session = weak.lock();
            if (!session) return;
            // Both models are followed because the button depends on both: the permission comes
            // from one and the running recording from the other. Following one alone would leave
            // it out of date.
            session->ffiModel->bind(holder, rebuild);
            session->recordingModel->bind(holder, rebuild);
        });
}

}  // namespace quillmar::remote_toolbar
