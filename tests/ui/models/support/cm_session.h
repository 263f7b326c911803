#pragma once

#include <QJsonObject>
#include <QString>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/ui/models/support/session_fixture.h"
#include "ui/models/chat_model.h"
#include "ui/models/server_model.h"
#include "ui/utils/instance_registry.h"

namespace quillmar::testing {

// One incoming client as the core writes it; every member not given takes the record's start value.
struct ClientSpec {
    int id = 1;
    std::string peerId = "555";
    std::string name = "ann";
    bool authorized = false;
    bool isFileTransfer = false;
    bool isViewCamera = false;
    std::string portForward{};
    bool disconnected = false;
    bool inVoiceCall = false;
    bool incomingVoiceCall = false;
};

// The record's eighteen keys in their fixed order.
inline nlohmann::ordered_json clientRecord(const ClientSpec& c) {
    return {{"id", c.id},
            {"authorized", c.authorized},
            {"is_file_transfer", c.isFileTransfer},
            {"is_view_camera", c.isViewCamera},
            {"port_forward", c.portForward},
            {"name", c.name},
            {"peer_id", c.peerId},
            {"keyboard", true},
            {"clipboard", true},
            {"audio", false},
            {"file", true},
            {"restart", false},
            {"recording", false},
            {"block_input", false},
            {"disconnected", c.disconnected},
            {"from_switch", false},
            {"in_voice_call", c.inVoiceCall},
            {"incoming_voice_call", c.incomingVoiceCall}};
}

inline std::string clientList(const std::vector<ClientSpec>& clients) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ClientSpec& c : clients) list.push_back(clientRecord(c));
    return list.dump();
}

// The connection manager's window: its global session object (the fixture's `ffi`) over the
// recording core, whose server, chat and transfer-log models drive the window.
class CmSessionTest : public SessionTest {
  public:
    CmSessionTest() {
        window.desktopType = common::DesktopType::cm;
        instance->component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, ffi);
        ffi->chatModel->forConnectionManager = true;
        settle();
    }

    model::ServerModel& server() { return *ffi->serverModel; }
    model::ChatModel& chat() { return *ffi->chatModel; }

    void addConnection(const ClientSpec& c) {
        server().addConnection(QJsonObject{{"client", QString::fromStdString(clientRecord(c).dump())}});
        settle();
    }
    void removeClient(int id, const char* close) {
        server().onClientRemove(QJsonObject{{"id", QString::number(id)}, {"close", close}});
        settle();
    }
    // One poll of the window: the virtual clock moves by the poll's period.
    void poll() {
        timers.advance(model::ServerModel::kPollMs);
        settle();
    }
    int requests(const std::string& kind) const {
        int n = 0;
        for (const auto& r : window.requests) n += r.kind == kind ? 1 : 0;
        return n;
    }
    // The tab keys, which must follow the clients one for one.
    std::vector<QString> tabKeys() const {
        std::vector<QString> keys;
        for (const auto& tab : ffi->serverModel->tabController.state.value().tabs) keys.push_back(tab.key);
        return keys;
    }
    std::vector<QString> clientKeys() const {
        std::vector<QString> keys;
        for (const auto& c : ffi->serverModel->clients()) keys.push_back(c->key());
        return keys;
    }
};

}  // namespace quillmar::testing
