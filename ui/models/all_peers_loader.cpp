/*
 * Merges the peers of the address books, device groups, local network and recent sessions into one
 * list without repeated ids. init registers merge with all four sources, getAllPeers starts the
 * first load, and each later change rebuilds the whole list. The result counts as loaded once the
 * owner's rebuild callback has run the function it is handed. clear undoes what init registered.
 */
#include "ui/models/all_peers_loader.h"

#include <QSet>

#include <cstdint>
#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/group_model.h"
#include "ui/utils/timer.h"

namespace quillmar::model {

namespace {

constexpr const char* kTarget = "all_peers_loader";
const QString kKey = QString::fromLatin1(AllPeersLoader::kListenerKey);

}  // namespace

// The order of the sources is their priority: the first record of an id wins. If id 42 is in a
// book and among the recent sessions, the book's copy is kept and the recent record, with its
// online flag, is dropped.
QList<Peer> mergeAllPeers(const AllPeersSources& sources) {
    // The sum is an upper bound, reached when no id repeats, so neither container has to grow
    // during the merge.
    const qsizetype most = sources.books.size() + sources.groups.size() + sources.lan.size() + sources.recent.size() +
                           sources.recentIds.size();
    QList<Peer> merged;
    merged.reserve(most);
    QSet<QString> ids;
    ids.reserve(most);
    // True when `id` was not there yet; one lookup.
    const auto take = [&ids](const QString& id) {
        // QSet::insert does not tell whether the id was new, so the size before and after does.
        const qsizetype before = ids.size();
        ids.insert(id);
        return ids.size() != before;
    };
    // A book's or a group's record as its full JSON form reads back: every member, offline.
    for (const QList<Peer>* list : {&sources.books, &sources.groups}) {
        for (const Peer& peer : *list) {
            if (take(peer.id)) merged.append(Peer::copy(peer));
        }
    }
    // The lists' own records, with their online flags.
    for (const QList<Peer>* list : {&sources.lan, &sources.recent}) {
        for (const Peer& peer : *list) {
            if (take(peer.id)) merged.append(peer);
        }
    }
    // Last on purpose: a record with nothing but an id is added only when no source above had a
    // fuller one.
    for (const QString& id : sources.recentIds) {
        if (take(id)) merged.append(Peer{.id = id});
    }
    return merged;
}

AllPeersLoader::AllPeersLoader(std::weak_ptr<FFI> globalFfi, utils::Timers& timers)
    : m_ffi(std::move(globalFfi)), m_timers(timers) {}

// The listeners capture this, so they must be gone before the members are.
AllPeersLoader::~AllPeersLoader() { clear(); }

void AllPeersLoader::init(Rebuild rebuildOwner) {
    // Stored before any listener is registered, because merge hands its result over through it.
    m_rebuildOwner = std::move(rebuildOwner);
    const std::shared_ptr<FFI> ffi = m_ffi.lock();
    if (!ffi) {
        VORN_WARN(kTarget, "init: the window's session object is gone, nothing to listen to");
        return;
    }
    m_recentSubscription = ffi->recentPeersModel->addListener([this] { merge(); });
    m_lanSubscription = ffi->lanPeersModel->addListener([this] { merge(); });
    ffi->abModel->addPeerUpdateListener(kKey, [this] { merge(); });
    ffi->groupModel->addPeerUpdateListener(kKey, [this] { merge(); });
}

void AllPeersLoader::clear() {
    // May run more than once, and also after the session is gone, when only the subscriptions
    // remain to be dropped.
    m_recentSubscription.reset();
    m_lanSubscription.reset();
    if (const std::shared_ptr<FFI> ffi = m_ffi.lock()) {
        if (ffi->abModel) ffi->abModel->removePeerUpdateListener(kKey);
        if (ffi->groupModel) ffi->groupModel->removePeerUpdateListener(kKey);
    }
}

QCoro::Task<> AllPeersLoader::getAllPeers() {
    if (m_loaded || m_loading) co_return;
    const std::shared_ptr<FFI> ffi = m_ffi.lock();
    if (!ffi || !ffi->instanceAlive()) co_return;
    // Not cleared here but by the function merge passes on, so further calls return early until
    // the owner has run it.
    m_loading = true;
    try {
        // Only empty lists are asked for; what arrives later reaches merge through the listeners.
        if (ffi->recentPeersModel->peers().isEmpty()) (void)ffi->bridge().mainLoadRecentPeers();
        if (ffi->lanPeersModel->peers().isEmpty()) (void)ffi->bridge().mainLoadLanPeers();
    } catch (const std::exception& error) {
        VORN_WARN(kTarget, "load the peer lists: {}", error.what());
    }
    const std::int64_t started = m_timers.nowMs();
    merge();
    const std::int64_t took = m_timers.nowMs() - started;
    // A short merge is followed by a wait of its own length: one that took 30 ms, if under the
    // limit, makes the call last about 60 ms. A longer merge adds no wait.
    if (took < kShortMergeMs) {
        utils::Delay wait = utils::delay(static_cast<int>(took), m_timers);
        co_await wait;
        // The loader may be gone by now: nothing of it is touched after the wait.
    }
}

void AllPeersLoader::merge() {
    const std::shared_ptr<FFI> ffi = m_ffi.lock();
    if (!ffi) return;
    const QList<Peer> books = ffi->abModel->allPeers();
    const Peers& recent = *ffi->recentPeersModel;
    m_peers = mergeAllPeers({.books = books,
                             .groups = ffi->groupModel->peers(),
                             .lan = ffi->lanPeersModel->peers(),
                             .recent = recent.peers(),
                             .recentIds = recent.ids()});
    // The new list is already in m_peers at this point. The owner must run this while the loader
    // exists, as it writes to its members; without an owner it runs at once.
    const auto finish = [this] {
        m_loading = false;
        m_loaded = true;
    };
    if (m_rebuildOwner) {
        m_rebuildOwner(finish);
    } else {
        finish();
    }
}

}  // namespace quillmar::model
