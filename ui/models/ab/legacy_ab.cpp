/*
 * Keeps an address book that travels as one document: a pull replaces the lists in memory, and a
 * change sends the whole book back. The change operations edit the observable peers, tags and
 * colours first and then await pushAb, which serialises all three. A failed push does not undo the
 * edit; it is reported through pushError and the operation's result. The document is JSON text
 * inside the "data" member, and the tag colours are JSON text inside that document, so _serialize
 * and _deserialize must agree on both layers.
 */
#include "ui/models/ab/legacy_ab.h"

#include <QSet>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/group_model.h"
#include "ui/models/session_shell.h"
#include "ui/models/user_model.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "ab_model";
constexpr int kToastMs = 3000;
const QString kPath = QStringLiteral("/api/ab");

// A tag that is not a text is kept as its JSON form, so the number 5 becomes the tag "5".
QString itemText(const OrderedJson& item) {
    return QString::fromStdString(item.is_string() ? item.get<std::string>() : item.dump());
}

// Compares exactly the fields that _merge can write. A field added to _merge must be added here
// too, or syncFromRecent will not notice its change and will not push it.
bool peerSyncEqual(const Peer& a, const Peer& b) {
    return a.hash == b.hash && a.username == b.username && a.platform == b.platform && a.hostname == b.hostname &&
           a.alias == b.alias;
}

}  // namespace

// Runs under pullAb, which keeps the book alive across the wait. Failures end in the catch below,
// so the caller gets false rather than an exception.
QCoro::Task<bool> LegacyAb::pullAbImpl(bool quiet) {
    // Stays 0 when no response arrives, so a network failure is never taken for a 401 by
    // signOutOnRefusal.
    int statusCode = 0;
    bool inStep = false;
    try {
        const AbRequest request{.method = utils::HttpMethod::get, .path = kPath, .body = {}, .acceptGzip = true};
        QCoro::Task<utils::HttpResponse> sent = sendAbRequest(m_ffi, request);
        const utils::HttpResponse response = co_await std::move(sent);
        if (!ffi()) co_return false;
        statusCode = response.statusCode;
        const QString text = bodyText(response);
        // A body of "null", in any letter case, empties the book, whereas an empty body leaves it
        // as it was.
        if (text.toLower() == QStringLiteral("null")) {
            tags.update([](QStringList& list) { list.clear(); });
            tagColors.update([](TagColors& colors) { colors.clear(); });
            peers.update([](QList<Peer>& list) { list.clear(); });
        } else if (!text.isEmpty()) {
            const OrderedJson reply = ab_model::_jsonDecodeRespMap(text, statusCode);
            // Thrown before the book is touched, so an error reply leaves the peers and tags of
            // the last pull in place.
            if (const auto error = replyError(reply)) throw AbReplyError(error->toStdString());
            if (const auto data = reply.find("data"); data != reply.end()) {
                if (!data->is_string()) throw AbReplyError("\"data\" is not a text");
                const OrderedJson document = OrderedJson::parse(data->get<std::string>());
                if (!document.is_null()) _deserialize(document);
                // Reached only when _deserialize did not throw; a partly read document leaves the
                // pull marked as failed.
                inStep = true;
            }
        }
    } catch (const std::exception& e) {
        if (ffi()) VORN_WARN(kTarget, "pull legacy ab: {}", e.what());
        if (!quiet) setPullFailure(QString::fromUtf8(e.what()));
        inStep = false;
    }
    // Must follow the catch block, because it acts only when pullError has been set.
    signOutOnRefusal(statusCode);
    co_return inStep;
}

// Reads into local lists and then replaces the book's lists, also when the document turns out bad
// midway. If the third peer is not an object, the book ends up with the tags, the first two peers
// and no colours, and the exception goes on to pullAbImpl.
void LegacyAb::_deserialize(const OrderedJson& document) {
    QSet<QString> online;
    for (const Peer& peer : peers())
        if (peer.online) online.insert(peer.id);
    QStringList newTags;
    QList<Peer> newPeers;
    TagColors newColors;
    // Online state is carried over by id from the old list, so a pull does not reset it; a peer
    // new to the book starts offline. The lists are moved out, so this may run only once per call.
    const auto commit = [&] {
        for (Peer& peer : newPeers) peer.online = online.contains(peer.id);
        tags.update([&](QStringList& list) { list = std::move(newTags); });
        peers.update([&](QList<Peer>& list) { list = std::move(newPeers); });
        tagColors.update([&](TagColors& colors) { colors = std::move(newColors); });
    };
    try {
        if (const auto list = document.find("tags"); list != document.end() && list->is_array())
            for (const OrderedJson& item : *list) newTags.push_back(itemText(item));
        if (const auto list = document.find("peers"); list != document.end() && list->is_array()) {
            for (const OrderedJson& item : *list) {
                if (!item.is_object()) throw AbReplyError("a peer of the address book is not an object");
                newPeers.push_back(Peer::fromJson(item));
            }
        }
        if (const auto colors = document.find("tag_colors"); colors != document.end() && colors->is_string()) {
            const OrderedJson decoded = OrderedJson::parse(colors->get<std::string>());
            if (!decoded.is_object()) throw AbReplyError("\"tag_colors\" is not an object");
            for (const auto& [tag, color] : decoded.items()) {
                if (!color.is_number_integer()) throw AbReplyError("the colour of tag " + tag + " is not an integer");
                // Going through a signed 64-bit value lets colours written as negative 32-bit
                // numbers keep their bits: -16777216 becomes 0xFF000000.
                newColors.push_back({QString::fromStdString(tag), static_cast<quint32>(color.get<std::int64_t>())});
            }
        }
    } catch (...) {
        commit();
        throw;
    }
    commit();
    // Skipped when the document was bad; _serialize fills the gaps again before a push.
    fillMissingColors();
}

OrderedJson LegacyAb::_serialize() {
    // Comes first so that every tag is sent with a colour, including tags added since the last
    // fill.
    fillMissingColors();
    OrderedJson peerList = OrderedJson::array();
    for (const Peer& peer : peers()) peerList.push_back(peer.toCustomJson(true));
    OrderedJson colors = OrderedJson::object();
    for (const auto& [tag, color] : tagColors()) colors[tag.toStdString()] = color;
    OrderedJson tagList = OrderedJson::array();
    for (const QString& tag : tags()) tagList.push_back(tag.toStdString());
    // The colours go out as a text rather than an object, since _deserialize ignores "tag_colors"
    // unless it is a string.
    return {{"tags", std::move(tagList)}, {"peers", std::move(peerList)}, {"tag_colors", colors.dump()}};
}

// Sends the whole book as it stands at the call. The body is built before the wait, so an edit
// made while the request runs is not part of it and needs a push of its own.
QCoro::Task<bool> LegacyAb::pushAb(PushOptions options) {
    VORN_INFO(kTarget, "pushAb: toastIfFail:{}, toastIfSucc:{}", options.toastIfFail, options.toastIfSucc);
    const std::shared_ptr<BaseAb> self = shared_from_this();
    // When nobody is signed in, nothing is sent and no error is set, but the edit that led here
    // stays in memory.
    if (const std::shared_ptr<FFI> session = ffi(); !session || !session->userModel->isLogin()) co_return false;
    pushError.set(QString());
    peers.update([](QList<Peer>&) {});
    const OrderedJson body{{"data", _serialize().dump()}};
    std::optional<QString> failure;
    try {
        const AbRequest request{.method = utils::HttpMethod::post, .path = kPath, .body = jsonText(body)};
        QCoro::Task<utils::HttpResponse> sent = sendAbRequest(m_ffi, request);
        const utils::HttpResponse response = co_await std::move(sent);
        const QString text = bodyText(response);
        // A 200 with an empty or "null" body is success without decoding. Any other reply must be
        // a JSON object, and then fails only through "error" or its status: a 200 with {}
        // succeeds, a 500 with {} gives "HTTP 500", and a 200 with the plain text "ok" fails in
        // the decoder.
        if (response.statusCode != 200 || !(text.isEmpty() || text.toLower() == QStringLiteral("null"))) {
            const OrderedJson reply = ab_model::_jsonDecodeRespMap(text, response.statusCode);
            if (const auto error = replyError(reply)) {
                failure = *error;
            } else if (response.statusCode != 200) {
                failure = QStringLiteral("HTTP %1").arg(response.statusCode);
            }
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Locked again because the window may have closed during the wait. In that case the answer is
    // false, even if the server took the book.
    const std::shared_ptr<FFI> session = ffi();
    if (!session) co_return false;
    SessionShell& shell = session->shell();
    if (failure) {
        // Set whether or not a toast is wanted, so a silent push still leaves its failure to be
        // shown. It stays until the next push by a signed-in user clears it.
        pushError.set(shell.translate(QStringLiteral("push_ab_failed_tip")) + QStringLiteral(": ") +
                      shell.translate(*failure));
        if (options.toastIfFail) shell.showToast(pushError(), kToastMs, true);
        co_return false;
    }
    if (options.toastIfSucc) shell.showToast(shell.translate(QStringLiteral("Successful")), kToastMs, false);
    co_return true;
}

QCoro::Task<std::optional<QString>> LegacyAb::addPeers(std::vector<OrderedJson>& objects) {
    for (OrderedJson& object : objects) {
        // Removed before the peer is built, so the password reaches neither the book nor the
        // pushed document.
        object.erase("password");
        const Peer source = Peer::fromJson(object);
        peers.update([&](QList<Peer>& list) {
            const auto held =
                std::find_if(list.begin(), list.end(), [&](const Peer& peer) { return peer.id == source.id; });
            if (held == list.end()) {
                list.push_back(source);
            } else {
                // The order matters: the given object overwrites first, and the group then fills
                // only what is still empty. An id given twice in one call lands here the second
                // time and is merged instead of added again.
                _merge(source, *held);
                _mergePeerFromGroup(*held);
            }
        });
    }
    QCoro::Task<bool> push = pushAb(PushOptions{});
    const bool pushed = co_await std::move(push);
    std::optional<QString> answer;
    // The peers stay in the book even when this text is returned.
    if (!pushed) answer = QStringLiteral("Failed to push to server");
    co_return answer;
}

QCoro::Task<bool> LegacyAb::deletePeers(QStringList ids) {
    peers.update([&](QList<Peer>& list) { list.removeIf([&](const Peer& peer) { return ids.contains(peer.id); }); });
    QCoro::Task<bool> push = pushAb(PushOptions{});
    co_return co_await std::move(push);
}

QCoro::Task<bool> LegacyAb::changeAlias(QString alias, QString id) {
    // An unknown id ends here, without a push.
    if (!findPeer(id)) co_return false;
    peers.update([&](QList<Peer>& list) {
        for (Peer& peer : list) {
            if (peer.id != id) continue;
            peer.alias = alias;
            break;
        }
    });
    QCoro::Task<bool> push = pushAb(PushOptions{});
    co_return co_await std::move(push);
}

// The given list replaces each peer's tags instead of adding to them, and names missing from the
// book's own tag list are not added there.
QCoro::Task<bool> LegacyAb::changeTagForPeers(QStringList ids, QStringList newTags) {
    peers.update([&](QList<Peer>& list) {
        for (Peer& peer : list)
            if (ids.contains(peer.id)) peer.tags = newTags;
    });
    QCoro::Task<bool> push = pushAb(PushOptions{});
    co_return co_await std::move(push);
}

// The passed colours are ignored; fillMissingColors chooses one for each new tag that has none.
QCoro::Task<bool> LegacyAb::addTags(QStringList newTags, TagColors) {
    tags.update([&](QStringList& list) {
        for (const QString& tag : newTags)
            if (!list.contains(tag)) list.push_back(tag);
    });
    fillMissingColors();
    QCoro::Task<bool> push = pushAb(PushOptions{});
    co_return co_await std::move(push);
}

QCoro::Task<bool> LegacyAb::renameTag(QString oldName, QString newName) {
    // Also refuses renaming an existing tag to its own name, since that name is found in the list.
    if (tags().contains(newName)) {
        showErrorToast(QStringLiteral("Tag %1 already exists").arg(newName));
        co_return false;
    }
    tags.update([&](QStringList& list) {
        for (QString& tag : list)
            if (tag == oldName) tag = newName;
    });
    peers.update([&](QList<Peer>& list) {
        for (Peer& peer : list)
            for (QString& tag : peer.tags)
                if (tag == oldName) tag = newName;
    });
    // Carries the colour over to the new name. Otherwise fillMissingColors would pick a fresh one
    // during the push, and the entry of the old name would stay behind. The moved entry goes to
    // the end of the colour order.
    if (const std::optional<quint32> color = colorOf(oldName)) {
        tagColors.update([&](TagColors& colors) {
            colors.removeIf([&](const auto& entry) { return entry.first == oldName; });
            colors.push_back({newName, *color});
        });
    }
    QCoro::Task<bool> push = pushAb(PushOptions{});
    co_return co_await std::move(push);
}

QCoro::Task<bool> LegacyAb::setTagColor(QString tag, quint32 color) {
    if (tags().contains(tag)) {
        tagColors.update([&](TagColors& colors) {
            for (auto& entry : colors) {
                if (entry.first != tag) continue;
                entry.second = color;
                // Leaves only the update callback; the push below still follows.
                return;
            }
            colors.push_back({tag, color});
        });
    }
    QCoro::Task<bool> push = pushAb(PushOptions{});
    co_return co_await std::move(push);
}

// The tag has to go from four places: the selection, the tag list, the colours and the peers. The
// selection is that of the model's current book, which is reached through the session and skipped
// when the window is gone.
QCoro::Task<bool> LegacyAb::deleteTag(QString tag) {
    if (const std::shared_ptr<FFI> session = ffi())
        session->abModel->current()->selectedTags.update([&](QStringList& list) { list.removeAll(tag); });
    tags.update([&](QStringList& list) { list.removeAll(tag); });
    tagColors.update(
        [&](TagColors& colors) { colors.removeIf([&](const auto& entry) { return entry.first == tag; }); });
    peers.update([&](QList<Peer>& list) {
        for (Peer& peer : list) peer.tags.removeOne(tag);
    });
    QCoro::Task<bool> push = pushAb(PushOptions{});
    co_return co_await std::move(push);
}

QCoro::Task<bool> LegacyAb::changePersonalHashPassword(QString id, QString hash) {
    const Peer* held = findPeer(id);
    // An unknown peer or an unchanged hash counts as done and costs no request. The pointer is
    // used only here, before the update changes the list.
    if (!held || held->hash == hash) co_return true;
    peers.update([&](QList<Peer>& list) {
        for (Peer& peer : list) {
            if (peer.id != id) continue;
            peer.hash = hash;
            break;
        }
    });
    QCoro::Task<bool> push = pushAb(PushOptions{.toastIfFail = false, .toastIfSucc = false});
    co_return co_await std::move(push);
}

QCoro::Task<bool> LegacyAb::changeSharedPassword(QString, QString) { co_return false; }

// Adds recent peers the book lacks and merges the others, and pushes only if something really
// changed. Without that check, each sync would send the whole book.
QCoro::Task<> LegacyAb::syncFromRecent(QList<Peer> recent) {
    bool changed = false;
    peers.update([&](QList<Peer>& list) {
        for (const Peer& peer : recent) {
            const auto held =
                std::find_if(list.begin(), list.end(), [&](const Peer& mine) { return mine.id == peer.id; });
            if (held == list.end()) {
                list.push_back(Peer::copy(peer));
                changed = true;
                continue;
            }
            // A copy is needed because _merge writes into the held peer in place, leaving nothing
            // to compare against.
            const Peer before = Peer::copy(*held);
            _merge(peer, *held);
            if (!peerSyncEqual(*held, before)) changed = true;
        }
    });
    if (!changed) co_return;
    QCoro::Task<bool> push = pushAb(PushOptions{.toastIfFail = false, .toastIfSucc = false});
    co_await std::move(push);
    // The refresh follows whether or not the push succeeded, since the list in memory has changed
    // either way.
    if (const std::shared_ptr<FFI> session = ffi()) session->abModel->_refreshTab();
}

// The source wins for hash, username, hostname and platform, but the book wins for the alias, so a
// name set in the book survives. An empty source field never erases anything. A book peer with
// username "guest" and no alias, merged with hostname "pc2", alias "Office" and no username, ends
// with "guest", "pc2" and "Office".
void LegacyAb::_merge(const Peer& source, Peer& bookPeer) {
    if (!source.hash.isEmpty()) bookPeer.hash = source.hash;
    if (!source.username.isEmpty()) bookPeer.username = source.username;
    if (!source.hostname.isEmpty()) bookPeer.hostname = source.hostname;
    if (!source.platform.isEmpty()) bookPeer.platform = source.platform;
    if (bookPeer.alias.isEmpty()) bookPeer.alias = source.alias;
}

// Unlike _merge, this fills only empty fields, so the group never overrides the book. Only the
// first group peer with the id is used, and hash and alias are left alone.
void LegacyAb::_mergePeerFromGroup(Peer& bookPeer) const {
    const std::shared_ptr<FFI> session = ffi();
    if (!session) return;
    for (const Peer& peer : session->groupModel->peers()) {
        if (peer.id != bookPeer.id) continue;
        if (bookPeer.username.isEmpty()) bookPeer.username = peer.username;
        if (bookPeer.hostname.isEmpty()) bookPeer.hostname = peer.hostname;
        if (bookPeer.platform.isEmpty()) bookPeer.platform = peer.platform;
        return;
    }
}

}  // namespace quillmar::model
