// The address-book model's changes of books: each goes to one book, is followed by a quiet pull
// of a per-item book, and writes the cache.

#include <QJsonArray>
#include <QJsonValue>

#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab/legacy_ab.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"

namespace quillmar::model {

namespace {

// A change starts on its book, is awaited, and is followed by the pull whether or not the book
// accepted it, so the lists show what the server holds. `changeCurrent` is the common ending for
// the simple edits; the others spell out the same steps because they add work between the pull and
// the cache write. The model can go away during an await, so a weak pointer is tested before its
// members are used again. Adding peers and switching the sync on or off also set
// `fullSyncPending`, which makes the next sync read the whole recent list.
constexpr const char* kTarget = "ab_model";
constexpr int kToastMs = 3000;

// Null and undefined both become null. Lists and objects are converted recursively, so nested
// values follow the same rules.
nlohmann::json looseJson(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double: {
            const double number = value.toDouble();
            // Qt hands over numbers as doubles, so a whole one is turned back into an integer for
            // code that expects one: 3.0 becomes 3, while 2.5 stays a double.
            if (number == static_cast<double>(static_cast<qint64>(number))) return static_cast<qint64>(number);
            return number;
        }
        case QJsonValue::String:
            return value.toString().toStdString();
        case QJsonValue::Array: {
            nlohmann::json list = nlohmann::json::array();
            for (const QJsonValue& item : value.toArray()) list.push_back(looseJson(item));
            return list;
        }
        case QJsonValue::Object: {
            nlohmann::json object = nlohmann::json::object();
            const QJsonObject map = value.toObject();
            for (auto it = map.begin(); it != map.end(); ++it) object[it.key().toStdString()] = looseJson(it.value());
            return object;
        }
        default:
            return nullptr;
    }
}

// A peer map as the books receive it: read as a peer record (throws when it is not one), its
// members in the record's order, only those the map has.
OrderedJson peerObject(const QJsonObject& map) {
    // The plain JSON type sorts its keys, so it serves only to read the peer and to tell which
    // members were given. The order comes from the record's own output.
    const nlohmann::json loose = looseJson(QJsonValue(map));
    const OrderedJson full = Peer::fromJson(loose).toJson();
    OrderedJson object = OrderedJson::object();
    // The value is the record's, not the map's. A key the record does not write is dropped, and a
    // default the map did not give is not sent as if it had been chosen.
    for (const auto& [key, value] : full.items())
        if (loose.contains(key)) object[key] = value;
    return object;
}

}  // namespace

// Without a name this takes the book that is current at this moment. The local shared pointer
// keeps that book alive through the pull even if the model's list is replaced meanwhile.
QCoro::Task<> AbModel::pullNonLegacyAfterChange(std::optional<QString> name) {
    const std::shared_ptr<BaseAb> book = name ? bookOf(*name) : current();
    if (!book || dynamic_cast<LegacyAb*>(book.get())) co_return;
    QCoro::Task<> pull = book->pullAb(true);
    co_await std::move(pull);
}

// `change` is already running when it is passed in. The result is the answer of the change alone;
// how the pull went does not alter it.
QCoro::Task<bool> AbModel::changeCurrent(QCoro::Task<bool> change, bool refreshPeers) {
    const std::weak_ptr<FFI> weak = m_ffi;
    const bool answer = co_await std::move(change);
    if (!Alive(weak)) co_return answer;
    QCoro::Task<> pull = pullNonLegacyAfterChange();
    co_await std::move(pull);
    if (!Alive(weak)) co_return answer;
    // The empty edit leaves the peers as the pull left them; what counts is the `update` call
    // itself.
    if (refreshPeers) current()->peers.update([](QList<Peer>&) {});
    _saveCache();
    co_return answer;
}

// Gives the text of a refusal, or no value when the peer was added. A known id is refused before
// any request is made.
QCoro::Task<std::optional<QString>> AbModel::addIdToCurrent(QString id, QString alias, QString password,
                                                            QStringList tags) {
    if (idContainByCurrent(id)) {
        std::optional<QString> refusal = id + QStringLiteral(" already exists in address book ") + currentName();
        co_return refusal;
    }
    OrderedJson tagList = OrderedJson::array();
    for (const QString& tag : tags) tagList.push_back(tag.toStdString());
    OrderedJson peer{{"id", id.toStdString()}, {"alias", alias.toStdString()}, {"tags", std::move(tagList)}};
    // An empty password is left out of the object rather than sent as an empty member.
    if (!password.isEmpty()) peer["password"] = password.toStdString();
    std::vector<OrderedJson> peers{std::move(peer)};
    const std::weak_ptr<FFI> weak = m_ffi;
    QCoro::Task<std::optional<QString>> add = addPeersTo(std::move(peers), currentName());
    std::optional<QString> answer = co_await std::move(add);
    // Also reached when `addPeersTo` stopped early because it found no such book.
    if (Alive(weak)) fullSyncPending = true;
    co_return answer;
}

QCoro::Task<std::optional<QString>> AbModel::addPeersTo(QList<QJsonObject> maps, QString name) {
    std::vector<OrderedJson> peers;
    try {
        // The whole batch is converted before anything is sent, so one map that is no peer record
        // refuses all of them and no book is changed.
        for (const QJsonObject& map : maps) peers.push_back(peerObject(map));
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "addPeersTo: {}", e.what());
        std::optional<QString> refusal = QString::fromUtf8(e.what());
        co_return refusal;
    }
    QCoro::Task<std::optional<QString>> add = addPeersTo(std::move(peers), std::move(name));
    co_return co_await std::move(add);
}

QCoro::Task<std::optional<QString>> AbModel::addPeersTo(std::vector<OrderedJson> peers, QString name) {
    const std::shared_ptr<BaseAb> book = bookOf(name);
    if (!book) {
        std::optional<QString> refusal = QStringLiteral("no such addressbook: ") + name;
        co_return refusal;
    }
    const std::weak_ptr<FFI> weak = m_ffi;
    std::optional<QString> answer;
    try {
        // The book receives the vector by reference. It is this coroutine's own parameter and so
        // lives until the answer is there.
        QCoro::Task<std::optional<QString>> add = book->addPeers(peers);
        answer = co_await std::move(add);
    } catch (const std::exception& e) {
        // An exception becomes the refusal text, and the steps below still run.
        answer = QString::fromUtf8(e.what());
    }
    if (!Alive(weak)) co_return answer;
    // The pull goes by name because the target need not be the current book; for the same reason
    // the tab is refreshed only if the two match.
    QCoro::Task<> pull = pullNonLegacyAfterChange(name);
    co_await std::move(pull);
    if (!Alive(weak)) co_return answer;
    if (name == currentName()) _refreshTab();
    fullSyncPending = true;
    _saveCache();
    co_return answer;
}

QCoro::Task<bool> AbModel::deletePeers(QStringList ids) {
    const std::weak_ptr<FFI> weak = m_ffi;
    const std::shared_ptr<BaseAb> book = current();
    QCoro::Task<bool> change = book->deletePeers(ids);
    const bool deleted = co_await std::move(change);
    if (!Alive(weak)) co_return deleted;
    QCoro::Task<> pull = pullNonLegacyAfterChange();
    co_await std::move(pull);
    if (!Alive(weak)) co_return deleted;
    current()->peers.update([](QList<Peer>&) {});
    _refreshTab();
    _saveCache();
    // The check is started only for a personal book in legacy mode, where a deleted peer that
    // still has a stored session can come back with the next sync.
    if (legacyMode() && current()->isPersonal()) checkReadded(ids);
    _callbackPeerUpdate();
    co_return deleted;
}

void AbModel::checkReadded(QStringList ids) {
    const std::shared_ptr<FFI> ffi = alive();
    if (!ffi) return;
    const std::weak_ptr<FFI> weak = m_ffi;
    // The timer holds a weak pointer and its own copy of the ids instead of `this`, so it does
    // nothing if the application object has gone by the time it fires.
    ffi->shell().timers().singleShot(kReaddedCheckMs, [weak, ids] {
        if (const std::shared_ptr<FFI> live = Alive(weak).lock())
            utils::spawn(live->abModel->checkReaddedNow(ids), "the check for re-added peers");
    });
}

// Stops at the first id that is still stored, so a batch shows at most one toast. With a, b and c
// deleted and b and c still stored, a is asked, b raises the toast and c is never asked. With the
// sync option off nothing would be added again, so there is nothing to tell.
QCoro::Task<> AbModel::checkReaddedNow(QStringList ids) {
    const std::weak_ptr<FFI> weak = m_ffi;
    if (!optionOn(QStringLiteral("sync-ab-with-recent-sessions"))) co_return;
    std::shared_ptr<bridge::QuillmarImpl> bind;
    if (const std::shared_ptr<FFI> ffi = alive()) bind = native_model::PlatformFFI::of(ffi->instance()).sharedBind();
    if (!bind) co_return;
    for (const QString& id : ids) {
        const bool stored = co_await bind->mainPeerExists(id);
        // Taken anew after each answer and released before the next question, so the loop does not
        // hold the application object while it waits.
        const std::shared_ptr<FFI> ffi = Alive(weak).lock();
        if (!ffi) co_return;
        if (!stored) continue;
        SessionShell& shell = ffi->shell();
        shell.showToast(shell.translate(QStringLiteral("synced_peer_readded_tip")), kToastMs, false);
        fullSyncPending = true;
        co_return;
    }
}

QCoro::Task<bool> AbModel::changeAlias(QString alias, QString id) {
    const std::shared_ptr<BaseAb> book = current();
    QCoro::Task<bool> change = book->changeAlias(alias, id);
    QCoro::Task<bool> done = changeCurrent(std::move(change), true);
    co_return co_await std::move(done);
}

QCoro::Task<bool> AbModel::changeTagForPeers(QStringList ids, QStringList tags) {
    const std::shared_ptr<BaseAb> book = current();
    QCoro::Task<bool> change = book->changeTagForPeers(ids, tags);
    QCoro::Task<bool> done = changeCurrent(std::move(change), true);
    co_return co_await std::move(done);
}

QCoro::Task<bool> AbModel::addTags(QStringList& tags) {
    // This edits the caller's own list, so the caller sees the reserved tag gone. The copy below
    // is what goes on; the reference is not touched after the first suspension.
    tags.removeAll(kUntaggedTag);
    const QStringList added = tags;
    const std::shared_ptr<BaseAb> book = current();
    QCoro::Task<bool> change = book->addTags(added, TagColors());
    QCoro::Task<bool> done = changeCurrent(std::move(change), false);
    co_return co_await std::move(done);
}

// Does not use `changeCurrent` because the selected tags are held by name and have to follow the
// rename after the pull and before the cache is written.
QCoro::Task<bool> AbModel::renameTag(QString oldName, QString newName) {
    const std::weak_ptr<FFI> weak = m_ffi;
    const std::shared_ptr<BaseAb> book = current();
    QCoro::Task<bool> change = book->renameTag(oldName, newName);
    const bool changed = co_await std::move(change);
    if (!Alive(weak)) co_return changed;
    QCoro::Task<> pull = pullNonLegacyAfterChange();
    co_await std::move(pull);
    if (!Alive(weak)) co_return changed;
    current()->selectedTags.update([&](QStringList& list) {
        for (QString& tag : list)
            if (tag == oldName) tag = newName;
    });
    _saveCache();
    co_return changed;
}

QCoro::Task<bool> AbModel::setTagColor(QString tag, quint32 color) {
    const std::shared_ptr<BaseAb> book = current();
    QCoro::Task<bool> change = book->setTagColor(tag, color);
    QCoro::Task<bool> done = changeCurrent(std::move(change), false);
    co_return co_await std::move(done);
}

QCoro::Task<bool> AbModel::deleteTag(QString tag) {
    const std::shared_ptr<BaseAb> book = current();
    QCoro::Task<bool> change = book->deleteTag(tag);
    QCoro::Task<bool> done = changeCurrent(std::move(change), false);
    co_return co_await std::move(done);
}

// Works on the personal book whichever book is current, and on the legacy book only if there is no
// personal one. With neither the answer is false. The legacy branch has no pull, in line with
// `pullNonLegacyAfterChange`.
QCoro::Task<bool> AbModel::changePersonalHashPassword(QString id, QString hash) {
    const std::weak_ptr<FFI> weak = m_ffi;
    bool changed = false;
    if (const std::shared_ptr<BaseAb> personal = bookOf(kPersonalAbName)) {
        QCoro::Task<bool> change = personal->changePersonalHashPassword(id, hash);
        changed = co_await std::move(change);
        if (!Alive(weak)) co_return changed;
        QCoro::Task<> pull = personal->pullAb(true);
        co_await std::move(pull);
    } else if (const std::shared_ptr<BaseAb> legacy = bookOf(kLegacyAbName)) {
        QCoro::Task<bool> change = legacy->changePersonalHashPassword(id, hash);
        changed = co_await std::move(change);
    }
    if (Alive(weak)) _saveCache();
    co_return changed;
}

// No weak pointer is needed: after the awaits only the book is used, and the local shared pointer
// holds it.
QCoro::Task<bool> AbModel::changeSharedPassword(QString abName, QString id, QString password) {
    const std::shared_ptr<BaseAb> book = bookOf(abName);
    if (!book) co_return false;
    QCoro::Task<bool> change = book->changeSharedPassword(id, password);
    const bool changed = co_await std::move(change);
    QCoro::Task<> pull = book->pullAb(true);
    co_await std::move(pull);
    co_return changed;
}

QCoro::Task<> AbModel::setShouldAsync(bool on) {
    const std::weak_ptr<FFI> weak = m_ffi;
    std::shared_ptr<bridge::QuillmarImpl> bind;
    QString value = QStringLiteral("Y");
    if (const std::shared_ptr<FFI> ffi = alive()) {
        bind = native_model::PlatformFFI::of(ffi->instance()).sharedBind();
        // Switching off stores "N" for a custom client and clears the option for any other.
        if (!on) value = ffi->bridge().isCustomClient() ? QStringLiteral("N") : QString();
    }
    if (!bind) co_return;
    const QString key = QStringLiteral("sync-ab-with-recent-sessions");
    co_await bind->mainSetLocalOption(key, value);
    if (!Alive(weak)) co_return;
    fullSyncPending = true;
    // Zero passes the test in `onSyncTick`, so the next tick may sync at once instead of waiting
    // out the current round.
    tickCount = 0;
}

}  // namespace quillmar::model
