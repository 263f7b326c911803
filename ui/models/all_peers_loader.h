#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/models/change_notifier.h"
#include "ui/models/peer_model.h"

namespace quillmar::utils {
class Timers;
}

namespace quillmar::model {

class FFI;

// What the merge reads, in its order of precedence.
struct AllPeersSources {
    const QList<Peer>& books;  // the peers of every book, book after book
    const QList<Peer>& groups;
    const QList<Peer>& lan;
    const QList<Peer>& recent;
    // The ids of the recent list's last load, some of which may have no record.
    const QStringList& recentIds;
};

// Every peer of the sources once, by id: the first occurrence wins, in the order books, groups,
// discovered peers, recent peers, recent ids. Book and group peers come offline; discovered and
// recent peers keep their online flag; a recent id without a record gives a peer of that id only.
QList<Peer> mergeAllPeers(const AllPeersSources& sources);

// Every peer the main window knows, merged into one list for the suggestions of the ID field:
// the peers of the address books and the device groups, the discovered peers and the recent
// sessions of the window's global session object. Once started by `init`, every change of one of
// these sources merges again; the owner's rebuild function applies the end of each merge.
class AllPeersLoader {
  public:
    // The key under which the loader listens to the address books and the groups.
    static constexpr const char* kListenerKey = "AllPeersLoader";
    // Merges that took less than this wait as long again before `getAllPeers` completes.
    static constexpr int kShortMergeMs = 100;

    // Runs the given change of the loader's flags, then rebuilds the owner.
    using Rebuild = std::function<void(std::function<void()>)>;

    // Over the window's global session object and the window's timers.
    AllPeersLoader(std::weak_ptr<FFI> globalFfi, utils::Timers& timers);
    // Stops listening (`clear`).
    ~AllPeersLoader();
    AllPeersLoader(const AllPeersLoader&) = delete;
    AllPeersLoader& operator=(const AllPeersLoader&) = delete;

    // Keeps the owner's rebuild function and starts listening to the four sources.
    void init(Rebuild rebuildOwner);
    // Unless loaded or loading: asks the core for the recent and the discovered peers when their
    // lists are empty (without waiting: they arrive as load events, which merge again), then
    // merges. A merge shorter than `kShortMergeMs` is followed by a wait of the same length.
    QCoro::Task<> getAllPeers();
    // Stops listening to the sources; no merge runs after it.
    void clear();

    const QList<Peer>& peers() const { return m_peers; }
    // A merge of `getAllPeers` has started and not finished.
    bool loading() const { return m_loading; }
    // Some merge has finished.
    bool loaded() const { return m_loaded; }

  private:
    void merge();

    std::weak_ptr<FFI> m_ffi;
    utils::Timers& m_timers;
    Rebuild m_rebuildOwner;
    QList<Peer> m_peers;
    bool m_loading = false;
    bool m_loaded = false;
    ChangeNotifier::Subscription m_recentSubscription;
    ChangeNotifier::Subscription m_lanSubscription;
};

}  // namespace quillmar::model
