/*
 * Loads the device groups, users and peers open to the signed-in account, publishes them as
 * observable lists and stores a copy through the bridge. pull frames one load: fetch asks three
 * endpoints in turn, merged decodes each reply, and the lists are replaced only when users and
 * peers both succeeded. pull then either signs the user out after a 401 or saves the lists.
 * loadCache shows the stored copy if it was saved under the current token and no pull has finished
 * or is running. The model goes with its session object, so waits are followed by a check that it
 * still exists.
 */
#include "ui/models/group_model.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/session_shell.h"
#include "ui/models/user_model.h"
#include "ui/utils/paged_list.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "group_model";
const QString kTokenOption = QString::fromLatin1("access_token");

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// toStdString yields UTF-8, which the JSON library expects in its strings.
std::string text(const QString& value) { return value.toStdString(); }

// What one paged endpoint brought: its items in arrival order, the failure that ended it, and the
// status of its last response (none when no response came).
struct EndpointReply {
    std::vector<OrderedJson> items;
    std::optional<QString> error;
    std::optional<int> statusCode;
};

struct Endpoint {
    const char* path;
    // Adds "accessible" (empty) and "status" = "1" after the paging parameters.
    bool accessibleOnly;
};

constexpr Endpoint kDeviceGroups{.path = "/api/device-group/accessible", .accessibleOnly = false};
// Users and peers carry the extra parameters; the device group path already asks for accessible
// ones.
constexpr Endpoint kUsers{.path = "/api/users", .accessibleOnly = true};
constexpr Endpoint kPeers{.path = "/api/peers", .accessibleOnly = true};

// The bridge is shared so that a request in flight never outlives it.
QCoro::Task<EndpointReply> pullEndpoint(std::shared_ptr<bridge::QuillmarImpl> bind, Endpoint endpoint) {
    // Failures are returned in the reply, not thrown, so that fetch can treat a failed group
    // request more mildly than a failed user or peer request.
    EndpointReply reply;
    try {
        const QString apiServer = co_await bind->mainGetApiServer();
        utils::PagedRequest request{
            .url = QUrl(apiServer + QString::fromLatin1(endpoint.path)),
            .method = utils::HttpMethod::get,
            .params = {},
            .headers = utils::HttpHeaders{{QString::fromLatin1("Authorization"),
                                           QString::fromLatin1("Bearer ") + bind->mainGetLocalOption(kTokenOption)}}};
        if (endpoint.accessibleOnly)
            request.params = {{QString::fromLatin1("accessible"), QString()},
                              {QString::fromLatin1("status"), QString::fromLatin1("1")}};
        utils::PagedList list = co_await utils::pullPages(bind, std::move(request));
        reply.items = std::move(list.data);
        reply.error = std::move(list.error);
        // Without a page there was no response, so the status stays unset and fetch keeps the one
        // it had.
        if (list.pages > 0) reply.statusCode = list.statusCode;
    } catch (const std::exception& e) {
        reply.error = QString::fromUtf8(e.what());
    }
    co_return reply;
}

// Turns the items into records into `records`: an item whose key is already there replaces that
// record in its place, any other is appended. Throws on an item that does not decode; what was
// merged before it stays.
template <class Record, class Make, class KeyOf>
void mergeInto(QList<Record>& records, const std::vector<OrderedJson>& items, Make make, KeyOf keyOf) {
    // Maps a key to its index in `records`. The indexes stay right because records are only
    // appended or replaced, never removed. Records present before the call are not indexed, so
    // callers pass an empty list.
    QHash<QString, qsizetype> places;
    for (const OrderedJson& item : items) {
        if (!item.is_object()) throw std::runtime_error("an item is not an object: " + item.dump());
        // The payload decoders take the plain JSON type, so the order-keeping item is converted
        // first.
        Record record = make(Json(item));
        const QString key = keyOf(record);
        if (const auto place = places.constFind(key); place != places.constEnd()) {
            // Items a, b and a newer a end as the newer a followed by b.
            records[*place] = std::move(record);
        } else {
            places.insert(key, records.size());
            records.push_back(std::move(record));
        }
    }
}

// The endpoint's failure, or the first item that does not decode; none when all merged.
template <class Record, class Make, class KeyOf>
std::optional<QString> merged(QList<Record>& records, const EndpointReply& reply, Make make, KeyOf keyOf) {
    try {
        mergeInto(records, reply.items, make, keyOf);
    } catch (const std::exception& e) {
        // A decoding error takes precedence over the reply's own error, and the records merged
        // before it stay in the list.
        return QString::fromUtf8(e.what());
    }
    return reply.error;
}

// The name must equal the one the constructor gives to the Peers model, or that model would not be
// told of a finished pull.
QJsonObject loadEvent() { return QJsonObject{{QStringLiteral("name"), QStringLiteral("load_group_peers")}}; }

bool asksForUpgrade(const QString& error) {
    // The first message must match in full, while the second may stand anywhere inside a longer
    // database error.
    return error == QString::fromLatin1("Admin required!") ||
           error.contains(QString::fromLatin1("ambiguous column name: status"));
}

// The event is built by the caller: an initializer list inside a coroutine trips the compiler.
QCoro::Task<> raiseEvent(native_model::PlatformFFI& platform, QJsonObject event) {
    co_await platform.tryHandle(std::move(event));
}

QCoro::Task<> saveGroup(std::shared_ptr<bridge::QuillmarImpl> bind, QString json) {
    // Caught here because the task is spawned and nobody awaits its outcome.
    try {
        co_await bind->mainSaveGroup(json);
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "group save:{}", e.what());
    }
}

}  // namespace

GroupModel::GroupModel(std::weak_ptr<FFI> ffi) : m_ffi(std::move(ffi)) {
    const std::shared_ptr<FFI> owner = m_ffi.lock();
    if (!owner) throw std::logic_error("a group model needs its session object");
    // The peers model reads the list through this callback when it needs it. The callback captures
    // this model, which owns the peers model.
    m_peersModel = std::make_unique<Peers>(
        owner->instance(), [this] { return std::optional<QList<Peer>>(peers.value()); },
        QString::fromLatin1("load_group_peers"), QString::fromLatin1("group peer"));
}

QCoro::Task<> GroupModel::pull(bool force) {
    const std::weak_ptr<FFI> weak = m_ffi;
    {
        // The inner scope releases the strong reference before the fetch, so that a slow request
        // does not keep the session object alive.
        const std::shared_ptr<FFI> ffi = weak.lock();
        if (!ffi || !ffi->instanceAlive()) co_return;
        const UserModel& user = *ffi->userModel;
        if (ffi->bridge().isDisableGroupPanel() || !user.isLogin() || pulling() || !user.networkError().isEmpty())
            co_return;
    }
    // Once a pull has ended, even in failure, only a forced one runs again.
    if (!force && m_initialized) co_return;
    // Set before the first wait, so a second call made meanwhile returns at the check above and
    // loadCache leaves the lists alone.
    pulling.set(true);
    pullError.set(QString());
    // Only the statuses of this pull decide on the sign-out below: a 401 that an earlier pull
    // met must not sign out whoever is signed in now.
    m_lastStatusCode = 200;
    try {
        co_await fetch();
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "pull accessibles error: {}", e.what());
    }
    const std::shared_ptr<FFI> ffi = weak.lock();
    if (!ffi || !ffi->instanceAlive()) co_return;  // the model went with its window
    // Runs before the cache is saved, so lists emptied because of a disabled panel are stored
    // empty too.
    tryHandlePullError();
    pulling.set(false);
    m_initialized = true;
    utils::spawn(raiseEvent(native_model::PlatformFFI::of(ffi->instance()), loadEvent()), "load_group_peers");
    // A refused token leads to the sign-out and leaves the cache unwritten; any other outcome
    // saves the lists as they now stand.
    if (m_lastStatusCode == 401) {
        utils::spawn(ffi->userModel->reset(true), "sign-out after a refused group pull");
    } else {
        saveCache(*ffi);
    }
}

QCoro::Task<> GroupModel::fetch() {
    const std::weak_ptr<FFI> weak = m_ffi;
    // Sharing the bridge keeps it valid for the requests below even when the session object goes
    // first.
    std::shared_ptr<bridge::QuillmarImpl> bind;
    if (const std::shared_ptr<FFI> ffi = weak.lock())
        bind = native_model::PlatformFFI::of(ffi->instance()).sharedBind();
    if (!bind) co_return;
    // After each wait: the model is gone when its session object is.
    const auto gone = [&weak] {
        const std::shared_ptr<FFI> ffi = weak.lock();
        return !ffi || !ffi->instanceAlive();
    };
    // Falls back to the key itself when the session object has gone.
    const auto translate = [&weak](const QString& key) {
        const std::shared_ptr<FFI> ffi = weak.lock();
        return ffi ? ffi->shell().translate(key) : key;
    };

    const EndpointReply groupReply = co_await pullEndpoint(bind, kDeviceGroups);
    if (gone()) co_return;
    // Later replies overwrite earlier ones: a 401 for groups followed by a 200 for users ends as
    // 200 and signs nobody out. If the users request gets no response, the 401 stands.
    if (groupReply.statusCode) m_lastStatusCode = *groupReply.statusCode;
    QList<vorns::DeviceGroupPayload> newGroups;
    // A failure here is only logged. The load goes on with the groups decoded so far, unlike for
    // users and peers below.
    if (const auto error = merged(newGroups, groupReply, vorns::DeviceGroupPayload::fromJson,
                                  [](const vorns::DeviceGroupPayload& group) { return group.name; }))
        VORN_WARN(kTarget, "get accessible device groups: {}", text(*error));
    // Plain QString comparison goes by character code, so "Zeta" sorts before "alpha".
    std::stable_sort(newGroups.begin(), newGroups.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

    // Logs the raw error and shows the user a translated hint, a colon and the translated error.
    const auto fail = [&](const char* what, QString error) {
        VORN_WARN(kTarget, "{}{}", what, text(error));
        pullError.set(translate(QString::fromLatin1("pull_group_failed_tip")) + QString::fromLatin1(": ") +
                      translate(error));
    };

    const EndpointReply userReply = co_await pullEndpoint(bind, kUsers);
    if (gone()) co_return;
    if (userReply.statusCode) m_lastStatusCode = *userReply.statusCode;
    QList<vorns::UserPayload> newUsers;
    if (auto error = merged(newUsers, userReply, vorns::UserPayload::fromJson,
                            [](const vorns::UserPayload& user) { return user.name; })) {
        if (asksForUpgrade(*error)) error = translate(QString::fromLatin1("upgrade_account_server_tip"));
        fail("get accessible users: ", *error);
        // Leaving here keeps the lists already on show, since nothing has been published yet; the
        // groups fetched above are dropped as well.
        co_return;
    }

    const EndpointReply peerReply = co_await pullEndpoint(bind, kPeers);
    if (gone()) co_return;
    if (peerReply.statusCode) m_lastStatusCode = *peerReply.statusCode;
    QList<Peer> newPeers;
    if (const auto error = merged(
            newPeers, peerReply, [](const Json& item) { return vorns::PeerPayload::fromJson(item).toPeer(); },
            [](const Peer& peer) { return peer.id; })) {
        fail("get accessible peers: ", *error);
        co_return;
    }

    // Publishing starts only now, with all three replies in hand, so the lists do not mix an old
    // load with a half-finished new one.
    deviceGroups.update([&](auto& groups) { groups = std::move(newGroups); });

    const QString me = weak.lock()->userModel->userName();
    if (const auto mine = std::find_if(newUsers.begin(), newUsers.end(),
                                       [&me](const vorns::UserPayload& user) { return user.name == me; });
        mine != newUsers.end())
        std::rotate(newUsers.begin(), mine, std::next(mine));
    users.update([&](auto& list) { list = std::move(newUsers); });

    const QString selected = selectedAccessibleItemName();
    // Looks in the lists just published, so it has to follow both updates. A selection that names
    // neither a user nor a group any more is cleared.
    const bool stillThere =
        std::any_of(users().begin(), users().end(), [&](const auto& user) { return user.name == selected; }) ||
        std::any_of(deviceGroups().begin(), deviceGroups().end(),
                    [&](const auto& group) { return group.name == selected; });
    if (!stillThere) selectedAccessibleItemName.set(QString());

    // The online state is carried over from the old list, so it must be collected before `peers`
    // is replaced. A peer that was not listed before starts as offline.
    QSet<QString> onlineIds;
    for (const Peer& peer : peers())
        if (peer.online) onlineIds.insert(peer.id);
    for (Peer& peer : newPeers) peer.online = onlineIds.contains(peer.id);
    peers.update([&](auto& list) { list = std::move(newPeers); });

    pullError.set(QString());
    // Listeners are told last, when the lists, the selection and the error all have their new
    // values.
    callbackPeerUpdate();
}

void GroupModel::tryHandlePullError() {
    // The match ignores case, so "Disabled" counts as well. The error text itself stays set, so
    // the user can still see why the lists are empty.
    if (!pullError().toLower().contains(QString::fromLatin1("disabled"))) return;
    users.update([](auto& list) { list.clear(); });
    peers.update([](auto& list) { list.clear(); });
    deviceGroups.update([](auto& list) { list.clear(); });
}

// Uses the session object only while it runs; the spawned save gets the shared bridge and the
// finished text, so it can outlast both the session object and this model.
void GroupModel::saveCache(FFI& ffi) {
    OrderedJson groups = OrderedJson::array();
    for (const auto& group : deviceGroups()) groups.push_back(group.toGroupCacheJson());
    OrderedJson cachedUsers = OrderedJson::array();
    for (const auto& user : users()) cachedUsers.push_back(user.toGroupCacheJson());
    OrderedJson cachedPeers = OrderedJson::array();
    for (const auto& peer : peers()) cachedPeers.push_back(peer.toGroupCacheJson());
    // The token is stored with the lists so that applyCache can tell whether they belong to the
    // current sign-in.
    const OrderedJson cache{{"access_token", text(ffi.bridge().mainGetLocalOption(kTokenOption))},
                            {"device_groups", std::move(groups)},
                            {"users", std::move(cachedUsers)},
                            {"peers", std::move(cachedPeers)}};
    utils::spawn(
        saveGroup(native_model::PlatformFFI::of(ffi.instance()).sharedBind(), QString::fromStdString(cache.dump())),
        "group save");
}

QCoro::Task<> GroupModel::loadCache() {
    if (m_cacheLoadTried || pulling() || m_initialized) co_return;
    // Set before the wait below, so a second call cannot start another load while the first is
    // still running.
    m_cacheLoadTried = true;
    const std::weak_ptr<FFI> weak = m_ffi;
    QString token;
    std::shared_ptr<bridge::QuillmarImpl> bind;
    if (const std::shared_ptr<FFI> ffi = weak.lock(); ffi && ffi->instanceAlive()) {
        // Read before the wait, so the cache is checked against the sign-in for which it was
        // requested.
        token = ffi->bridge().mainGetLocalOption(kTokenOption);
        bind = native_model::PlatformFFI::of(ffi->instance()).sharedBind();
    }
    if (token.isEmpty() || !bind) co_return;
    QString cache;
    try {
        cache = co_await bind->mainLoadGroup();
    } catch (const std::exception& e) {
        // The log line uses nothing of this model, which may have gone by now.
        if (weak.lock()) VORN_WARN(kTarget, "load group cache: {}", e.what());
        co_return;
    }
    const std::shared_ptr<FFI> ffi = weak.lock();
    if (!ffi || !ffi->instanceAlive()) co_return;
    if (pulling()) co_return;  // the pull's data wins
    applyCache(cache, token);
}

void GroupModel::applyCache(const QString& cacheText, const QString& token) {
    if (cacheText.isEmpty()) return;  // nothing stored
    // With exceptions turned off, a text that is not JSON gives a discarded value, which the next
    // check catches.
    const Json cache = Json::parse(text(cacheText), nullptr, false);
    if (cache.is_discarded()) {
        VORN_WARN(kTarget, "load group cache: the cache is not JSON");
        return;
    }
    if (cache.is_null()) return;
    if (!cache.is_object()) {
        VORN_WARN(kTarget, "load group cache: the cache is not an object");
        return;
    }
    const auto cachedToken = cache.find("access_token");
    // A missing token or one that is not a text counts as a mismatch, so such a cache is not
    // shown.
    if (cachedToken == cache.end() || !cachedToken->is_string() || cachedToken->get<std::string>() != text(token)) {
        VORN_INFO(kTarget, "load group cache: written for another sign-in, not shown");
        return;
    }
    QList<vorns::DeviceGroupPayload> groups;
    QList<vorns::UserPayload> cachedUsers;
    QList<Peer> cachedPeers;
    // Replaces all three lists together, also with empty ones: a cache without "users" leaves no
    // users on show.
    const auto commit = [&] {
        deviceGroups.update([&](auto& list) { list = std::move(groups); });
        users.update([&](auto& list) { list = std::move(cachedUsers); });
        peers.update([&](auto& list) { list = std::move(cachedPeers); });
    };
    // Throws on a bad item, which ends the reading at that point.
    const auto objectOf = [](const Json& item) -> const Json& {
        if (!item.is_object()) throw std::runtime_error("an item is not an object: " + item.dump());
        return item;
    };
    try {
        if (const auto list = cache.find("device_groups"); list != cache.end() && list->is_array())
            for (const Json& item : *list) groups.push_back(vorns::DeviceGroupPayload::fromJson(objectOf(item)));
        if (const auto list = cache.find("users"); list != cache.end() && list->is_array())
            for (const Json& item : *list) cachedUsers.push_back(vorns::UserPayload::fromJson(objectOf(item)));
        const auto list = cache.find("peers");
        const bool hasPeers = list != cache.end() && list->is_array();
        if (hasPeers)
            for (const Json& item : *list) cachedPeers.push_back(Peer::fromJson(objectOf(item)));
        commit();
        if (hasPeers) callbackPeerUpdate();
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "load group cache: {}", e.what());
        // What was read before the bad item is still shown. If the third user is bad, all groups
        // and two users appear, but no peers, as those are read last.
        commit();
    }
}

QCoro::Task<> GroupModel::reset() {
    // The visible state is cleared before the bridge is needed, so it goes even when the session
    // object is no longer there.
    pullError.set(QString());
    deviceGroups.update([](auto& list) { list.clear(); });
    users.update([](auto& list) { list.clear(); });
    peers.update([](auto& list) { list.clear(); });
    selectedAccessibleItemName.set(QString());
    const std::weak_ptr<FFI> weak = m_ffi;
    std::shared_ptr<bridge::QuillmarImpl> bind;
    if (const std::shared_ptr<FFI> ffi = weak.lock(); ffi && ffi->instanceAlive())
        bind = native_model::PlatformFFI::of(ffi->instance()).sharedBind();
    if (!bind) co_return;
    try {
        // Removes the stored copy too, so that the lists of the old sign-in are not kept after the
        // reset.
        co_await bind->mainClearGroup();
    } catch (const std::exception& e) {
        if (weak.lock()) VORN_WARN(kTarget, "group clear: {}", e.what());
    }
}

// The key is the handle for taking the listener out again, so the same one must go to
// removePeerUpdateListener.
void GroupModel::addPeerUpdateListener(const QString& key, PeerUpdateListener listener) {
    m_peerUpdateListeners.add(key, std::move(listener));
}

void GroupModel::removePeerUpdateListener(const QString& key) { m_peerUpdateListeners.remove(key); }

// Called after `peers` has been replaced, by fetch and by applyCache, so listeners that read the
// list see the new one.
void GroupModel::callbackPeerUpdate() { m_peerUpdateListeners.notify(); }

}  // namespace quillmar::model
