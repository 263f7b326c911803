/*
 * Keeps one address book in step with the API server, which knows it by the profile's guid.
 * pullAbImpl fetches peers and then tags and replaces the stored lists. Most edits go through act,
 * which sends one request and turns its outcome into a bool; they change the server's copy and
 * leave the stored lists as they are. syncFromRecent works the other way round: trySyncOnePeer
 * changes the stored peer first and then sends the difference. The session can end during any
 * wait, so ffi() is asked again before the session is used.
 */
#include "ui/models/ab/ab.h"

#include <QHash>
#include <QUrl>

#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/name_colors.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/paged_list.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ab_model";

std::string text(const QString& value) { return value.toStdString(); }

OrderedJson textList(const QStringList& values) {
    OrderedJson list = OrderedJson::array();
    for (const QString& value : values) list.push_back(text(value));
    return list;
}

// Puts `item` in place of the entry of the same key, or appends it.
template <class Item, class KeyOf>
void replaceOrAppend(QList<Item>& list, QHash<QString, qsizetype>& places, Item item, KeyOf keyOf) {
    const QString key = keyOf(item);
    // A repeated key keeps its first position but takes the last content: ids a, b, a give a (the
    // second one), b. `places` holds list indexes, so it must start empty together with the list,
    // and nothing may be removed in between.
    if (const auto place = places.constFind(key); place != places.constEnd()) {
        list[*place] = std::move(item);
        return;
    }
    places.insert(key, list.size());
    list.push_back(std::move(item));
}

}  // namespace

QString Ab::guidPath(const char* prefix) const { return QString::fromLatin1(prefix) + m_profile.guid; }

// `quiet` holds back only the message; the status code is handed on either way. It is 0 when the
// failure came before a status was known.
void Ab::fetchFailed(const QString& failure, bool quiet, int statusCode) {
    if (!quiet) setPullFailure(failure);
    signOutOnRefusal(statusCode);
}

QCoro::Task<bool> Ab::pullAbImpl(bool quiet) {
    QList<Peer> newPeers;
    QCoro::Task<bool> fetchPeers = _fetchPeers(newPeers, quiet);
    const bool peersOk = co_await std::move(fetchPeers);
    // With the session gone the stored lists are left untouched and the pull counts as failed.
    if (!ffi()) co_return false;
    // Runs after a failed fetch too, so the list then holds whatever was gathered before the
    // failure, perhaps nothing. The tags are still fetched, and the result is true only if both
    // fetches succeeded.
    peers.update([&](QList<Peer>& list) { list = std::move(newPeers); });
    QList<vorns::AbTag> newTags;
    QCoro::Task<bool> fetchTags = _fetchTags(newTags, quiet);
    const bool tagsOk = co_await std::move(fetchTags);
    if (!ffi()) co_return false;
    QStringList names;
    TagColors colors;
    // One pass fills both lists, so names and colours have the same order and length.
    for (const vorns::AbTag& tag : newTags) {
        names.push_back(tag.name);
        colors.push_back({tag.name, tag.color});
    }
    tags.update([&](QStringList& list) { list = std::move(names); });
    tagColors.update([&](TagColors& stored) { stored = std::move(colors); });
    co_return peersOk&& tagsOk;
}

QCoro::Task<bool> Ab::_fetchPeers(QList<Peer>& out, bool quiet) {
    int statusCode = 0;
    std::optional<QString> failure;
    try {
        std::shared_ptr<bridge::QuillmarImpl> bind;
        // The session pointer ends with this statement and only the bridge is held across the
        // waits, so a fetch in progress does not keep the session alive.
        if (const std::shared_ptr<FFI> session = ffi())
            bind = native_model::PlatformFFI::of(session->instance()).sharedBind();
        if (!bind) co_return false;
        const QString apiServer = co_await bind->mainGetApiServer();
        utils::PagedRequest request{.url = QUrl(apiServer + QStringLiteral("/api/ab/peers")),
                                    .method = utils::HttpMethod::post,
                                    .params = {{QStringLiteral("ab"), m_profile.guid}},
                                    .headers = abHeaders(*bind)};
        QCoro::Task<utils::PagedList> pull = utils::pullPages(bind, std::move(request));
        const utils::PagedList list = co_await std::move(pull);
        statusCode = list.statusCode;
        QHash<QString, qsizetype> places;
        for (const OrderedJson& item : list.data) {
            if (!item.is_object()) throw AbReplyError("a peer of the address book is not an object");
            // Peers are added before list.error is looked at, so those delivered along with an
            // error stay in `out`.
            replaceOrAppend(out, places, Peer::fromJson(item), [](const Peer& peer) { return peer.id; });
        }
        failure = list.error;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure) co_return true;
    // Without a session there is nobody to tell, so the failure is neither logged nor passed on.
    if (!ffi()) co_return false;
    VORN_WARN(kTarget, "fetch peers of {}: {}", text(name()), text(*failure));
    fetchFailed(*failure, quiet, statusCode);
    co_return false;
}

QCoro::Task<bool> Ab::_fetchTags(QList<vorns::AbTag>& out, bool quiet) {
    int statusCode = 0;
    std::optional<QString> failure;
    try {
        const AbRequest request{.method = utils::HttpMethod::post, .path = guidPath("/api/ab/tags/")};
        QCoro::Task<utils::HttpResponse> sent = sendAbRequest(m_ffi, request);
        const utils::HttpResponse response = co_await std::move(sent);
        // Stored before anything below can throw, so that fetchFailed gets the code even when the
        // body cannot be decoded.
        statusCode = response.statusCode;
        // Decoding comes before the status test, so an error it throws is reported in place of the
        // bare "HTTP 500" text.
        const OrderedJson list = ab_model::_jsonDecodeRespList(bodyText(response), statusCode);
        if (statusCode != 200) throw AbReplyError("HTTP " + std::to_string(statusCode));
        QHash<QString, qsizetype> places;
        for (const OrderedJson& item : list) {
            if (!item.is_object()) throw AbReplyError("a tag of the address book is not an object");
            replaceOrAppend(out, places, vorns::AbTag::fromJson(nlohmann::json(item)),
                            [](const vorns::AbTag& tag) { return tag.name; });
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure) co_return true;
    if (!ffi()) co_return false;
    VORN_WARN(kTarget, "fetch tags of {}: {}", text(name()), text(*failure));
    fetchFailed(*failure, quiet, statusCode);
    co_return false;
}

// Returns true only when the server's answer holds no refusal. A refusal is shown to the user as a
// toast, while an exception, such as one from sending or decoding, is just logged under
// `logPrefix`; callers see false for both.
QCoro::Task<bool> Ab::act(utils::HttpMethod method, QString path, OrderedJson body, const char* logPrefix) {
    // Holds the book alive over the wait, as showErrorToast is called on it afterwards.
    const std::shared_ptr<BaseAb> self = shared_from_this();
    QString refusal;
    try {
        const AbRequest request{.method = method, .path = std::move(path), .body = jsonText(body)};
        QCoro::Task<utils::HttpResponse> sent = sendAbRequest(m_ffi, request);
        const utils::HttpResponse response = co_await std::move(sent);
        refusal = ab_model::_jsonDecodeActionResp(response);
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "{}{}", logPrefix, e.what());
        co_return false;
    }
    if (refusal.isEmpty()) co_return true;
    showErrorToast(refusal);
    co_return false;
}

// No value means success, otherwise the text of the first failure. Peers sent before that failure
// stay added and the rest are not tried. `objects` is taken by reference and edited in place, so
// it must outlive the task.
QCoro::Task<std::optional<QString>> Ab::addPeers(std::vector<OrderedJson>& objects) {
    const std::shared_ptr<BaseAb> self = shared_from_this();
    std::optional<QString> answer;
    try {
        for (OrderedJson& object : objects) {
            // A peer already in the book is skipped without an error. An object with no string
            // "id" cannot be looked up and is sent as it is.
            const auto id = object.find("id");
            if (id != object.end() && id->is_string() && findPeer(QString::fromStdString(id->get<std::string>())))
                continue;
            // A personal book takes only the hash and a shared one only the password, so the other
            // key is dropped before sending.
            object.erase(m_personal ? "password" : "hash");
            const AbRequest request{
                .method = utils::HttpMethod::post, .path = guidPath("/api/ab/peer/add/"), .body = jsonText(object)};
            QCoro::Task<utils::HttpResponse> sent = sendAbRequest(m_ffi, request);
            const utils::HttpResponse response = co_await std::move(sent);
            if (QString refusal = ab_model::_jsonDecodeActionResp(response); !refusal.isEmpty()) {
                answer = std::move(refusal);
                break;
            }
        }
    } catch (const std::exception& e) {
        answer = QString::fromUtf8(e.what());
    }
    co_return answer;
}

QCoro::Task<bool> Ab::deletePeers(QStringList ids) {
    QCoro::Task<bool> done =
        act(utils::HttpMethod::delete_, guidPath("/api/ab/peer/"), textList(ids), "deletePeers err: ");
    co_return co_await std::move(done);
}

QCoro::Task<bool> Ab::changeAlias(QString alias, QString id) {
    const OrderedJson body{{"id", text(id)}, {"alias", text(alias)}};
    QCoro::Task<bool> done = act(utils::HttpMethod::put, guidPath("/api/ab/peer/update/"), body, "changeAlias err: ");
    co_return co_await std::move(done);
}

// Sends one request per peer and stops at the first failure, with no rollback: for a, b, c with b
// refused, a has the new tags and c was never sent. `newTags` is the full list for each peer, not
// an addition.
QCoro::Task<bool> Ab::changeTagForPeers(QStringList ids, QStringList newTags) {
    const std::shared_ptr<BaseAb> self = shared_from_this();
    for (const QString& id : ids) {
        const OrderedJson body{{"id", text(id)}, {"tags", textList(newTags)}};
        QCoro::Task<bool> done =
            act(utils::HttpMethod::put, guidPath("/api/ab/peer/update/"), body, "changeTagForPeers err: ");
        if (!co_await std::move(done)) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Ab::addTags(QStringList newTags, TagColors colors) {
    const std::shared_ptr<BaseAb> self = shared_from_this();
    for (const QString& tag : newTags) {
        std::optional<quint32> color;
        // No break, so the last entry of a repeated name wins. A tag without an entry gets a
        // colour worked out from its name and colorValues().
        for (const auto& [name, value] : colors)
            if (name == tag) color = value;
        if (!color) color = common::str2color2(tag, colorValues());
        const OrderedJson body{{"name", text(tag)}, {"color", *color}};
        QCoro::Task<bool> done = act(utils::HttpMethod::post, guidPath("/api/ab/tag/add/"), body, "addTags err: ");
        if (!co_await std::move(done)) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Ab::renameTag(QString oldName, QString newName) {
    // Checked against the stored tags before any request. The comparison is case-sensitive, so
    // "Work" to "work" may pass, while renaming a stored tag to its own name is refused.
    if (tags().contains(newName)) {
        showErrorToast(QStringLiteral("Tag %1 already exists").arg(newName));
        co_return false;
    }
    const OrderedJson body{{"old", text(oldName)}, {"new", text(newName)}};
    QCoro::Task<bool> done = act(utils::HttpMethod::put, guidPath("/api/ab/tag/rename/"), body, "renameTag err: ");
    co_return co_await std::move(done);
}

QCoro::Task<bool> Ab::setTagColor(QString tag, quint32 color) {
    const OrderedJson body{{"name", text(tag)}, {"color", color}};
    QCoro::Task<bool> done = act(utils::HttpMethod::put, guidPath("/api/ab/tag/update/"), body, "setTagColor err: ");
    co_return co_await std::move(done);
}

QCoro::Task<bool> Ab::deleteTag(QString tag) {
    QCoro::Task<bool> done =
        act(utils::HttpMethod::delete_, guidPath("/api/ab/tag/"), textList({tag}), "deleteTag err: ");
    co_return co_await std::move(done);
}

QCoro::Task<bool> Ab::_setPassword(OrderedJson body) {
    QCoro::Task<bool> done =
        act(utils::HttpMethod::put, guidPath("/api/ab/peer/update/"), std::move(body), "changeSharedPassword err: ");
    co_return co_await std::move(done);
}

QCoro::Task<bool> Ab::changeSharedPassword(QString id, QString password) {
    // The counterpart of changePersonalHashPassword: each refuses the other kind of book before a
    // request is made, so a plain password is sent only for a shared one.
    if (m_personal) co_return false;
    QCoro::Task<bool> done = _setPassword(OrderedJson{{"id", text(id)}, {"password", text(password)}});
    co_return co_await std::move(done);
}

QCoro::Task<bool> Ab::changePersonalHashPassword(QString id, QString hash) {
    if (!m_personal) co_return false;
    // A peer that is not in the book has no hash to update, which counts as success.
    if (!findPeer(id)) co_return true;
    QCoro::Task<bool> done = _setPassword(OrderedJson{{"id", text(id)}, {"hash", text(hash)}});
    co_return co_await std::move(done);
}

QCoro::Task<> Ab::syncFromRecent(QList<Peer> recent) {
    const std::shared_ptr<BaseAb> self = shared_from_this();
    bool accepted = false;
    bool hashChanged = false;
    QStringList ids;
    // The IDs are copied first because trySyncOnePeer replaces the stored list while this loop is
    // still running.
    for (const Peer& peer : peers()) ids.push_back(peer.id);
    try {
        for (const QString& id : ids) {
            const auto match =
                std::find_if(recent.begin(), recent.end(), [&](const Peer& peer) { return peer.id == id; });
            if (match == recent.end()) continue;
            QCoro::Task<bool> synced = trySyncOnePeer(id, Peer::copy(*match), hashChanged);
            if (co_await std::move(synced)) accepted = true;
        }
    } catch (const std::exception& e) {
        // An exception ends the loop, but the steps below still run, since peers handled earlier
        // may already have changed the stored list.
        VORN_WARN(kTarget, "syncFromRecent err: {}", e.what());
    }
    const std::shared_ptr<FFI> session = ffi();
    if (!session) co_return;
    // The new values were already stored by trySyncOnePeer; this update changes nothing in the
    // list and is made only when this book is the current one.
    if (accepted && session->abModel->currentName() == name()) peers.update([](QList<Peer>&) {});
    // Depends on the hash alone and not on `accepted`: the stored hash is new even if the server
    // refused it.
    if (hashChanged) session->abModel->_saveCache();
}

// Sends only the fields that differ. With stored hostname "pc1" and username "ann", and recent
// "pc2" and "", just the hostname goes out. False means nothing to send or a refusal.
// `hashChanged` is only ever set to true, so one variable can serve a whole loop.
QCoro::Task<bool> Ab::trySyncOnePeer(QString id, Peer recent, bool& hashChanged) {
    // `held` points into this copy, and there is no wait between taking it and storing it back, so
    // no other change to the list is overwritten.
    QList<Peer> list = peers();
    const auto held = std::find_if(list.begin(), list.end(), [&](const Peer& peer) { return peer.id == id; });
    if (held == list.end()) co_return false;
    OrderedJson changes = OrderedJson::object();
    if (held->same_server != true) {
        const std::pair<const char*, QString Peer::*> fields[] = {
            {"username", &Peer::username}, {"hostname", &Peer::hostname}, {"platform", &Peer::platform}};
        for (const auto& [key, member] : fields) {
            const QString& value = recent.*member;
            // An empty recent value means nothing is known, so it never wipes a stored one.
            if (value.isEmpty() || value == (*held).*member) continue;
            (*held).*member = value;
            changes[key] = text(value);
        }
    }
    if (m_personal && !recent.hash.isEmpty() && recent.hash != held->hash) {
        held->hash = recent.hash;
        changes["hash"] = text(recent.hash);
        hashChanged = true;
    }
    // Must come before "id" is added, or `changes` would never be empty and each peer would cost a
    // request.
    if (changes.empty()) co_return false;
    // Stored before the request and not taken back on a refusal, so the next sync finds no
    // difference for these fields and does not send them again until a pull brings other values.
    peers.update([&](QList<Peer>& stored) { stored = std::move(list); });
    changes["id"] = text(id);
    const AbRequest request{
        .method = utils::HttpMethod::put, .path = guidPath("/api/ab/peer/update/"), .body = jsonText(changes)};
    QCoro::Task<utils::HttpResponse> sent = sendAbRequest(m_ffi, request);
    const utils::HttpResponse response = co_await std::move(sent);
    const QString refusal = ab_model::_jsonDecodeActionResp(response);
    if (refusal.isEmpty()) co_return true;
    VORN_WARN(kTarget, "syncOnePeer errMsg: {}", text(refusal));
    co_return false;
}

}  // namespace quillmar::model
