/*
 * Turns the "native_ui" events of plugins into work for this window. onEvent checks the name, then
 * the action, then the handle, and returns false for whatever it does not take. A peer selection
 * goes to the installed picker together with a callback that sends the chosen peers back to the
 * core under the same handle and user data. An entry goes to PluginUiManager, whose handle is
 * called only when the entry is tapped.
 */
#include "ui/plugin/native_ui_handler.h"

#include <QJsonDocument>

#include <optional>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/plugin/plugin_ui_manager.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::plugin {
namespace {

constexpr const char* kTarget = "ui::plugin";

std::string compact(const QJsonObject& evt) { return QJsonDocument(evt).toJson(QJsonDocument::Compact).toStdString(); }

// An integer member; none when it is missing or not a whole number.
std::optional<int64_t> integerOf(const QJsonObject& evt, const char* key) {
    const QJsonValue value = evt.value(QLatin1String(key));
    if (!value.isDouble()) return std::nullopt;
    const qint64 integer = value.toInteger(0);
    // toInteger returns its default, 0, for a number that is not whole, so a 0 has to be told
    // apart from a real one: 2.5 gives 0 here but 2.5 as a double and is refused, while 0 is 0
    // both ways and is accepted.
    if (integer == 0 && value.toDouble() != 0) return std::nullopt;
    return integer;
}

}  // namespace

NativeUiHandler& NativeUiHandler::of(UiInstance& instance) { return instance.component<NativeUiHandler>(); }

bool NativeUiHandler::onEvent(const QJsonObject& evt) {
    if (evt.value(QLatin1String("name")).toString() != QLatin1String("native_ui")) return false;
    const QString action = evt.value(QLatin1String("action")).toString();
    // User data is optional and falls back to 0, unlike the handles below, without which the event
    // is refused.
    const int64_t userData = integerOf(evt, "user_data").value_or(0);
    if (action == QLatin1String("select_peers")) {
        const std::optional<int64_t> handle = integerOf(evt, "cb");
        if (!handle) {
            VORN_ERROR(kTarget, "native_ui select_peers without an integer \"cb\": {}", compact(evt));
            return false;
        }
        onSelectPeers(*handle, userData);
        // True means the selection was started; the answer may follow much later.
        return true;
    }
    if (action == QLatin1String("register_ui_entry")) {
        const std::optional<int64_t> handle = integerOf(evt, "on_tap_cb");
        if (!handle) {
            VORN_ERROR(kTarget, "native_ui register_ui_entry without an integer \"on_tap_cb\": {}", compact(evt));
            return false;
        }
        PluginUiManager::of(m_instance)
            .registerEntry(PluginUiEntry{
                .title = evt.value(QLatin1String("title")).toString(), .onTapCb = *handle, .userData = userData});
        return true;
    }
    return false;
}

QByteArray NativeUiHandler::selectedPeersText(const QList<quillmar::model::Peer>& chosen) {
    // The explicit array makes an empty choice read {"peers":[]}; a default-made value would be
    // written as null.
    nlohmann::ordered_json peers = nlohmann::ordered_json::array();
    for (const quillmar::model::Peer& peer : chosen) peers.push_back(peer.toJson());
    nlohmann::ordered_json answer;
    answer["peers"] = std::move(peers);
    return QByteArray::fromStdString(answer.dump());
}

void NativeUiHandler::onSelectPeers(int64_t handle, int64_t userData) {
    // The picker may answer after the window has closed, so the callback tests this token before
    // it touches the instance pointer.
    const std::weak_ptr<void> alive = m_instance.lifetime();
    UiInstance* instance = &m_instance;
    auto answer = [alive, instance, handle, userData](QList<quillmar::model::Peer> chosen) {
        if (alive.expired()) return;
        native_model::PlatformFFI::of(*instance).invokeNativeUi(handle, 0, selectedPeersText(chosen), userData);
    };
    if (!m_picker) {
        VORN_ERROR(kTarget, "no peer selection in this window: select_peers answers no peers");
        // The core still gets its answer, an empty list, so the plugin's request does not stay
        // open.
        answer({});
        return;
    }
    m_picker(m_instance, std::move(answer));
}

}  // namespace quillmar::plugin
