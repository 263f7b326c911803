#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

#include "ui/models/peer_model.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::plugin {

// Asks the user to choose among the window's peers; `done` receives the chosen ones (none when
// the user cancels). The views install it; without one a selection answers no peers.
using PeerPicker =
    std::function<void(UiInstance& instance, std::function<void(QList<quillmar::model::Peer> chosen)> done)>;

// The "native_ui" events of plugins: "select_peers" and "register_ui_entry". Their "cb" and
// "on_tap_cb" are opaque handles of the core, answered through PlatformFFI::invokeNativeUi.
class NativeUiHandler {
  public:
    explicit NativeUiHandler(UiInstance& instance) : m_instance(instance) {}
    static NativeUiHandler& of(UiInstance& instance);

    // Whether the event was handled: its "name" is "native_ui" and its action is known with the
    // handle it needs ("cb" or "on_tap_cb", an integer). One without its handle is logged.
    bool onEvent(const QJsonObject& evt);

    void setPeerPicker(PeerPicker picker) { m_picker = std::move(picker); }

    // {"peers": [full forms]} of the chosen peers, as UTF-8.
    static QByteArray selectedPeersText(const QList<quillmar::model::Peer>& chosen);

  private:
    void onSelectPeers(int64_t handle, int64_t userData);

    UiInstance& m_instance;
    PeerPicker m_picker;
};

}  // namespace quillmar::plugin
