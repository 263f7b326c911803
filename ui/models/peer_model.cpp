/*
 * Converts peer records to and from JSON and keeps one list of them current through two events. A
 * load event goes to updatePeers, which replaces the list from the getter or from the event's text
 * and carries the online states over by id. A callback_query_onlines event goes to
 * updateOnlineState, which changes those states in place. Both set m_lastEvent before they notify,
 * so a listener can tell which kind of change it sees.
 */
#include "ui/models/peer_model.h"

#include <QHash>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ui::models::peers";

// The text members in the order of the full form, before "tags".
constexpr std::pair<const char*, QString Peer::*> kLeadingTexts[] = {
    {"id", &Peer::id},
    {"hash", &Peer::hash},
    {"password", &Peer::password},
    {"username", &Peer::username},
    {"hostname", &Peer::hostname},
    {"platform", &Peer::platform},
    {"alias", &Peer::alias},
};
// The text members after "forceAlwaysRelay".
constexpr std::pair<const char*, QString Peer::*> kTrailingTexts[] = {
    {"rdpPort", &Peer::rdpPort},
    {"rdpUsername", &Peer::rdpUsername},
    {"loginName", &Peer::loginName},
    {"device_group_name", &Peer::device_group_name},
};

// A missing member and a JSON null both read as empty text. Another type throws, which rejects the
// whole record. The caller must already know that json is an object.
template <class Json>
QString textOf(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return {};
    if (!it->is_string()) throw PeerRecordError(std::string("peer member \"") + key + "\" is not a string");
    return QString::fromStdString(it->template get<std::string>());
}

// One template serves both the sorted and the ordered JSON type. The member tables are shared with
// toJson, so a text member added to a table is both read and written.
template <class Json>
Peer peerFromJson(const Json& json) {
    if (!json.is_object()) throw PeerRecordError("a peer record is not a JSON object");
    Peer peer;
    for (const auto& [key, member] : kLeadingTexts) peer.*member = textOf(json, key);
    for (const auto& [key, member] : kTrailingTexts) peer.*member = textOf(json, key);
    if (const auto tags = json.find("tags"); tags != json.end() && !tags->is_null()) {
        if (!tags->is_array()) throw PeerRecordError("peer member \"tags\" is not an array");
        for (const auto& tag : *tags) {
            if (!tag.is_string()) throw PeerRecordError("peer member \"tags\" holds a value that is not a string");
            peer.tags.append(QString::fromStdString(tag.template get<std::string>()));
        }
    }
    // Only the text "true" turns it on: a JSON true, "True" or "1" leave it off.
    if (const auto relay = json.find("forceAlwaysRelay"); relay != json.end())
        peer.forceAlwaysRelay = relay->is_string() && relay->template get<std::string>() == "true";
    // Three states are kept apart: absent or null leaves same_server without a value, which
    // differs from false, and toJson writes that state back as null.
    if (const auto same = json.find("same_server"); same != json.end() && !same->is_null()) {
        if (!same->is_boolean()) throw PeerRecordError("peer member \"same_server\" is not a boolean");
        peer.same_server = same->template get<bool>();
    }
    return peer;
}

nlohmann::ordered_json tagsJson(const QStringList& tags) {
    // Created as an array explicitly, so that a peer without tags gives [] and not null.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const QString& tag : tags) array.push_back(tag.toStdString());
    return array;
}

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

Peer Peer::fromJson(const nlohmann::json& json) { return peerFromJson(json); }
Peer Peer::fromJson(const nlohmann::ordered_json& json) { return peerFromJson(json); }

// The ordered type keeps the insertion order, so the order of these statements is the order of the
// output.
nlohmann::ordered_json Peer::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, member] : kLeadingTexts) json[key] = text(this->*member);
    json["tags"] = tagsJson(tags);
    // Written as text, because the reader accepts the string "true" and not a JSON boolean.
    json["forceAlwaysRelay"] = forceAlwaysRelay ? "true" : "false";
    for (const auto& [key, member] : kTrailingTexts) json[key] = text(this->*member);
    json["same_server"] = same_server ? nlohmann::ordered_json(*same_server) : nlohmann::ordered_json(nullptr);
    return json;
}

// A reduced form without password, relay and login members; the hash is added on request and then
// comes last.
nlohmann::ordered_json Peer::toCustomJson(bool includingHash) const {
    nlohmann::ordered_json json = {{"id", text(id)},
                                   {"username", text(username)},
                                   {"hostname", text(hostname)},
                                   {"platform", text(platform)},
                                   {"alias", text(alias)},
                                   {"tags", tagsJson(tags)}};
    if (includingHash) json["hash"] = text(hash);
    return json;
}

nlohmann::ordered_json Peer::toGroupCacheJson() const {
    return {{"id", text(id)},
            {"username", text(username)},
            {"hostname", text(hostname)},
            {"platform", text(platform)},
            {"loginName", text(loginName)},
            {"device_group_name", text(device_group_name)}};
}

Peer Peer::copy(const Peer& other) {
    Peer peer = other;
    // The online state is not carried into the copy, which starts offline.
    peer.online = false;
    return peer;
}

QString updateEventText(UpdateEvent event) {
    return event == UpdateEvent::load ? QStringLiteral("UpdateEvent.load") : QStringLiteral("UpdateEvent.online");
}

// Fills the list from the getter at once, if there is one; otherwise it stays empty until the
// first load event. m_self holds just the pointer to this list, not the list itself.
Peers::Peers(UiInstance& instance, Getter peersGetter, QString loadEventName, QString listName)
    : m_listName(std::move(listName)),
      m_loadEventName(std::move(loadEventName)),
      m_peersGetter(std::move(peersGetter)),
      m_self(std::make_shared<Peers*>(this)) {
    if (m_peersGetter) m_peers = m_peersGetter().value_or(QList<Peer>());
    auto* platform = instance.findComponent<native_model::PlatformFFI>();
    if (!platform) {
        VORN_DEBUG(kTarget, "{}: no bridge holder, the list is not fed", text(m_listName));
        return;
    }
    // The handlers outlive the list in the registry: they reach it through a weak reference.
    const std::weak_ptr<Peers*> self = m_self;
    // Turns a member function into an event handler. Once the list and its m_self are gone, lock
    // gives nothing and the event is ignored. The step runs without suspending, so the event
    // reference stays valid throughout.
    const auto handler = [self](void (Peers::*step)(const QJsonObject&)) {
        return [self, step](const QJsonObject& event) -> QCoro::Task<void> {
            if (const auto list = self.lock()) ((*list)->*step)(event);
            co_return;
        };
    };
    // Lists share this event name and are told apart by m_listName, while the load event's name is
    // given to each list by its creator.
    platform->registerEventHandler(QStringLiteral("callback_query_onlines"), m_listName,
                                   handler(&Peers::updateOnlineState));
    platform->registerEventHandler(m_loadEventName, m_listName, handler(&Peers::updatePeers));
}

void Peers::updatePeers(const QJsonObject& event) {
    QList<Peer> peers;
    if (m_peersGetter) {
        // With a getter the event is merely a signal: its "peers" text is not read.
        peers = m_peersGetter().value_or(QList<Peer>());
    } else {
        std::optional<QList<Peer>> decoded = decodePeers(event.value(QStringLiteral("peers")).toString());
        // No value means a bad record: the old list stays and nobody is notified. An empty list,
        // by contrast, goes on and clears the old one.
        if (!decoded) return;
        peers = std::move(*decoded);
    }
    // A repeated id takes the online state of its last record.
    QHash<QString, bool> onlineById;
    // Decoded records do not carry an online state, so without this step a reload would show them
    // offline until the next online event. Ids not known before start offline.
    for (const Peer& peer : m_peers) onlineById.insert(peer.id, peer.online);
    for (Peer& peer : peers) peer.online = onlineById.value(peer.id, false);
    m_peers = std::move(peers);
    const QJsonValue ids = event.value(QStringLiteral("ids"));
    // "a,b" gives two ids. Missing or null gives an empty list, whereas splitting an empty text
    // would give one empty id.
    m_ids = ids.isUndefined() || ids.isNull() ? QStringList() : ids.toString().split(QLatin1Char(','));
    m_lastEvent = UpdateEvent::load;
    notifyListeners();
}

// Has two kinds of failure. Text that is not a JSON array of objects is logged and gives an empty
// list; an object with a member of the wrong type gives no value, and the caller keeps what it
// has.
std::optional<QList<Peer>> Peers::decodePeers(const QString& peersText) const {
    if (peersText.isEmpty()) return QList<Peer>();
    // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
    const nlohmann::json json = nlohmann::json::parse(peersText.toStdString(), nullptr, false);
    std::string failure;
    if (json.is_discarded()) {
        failure = "the text is not JSON";
    } else if (!json.is_array()) {
        failure = "the JSON is not an array";
    } else if (!std::all_of(json.begin(), json.end(), [](const auto& element) { return element.is_object(); })) {
        failure = "an element of the array is not an object";
    } else {
        QList<Peer> peers;
        try {
            for (const auto& element : json) peers.append(Peer::fromJson(element));
            return peers;
        } catch (const PeerRecordError& e) {
            VORN_WARN(kTarget, "peers(): {} ({}: the list keeps its {} records)", e.what(), text(m_listName),
                      m_peers.size());
            return std::nullopt;
        }
    }
    VORN_WARN(kTarget, "peers(): {} ({})", failure, text(m_listName));
    return QList<Peer>();
}

void Peers::updateOnlineState(const QJsonObject& event) {
    int changes = 0;
    const auto apply = [&](const QString& key, bool online) {
        // The empty text names no peer (not a record without an id).
        for (const QString& id : event.value(key).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            for (Peer& peer : m_peers) {
                // Records already in the wanted state are not counted, so an event that repeats
                // known states notifies nobody. The loop does not stop at the first match, because
                // an id may occur more than once.
                if (peer.id != id || peer.online == online) continue;
                peer.online = online;
                ++changes;
            }
        }
    };
    // The offline ids are applied second, so an id named in both texts ends up offline.
    apply(QStringLiteral("onlines"), true);
    apply(QStringLiteral("offlines"), false);
    if (changes == 0) return;
    m_lastEvent = UpdateEvent::online;
    notifyListeners();
}

}  // namespace quillmar::model
