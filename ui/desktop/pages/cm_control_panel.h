#pragma once

#include <QPoint>
#include <QPushButton>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/desktop/pages/cm_scope.h"
#include "ui/models/client.h"

namespace quillmar::desktop::cm_detail {

// The form of the control panel for a client.
enum class CmPanelForm { unAuthorized, authorized, disconnected };

// A client that waits keeps the waiting form, also when it is marked disconnected.
CmPanelForm cmPanelForm(const model::Client& client);

// The buttons at the bottom of a client's card, in the form the client's state asks for: accept
// (and elevate) or cancel a waiting client; audio input, hang up, answer a call, switch sides,
// elevate and disconnect an approved one; close a disconnected entry. Every button acts through
// the click guard; it keeps no state and is made again whenever the server model notifies.
class CmControlPanel : public QWidget {
  public:
    CmControlPanel(const CmScope& scope, std::shared_ptr<model::Client> client, QWidget* parent = nullptr);

    // Elevation is offered: the core can elevate, the server model asks to offer it, and the
    // client controls this machine's desktop.
    static bool elevationOffered(const CmScope& scope, const model::Client& client);

  private:
    void buildUnAuthorized();
    void buildAuthorized();
    void buildDisconnected();
    // A rounded button with the label and icon given; its tap (or, with `onTapDown`, its press
    // with the press position) runs `action` through the click guard.
    struct ButtonSpec {
        const char* label;
        QRgb colour;
        const char* icon = nullptr;
        const char* tooltip = nullptr;
        bool outlined = false;
    };
    QPushButton* buildButton(const ButtonSpec& spec, std::function<void()> action);
    QPushButton* buildTapDownButton(const ButtonSpec& spec, std::function<void(QPoint)> action);
    QPushButton* makeButton(const ButtonSpec& spec);

    // The buttons' actions. The panel is made again whenever the server model notifies, also
    // while a press waits for the click guard, so an action holds the scope and the client, never
    // the panel that was pressed.
    using ClientPtr = std::shared_ptr<model::Client>;
    static void handleAccept(const CmScope& scope, const ClientPtr& client);
    static void handleElevate(const CmScope& scope, const ClientPtr& client);
    static void handleDisconnect(const CmScope& scope, const ClientPtr& client);
    static void minimiseWindow(const CmScope& scope);
    static QCoro::Task<> handleClose(const CmScope& scope, ClientPtr client);
    static QCoro::Task<> showAudioInputMenu(const CmScope& scope, QPoint position);

    const CmScope& m_scope;
    std::shared_ptr<model::Client> m_client;
};

}  // namespace quillmar::desktop::cm_detail
