/*
 * Builds the column of buttons on a connection's card and carries out what they do. The
 * constructor picks one of three forms from the client's state at that moment and calls the
 * matching build method, which adds its buttons below a stretch. Buttons come from buildButton or
 * buildTapDownButton, and both send their action through server_page::guarded, so an action may
 * run later than the press or not at all. The handlers then talk to the server model, the core's
 * bridge or the window's shell.
 */
#include "ui/desktop/pages/cm_control_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/pages/cm_click_guard.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/common/widgets/audio_input.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop::cm_detail {

namespace {

constexpr const char* kLogTarget = "ui::cm";
constexpr int kButtonHeight = 30;
constexpr int kButtonIconSize = 16;
constexpr int kDeviceNameWidth = 220;
constexpr QRgb kGreen = 0xFF00A33C;
constexpr QRgb kBlue = 0xFF0071FF;
constexpr QRgb kRed = 0xFFE02020;
constexpr QRgb kPurple = 0xFF7B3FD0;
constexpr QRgb kGrey = 0xFF888888;

// A button that reports where it was pressed, at the press.
class TapDownButton : public QPushButton {
  public:
    // Empty by default, in which case the button behaves like any other QPushButton.
    std::function<void(QPoint)> onTapDown;

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The base class goes first so that the button still looks pressed and still emits clicked
        // on release.
        QPushButton::mousePressEvent(event);
        // Only the left button counts, and the empty check matters because makeButton creates this
        // type for every button. The position handed on is relative to the button.
        if (event->button() == Qt::LeftButton && onTapDown) {
            onTapDown(event->position().toPoint());
        }
    }
};

// Places widgets side by side with equal stretch, so two buttons share the width evenly. The box
// has no parent until the caller adds it to a layout, which then takes it over.
QWidget* row(std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* w : widgets) {
        layout->addWidget(w, 1);
    }
    return box;
}

}  // namespace

// Authorisation is tested first, so a client that went away before it was accepted still gets the
// unAuthorized form and not the disconnected one.
CmPanelForm cmPanelForm(const model::Client& client) {
    if (!client.authorized) {
        return CmPanelForm::unAuthorized;
    }
    return client.disconnected ? CmPanelForm::disconnected : CmPanelForm::authorized;
}

// Cheap conditions come first, so the core is asked only for a remote client while the server
// model still shows elevation. A failing core counts as no, which leaves out the button and keeps
// the panel usable.
bool CmControlPanel::elevationOffered(const CmScope& scope, const model::Client& client) {
    if (client.type() != model::ClientType::remote || !scope.server().showElevation()) {
        return false;
    }
    try {
        return scope.ffi->bridge().cmCanElevate();
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "cm_can_elevate failed: {}", e.what());
        return false;
    }
}

// The client has been moved into m_client, so the body must use the member and not the parameter.
// The column has to be installed before the switch, because the build methods fetch it with
// layout() and cast it to QVBoxLayout.
CmControlPanel::CmControlPanel(const CmScope& scope, std::shared_ptr<model::Client> client, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_client(std::move(client)) {
    setObjectName(QStringLiteral("cmControlPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 10);
    column->setSpacing(8);
    switch (cmPanelForm(*m_client)) {
        case CmPanelForm::unAuthorized:
            buildUnAuthorized();
            break;
        case CmPanelForm::authorized:
            buildAuthorized();
            break;
        case CmPanelForm::disconnected:
            buildDisconnected();
            break;
    }
}

// Creates the look of a button but no action. It must go on making a TapDownButton, since
// buildTapDownButton casts the result to that type without a check.
QPushButton* CmControlPanel::makeButton(const ButtonSpec& spec) {
    // Every button can act on the press; only those given a press action do.
    auto* button = new TapDownButton;
    // The name uses the untranslated label, for example "cmButton:Accept", so it is the same in
    // every language, while the visible text is translated.
    button->setObjectName(QStringLiteral("cmButton:") + QLatin1String(spec.label));
    button->setText(m_scope.tr(QString::fromLatin1(spec.label)));
    // The button never takes the keyboard focus, so typing does not press it by accident.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(kButtonHeight);
    const QColor colour = QColor::fromRgba(spec.colour);
    // An outlined button has a transparent background, so its text takes the theme's colour; on a
    // filled one the text is white. The icon is drawn in the same colour.
    const QColor text = spec.outlined ? theme::toColor(m_scope.context.themeData().textColor) : QColor(Qt::white);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: 4px; padding: 0 8px; }")
            .arg(spec.outlined ? QStringLiteral("transparent") : colour.name(QColor::HexArgb), text.name(),
                 spec.outlined ? QStringLiteral("1px solid ") + colour.name() : QStringLiteral("none")));
    if (spec.icon != nullptr) {
        // The icon is drawn at 16 * 2 = 32 and shown at 16, which leaves enough pixels to stay
        // sharp on a screen with scale 2.
        button->setIcon(QIcon(widgets::svgPixmap(QString::fromLatin1(spec.icon), kButtonIconSize * 2, text)));
        button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    }
    if (spec.tooltip != nullptr) {
        const QString tip = plainTooltip(m_scope.tr(QString::fromLatin1(spec.tooltip)));
        // The tip is captured by value because the text is asked for later, when this function has
        // long returned.
        new DelayedTooltip(button, m_scope.context.timers, m_scope.context.themeData().tooltipDelayMs,
                           [tip] { return tip; });
    }
    return button;
}

// Acts on clicked, that is on release over the button. The panel is the connection's context
// object, so Qt drops the connection when the panel goes. The id is read now, when the button is
// built.
QPushButton* CmControlPanel::buildButton(const ButtonSpec& spec, std::function<void()> action) {
    QPushButton* button = makeButton(spec);
    const CmScope* scope = &m_scope;
    const int id = m_client->id;
    connect(button, &QPushButton::clicked, this, [scope, id, action] { server_page::guarded(*scope, id, action); });
    return button;
}

// Acts on the press and tells the action where it happened, which a menu needs in order to open at
// that place.
QPushButton* CmControlPanel::buildTapDownButton(const ButtonSpec& spec, std::function<void(QPoint)> action) {
    auto* button = static_cast<TapDownButton*>(makeButton(spec));
    const CmScope* scope = &m_scope;
    const int id = m_client->id;
    button->onTapDown = [scope, id, action, button](QPoint local) {
        // Converts to window coordinates before the guard starts, as the guard may wait and the
        // action must not need the button by then. A press at (5, 6) in a button at (10, 40) of
        // the window becomes (15, 46).
        const QPoint at = button->mapTo(button->window(), local);
        server_page::guarded(*scope, id, [action, at] { action(at); });
    };
    return button;
}

// In password mode the local user has nothing to accept, so only Cancel is offered. Otherwise
// there are Accept and Cancel in one row, with Accept and Elevate above them when elevation is
// offered.
void CmControlPanel::buildUnAuthorized() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addStretch(1);
    const bool byPassword = m_scope.server().approvalMode() == QLatin1String("password");
    const CmScope* scope = &m_scope;
    const ClientPtr client = m_client;
    if (elevationOffered(m_scope, *m_client) && !byPassword) {
        column->addWidget(buildButton({.label = "Accept and Elevate",
                                       .colour = kGreen,
                                       .icon = ":/assets/cm_shield.svg",
                                       .tooltip = "accept_and_elevate_btn_tooltip"},
                                      [scope, client] {
                                          // The client is accepted before elevation is requested,
                                          // and the window is minimised last. All three steps are
                                          // one guarded action, so they run together or not at
                                          // all.
                                          handleAccept(*scope, client);
                                          handleElevate(*scope, client);
                                          minimiseWindow(*scope);
                                      }));
    }
    // Refusing is the same request as disconnecting: the core closes the connection.
    QPushButton* cancel = buildButton({.label = "Cancel", .colour = kGrey, .outlined = true},
                                      [scope, client] { handleDisconnect(*scope, client); });
    if (byPassword) {
        column->addWidget(cancel);
        return;
    }
    QPushButton* accept = buildButton({.label = "Accept", .colour = kBlue}, [scope, client] {
        handleAccept(*scope, client);
        minimiseWindow(*scope);
    });
    column->addWidget(row({accept, cancel}));
}

// The blocks are independent of each other, so a card can show several of them; only Disconnect is
// present in every case. Lambdas that call the bridge hold their own reference to the session
// object, which keeps it alive while the guard waits.
void CmControlPanel::buildAuthorized() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addStretch(1);
    const int id = m_client->id;
    std::shared_ptr<model::FFI> ffi = m_scope.ffi;
    const CmScope* scope = &m_scope;
    const ClientPtr client = m_client;
    if (m_client->callActive) {
        // Uses the press and not the click, because the menu opens at the pressed point. The menu
        // is a coroutine and is therefore spawned.
        QPushButton* input = buildTapDownButton(
            {.label = "Audio input", .colour = kBlue, .icon = ":/assets/cm_phone.svg"},
            [scope](QPoint at) { utils::spawn(showAudioInputMenu(*scope, at), "cm audio input menu"); });
        QPushButton* stop =
            buildButton({.label = "Stop voice call", .colour = kRed, .icon = ":/assets/cm_call_end.svg"},
                        [ffi, id] { (void)ffi->bridge().cmCloseVoiceCall(id); });
        column->addWidget(row({input, stop}));
    }
    if (m_client->callIncoming) {
        // Accept and Dismiss make the same call and differ only in the flag, true to take the call
        // and false to turn it down.
        QPushButton* accept = buildButton({.label = "Accept", .colour = kBlue, .icon = ":/assets/cm_phone.svg"},
                                          [ffi, id] { (void)ffi->bridge().cmHandleIncomingVoiceCall(id, true); });
        QPushButton* dismiss =
            buildButton({.label = "Dismiss", .colour = kRed, .icon = ":/assets/cm_phone_disabled.svg"},
                        [ffi, id] { (void)ffi->bridge().cmHandleIncomingVoiceCall(id, false); });
        column->addWidget(row({accept, dismiss}));
    }
    if (m_client->switchedIn) {
        column->addWidget(buildButton({.label = "Switch Sides", .colour = kPurple, .icon = ":/assets/cm_reply.svg"},
                                      [ffi, id] { (void)ffi->bridge().cmSwitchBack(id); }));
    }
    // Here the approval mode is not asked, unlike in buildUnAuthorized: the client is already
    // accepted, so elevation alone is left to decide.
    if (elevationOffered(m_scope, *m_client)) {
        column->addWidget(
            buildButton({.label = "Elevate", .colour = kBlue, .icon = ":/assets/cm_shield.svg"}, [scope, client] {
                handleElevate(*scope, client);
                minimiseWindow(*scope);
            }));
    }
    column->addWidget(buildButton({.label = "Disconnect", .colour = kRed, .icon = ":/assets/cm_link_off.svg"},
                                  [scope, client] { handleDisconnect(*scope, client); }));
}

// The connection has ended, so the one thing left is to remove its entry, which may also close the
// window.
void CmControlPanel::buildDisconnected() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addStretch(1);
    const CmScope* scope = &m_scope;
    const ClientPtr client = m_client;
    column->addWidget(buildButton({.label = "Close", .colour = kBlue},
                                  [scope, client] { utils::spawn(handleClose(*scope, client), "cm close entry"); }));
}

void CmControlPanel::handleAccept(const CmScope& scope, const ClientPtr& client) {
    scope.server().sendLoginResponse(client, true);
}

// Elevation is withdrawn from the server model first, so panels built from now on do not offer it
// a second time.
void CmControlPanel::handleElevate(const CmScope& scope, const ClientPtr& client) {
    scope.server().setShowElevation(false);
    (void)scope.ffi->bridge().cmElevatePortable(client->id);
}

// Only asks the core to close the connection. Removing the entry is a separate step, done by
// handleClose from the disconnected form.
void CmControlPanel::handleDisconnect(const CmScope& scope, const ClientPtr& client) {
    (void)scope.ffi->bridge().cmCloseConnection(client->id);
}

void CmControlPanel::minimiseWindow(const CmScope& scope) { scope.ffi->shell().minimizeWindow(); }

// The client comes by value because a coroutine may outlive its caller's variables. The scope is a
// reference and is read only before the first co_await.
QCoro::Task<> CmControlPanel::handleClose(const CmScope& scope, ClientPtr client) {
    // The window may go while the core answers: keep what is needed.
    const std::shared_ptr<model::FFI> ffi = scope.ffi;
    const std::function<void()> closeWindow = scope.closeWindow;
    const std::weak_ptr<const int> window = scope.context.alive;
    const int id = client->id;
    try {
        co_await ffi->bridge().cmRemoveDisconnectedConnection(id);
        // Counted after the removal, so this entry is no longer included. With two entries one is
        // left and the window stays; with one entry the count is 0 and the window closes, unless
        // it has already gone.
        const uint64_t left = co_await ffi->bridge().cmGetClientsLength();
        if (left == 0 && !window.expired()) {
            closeWindow();
        }
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "closing the entry of connection {} failed: {}", id, e.what());
    }
}

// Prepares a function that draws the menu and leaves it to chooseCmVoiceCallInput to call it with
// the device list, the current device and a setter.
QCoro::Task<> CmControlPanel::showAudioInputMenu(const CmScope& scope, QPoint position) {
    common::ShellContext* context = &scope.context;
    const std::weak_ptr<const int> window = context->alive;
    // The choice is a variable of its own: a temporary made inside a co_await expression is
    // destroyed twice by this compiler.
    std::function<void(const QStringList&, const QString&, widgets::AudioInputSetter)> show =
        [context, window, position](const QStringList& devices, const QString& current,
                                    const widgets::AudioInputSetter& setDevice) {
            // Must stay ahead of every use of the context, which is a plain pointer and dangles
            // once the window has gone.
            if (window.expired()) return;
            QList<QWidget*> items;
            for (const QString& device : devices) {
                auto* name = new QLabel;
                name->setObjectName(QStringLiteral("cmAudioInputDevice"));
                // Device names come from the system, so they are shown as they are and characters
                // such as < are not read as markup.
                name->setTextFormat(Qt::PlainText);
                // Other devices get three blanks in place of the tick, so that the names start at
                // about the same place.
                const QString mark = device == current ? QStringLiteral("\u2713 ") : QStringLiteral("   ");
                // Only the visible name is shortened to 220 pixels. The property and the action
                // keep the full name, since the setter must receive the device exactly as it was
                // listed.
                name->setText(mark + name->fontMetrics().elidedText(device, Qt::ElideRight, kDeviceNameWidth));
                name->setProperty("device", device);
                name->setProperty("selected", device == current);
                items.append(new PopupMenuItem(name, [setDevice, device] { setDevice(device); }));
            }
            auto route = std::make_shared<MenuRoute>();
            (void)anchored_popup_menu::showMenu(*context, route, items, QRectF(position, QSizeF(1, 1)));
        };
    co_await widgets::chooseCmVoiceCallInput(scope.ffi, std::move(show));
}

}  // namespace quillmar::desktop::cm_detail
