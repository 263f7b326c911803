#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ui/common/vorns/vorns.h"
#include "ui/models/ab/base_ab.h"
#include "ui/models/keyed_listeners.h"
#include "ui/models/peer_model.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar::bridge {
class QuillmarImpl;
}

namespace quillmar::model {

class FFI;

// What a pull of the address books takes again: the book list and the current book, or only the
// current book.
enum class ForcePullAb { listAndCurrent, current };
// "ForcePullAb." and the member's name; "null" for none.
QString forcePullAbText(std::optional<ForcePullAb> force);

// The account's address books, keyed by name in the order they were added: the personal book and
// the books shared with the user, or the one legacy book of an older server; the current book; a
// cache of the personal and current books kept through the core; and, in the main window, the
// periodic sync of the current book with the recent sessions. One per session object; only the
// main window's global one is pulled and shown.
class AbModel {
  public:
    using PeerUpdateListener = KeyedListeners::Listener;
    using Books = QList<QPair<QString, std::shared_ptr<BaseAb>>>;
    static constexpr int kSyncTickMs = 500;
    static constexpr int kTicksPerSync = 6;
    static constexpr int kReaddedCheckMs = 2000;

    explicit AbModel(std::weak_ptr<FFI> ffi);
    virtual ~AbModel() = default;
    AbModel(const AbModel&) = delete;
    AbModel& operator=(const AbModel&) = delete;

    utils::Observable<Books> books;
    utils::Observable<QString> currentName{QString()};
    // The guid of the personal book from the last list pull.
    std::optional<QString> personalGuid;
    utils::Observable<bool> legacyMode{false};
    utils::Observable<bool> sortTags{false};
    utils::Observable<bool> filterByIntersection{false};
    // The next sync takes every recent session.
    bool fullSyncPending = true;
    bool syncBusy = false;
    int tickCount = 0;
    bool cacheLoadTried = false;
    // The book list was pulled since start or the last reset.
    bool profilesPulled = false;
    bool listPulling = false;

    // "address book peer", loaded by "load_address_book_peers" from the current book's peers.
    Peers& peersModel() { return *m_peersModel; }

    // The book named `currentName`, or the placeholder; never null.
    virtual std::shared_ptr<BaseAb> current() const;
    // The book of that name; null when there is none.
    std::shared_ptr<BaseAb> bookOf(const QString& name) const;
    utils::Observable<QList<Peer>>& currentAbPeers() const { return current()->peers; }
    utils::Observable<QStringList>& currentAbTags() const { return current()->tags; }
    utils::Observable<QStringList>& selectedTags() const { return current()->selectedTags; }
    bool currentAbLoading() const { return current()->loading(); }
    QString currentAbPullError() const { return current()->pullError(); }
    QString currentAbPushError() const { return current()->pushError(); }
    bool currentAbEmpty() const { return current()->peers().isEmpty() && current()->tags().isEmpty(); }

    // Pulls the book list and/or the current book, then refreshes the address-book tab. A call
    // while a pull runs returns at once. Never fails.
    QCoro::Task<> pullAb(std::optional<ForcePullAb> force = std::nullopt);
    // Fills the books once from the cache written under the current token, and clears the stored
    // cache; gives way to a pull that starts meanwhile. A cache that does not decode is logged and
    // the books stay as they were.
    virtual QCoro::Task<> loadCache();
    // Sign-out: no books, no current name, no stored cache; the next pull starts from the list.
    QCoro::Task<> reset();
    // Makes the first of `name`, the personal book and the legacy book that exists current, and
    // pulls it when it is not in step.
    QCoro::Task<> setCurrentName(QString name);
    // Makes the book last chosen in the view current when it exists (no pull).
    void trySetCurrentToLast();

    // Adds one peer to the current book; the refusal, or none.
    QCoro::Task<std::optional<QString>> addIdToCurrent(QString id, QString alias, QString password, QStringList tags);
    // Adds peer maps to the book `name`; each map is read as a peer record first (a map that is
    // not one is the refusal). The refusal, or none.
    QCoro::Task<std::optional<QString>> addPeersTo(QList<QJsonObject> peers, QString name);
    QCoro::Task<std::optional<QString>> addPeersTo(std::vector<OrderedJson> peers, QString name);
    virtual QCoro::Task<bool> deletePeers(QStringList ids);
    virtual QCoro::Task<bool> changeAlias(QString alias, QString id);
    virtual QCoro::Task<bool> changeTagForPeers(QStringList ids, QStringList tags);
    // Takes every "Untagged" out of `tags` (before the first wait, so the caller's list need not
    // outlive the call), then adds the rest with automatic colours.
    QCoro::Task<bool> addTags(QStringList& tags);
    QCoro::Task<bool> renameTag(QString oldName, QString newName);
    QCoro::Task<bool> setTagColor(QString tag, quint32 color);
    QCoro::Task<bool> deleteTag(QString tag);
    // Stores a peer's password hash in the personal book (or the legacy book), pulls it again and
    // writes the cache.
    QCoro::Task<bool> changePersonalHashPassword(QString id, QString hash);
    // Changes (empty: removes) the shared password of a peer in the book `abName` and pulls that
    // book again; false when it did not change (no book of that name included).
    virtual QCoro::Task<bool> changeSharedPassword(QString abName, QString id, QString password);
    // The quiet pull after a change: of the current book, or of the book `name`; never of the
    // legacy book, which its own push keeps in step.
    QCoro::Task<> pullNonLegacyAfterChange(std::optional<QString> name = std::nullopt);
    // Stores the sync option and lets the next tick run a full sync.
    QCoro::Task<> setShouldAsync(bool on);

    void unsetSelectedTags();
    bool idContainByCurrent(const QString& id) const;
    virtual std::optional<Peer> find(const QString& id) const;
    QStringList getPeerTags(const QString& id) const;
    // The names of the books holding a peer of this id, in map order.
    virtual QStringList idExistIn(const QString& id) const;
    // Copies of every book's peers (online off), book after book.
    virtual QList<Peer> allPeers() const;
    QStringList addressBookNames() const;
    // The legacy book, the personal book and the shared books of rule 2 or 3, in map order.
    virtual QStringList addressBooksCanWrite() const;
    QString translatedName(const QString& name) const;
    virtual quint32 getCurrentAbTagColor(const QString& tag) const;

    // Under `key`, replacing a listener of that key in its place; run after the books' peers
    // changed.
    virtual void addPeerUpdateListener(const QString& key, PeerUpdateListener listener);
    virtual void removePeerUpdateListener(const QString& key);

    // Raises "load_address_book_peers" in this window's handlers.
    void _refreshTab();
    // Writes the personal books and the current book through the core, without waiting.
    void _saveCache();
    void _callbackPeerUpdate();

  protected:
    // For test doubles that override every member they are asked for: no session, no books.
    AbModel() = default;

  private:
    enum class GuidAnswer { found, legacy, noAnswer };

    QCoro::Task<> _pullAb(std::optional<ForcePullAb> force);
    QCoro::Task<> pullList();
    QCoro::Task<GuidAnswer> _getPersonalAbGuid();
    QCoro::Task<bool> _getSharedAbProfiles(QList<vorns::AbProfile>& profiles);
    void applyProfiles(const QList<vorns::AbProfile>& profiles);
    // Rebuilds the books of a decoded cache; throws on an entry that does not decode, before any
    // book changed.
    void _deserializeCache(const OrderedJson& cache);
    // Awaits a change of the current book; then, unless the model went with its window meanwhile,
    // pulls that book quietly and writes the cache. Answers the change's outcome.
    QCoro::Task<bool> changeCurrent(QCoro::Task<bool> change, bool refreshPeers);
    void checkReadded(QStringList ids);
    QCoro::Task<> checkReaddedNow(QStringList ids);

    void onSyncTick();
    // Whether the recent sessions may change the book: not the placeholder, not a shared book
    // that the user may only read.
    static bool syncable(const BaseAb& book);
    QCoro::Task<> _syncFromRecent();
    QCoro::Task<> _syncFromRecentWithoutLock();
    QCoro::Task<QList<Peer>> getRecentPeers();

    // The session object while its window lives.
    std::shared_ptr<FFI> alive() const;
    bool optionOn(const QString& key) const;

    std::weak_ptr<FFI> m_ffi;
    std::shared_ptr<DummyAb> m_placeholder;
    std::unique_ptr<Peers> m_peersModel;
    KeyedListeners m_peerUpdateListeners;
    std::unique_ptr<utils::ScopedTimer> m_syncTimer;
};

}  // namespace quillmar::model

namespace quillmar::ab_model {
// The local options "sync-ab-with-recent-sessions", "sync-ab-tags" and
// "filter-ab-by-intersection" equal "Y".
bool shouldSyncAb(bridge::QuillmarImpl& core);
bool shouldSortTags(bridge::QuillmarImpl& core);
bool filterAbTagByIntersection(bridge::QuillmarImpl& core);
}  // namespace quillmar::ab_model
