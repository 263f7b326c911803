#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ui/common/vorns/vorns.h"
#include "ui/models/keyed_listeners.h"
#include "ui/models/peer_model.h"
#include "ui/utils/observable.h"

namespace quillmar::model {

class FFI;

// What the signed-in account may reach besides its address books: the accessible device groups,
// users and devices, pulled page by page from the account server and kept in a cache through the
// core, which fills the lists at start before the first pull. One per window, owned by the
// window's global session object.
class GroupModel {
  public:
    using PeerUpdateListener = KeyedListeners::Listener;

    explicit GroupModel(std::weak_ptr<FFI> ffi);
    GroupModel(const GroupModel&) = delete;
    GroupModel& operator=(const GroupModel&) = delete;

    // Pulls the three lists when the group panel is enabled, somebody is signed in, no pull runs
    // and the current user has no network error; without `force`, only before the first pull
    // ended. A 401 as the last status of the pull signs the user out with every model; any other
    // end writes the cache.
    QCoro::Task<> pull(bool force = true);
    // Fills the lists from the cache written for the current token; at most once per window and
    // only before a pull began. A pull that starts while the core answers wins.
    QCoro::Task<> loadCache();
    // Empties the lists, the selection and the failure text, and clears the cache.
    QCoro::Task<> reset();

    // Under `key`, replacing a listener of that key in its place; run whenever `peers` changes.
    void addPeerUpdateListener(const QString& key, PeerUpdateListener listener);
    void removePeerUpdateListener(const QString& key);

    utils::Observable<bool> pulling{false};
    // The translated text of the last pull failure; empty when there is none.
    utils::Observable<QString> pullError{QString()};
    // Sorted by name in code-unit order.
    utils::Observable<QList<vorns::DeviceGroupPayload>> deviceGroups;
    // The current user first, the others in the server's order.
    utils::Observable<QList<vorns::UserPayload>> users;
    utils::Observable<QList<Peer>> peers;
    utils::Observable<bool> isSelectedDeviceGroup{false};
    utils::Observable<QString> selectedAccessibleItemName{QString()};
    utils::Observable<QString> searchAccessibleItemNameText{QString()};

    bool initialized() const { return m_initialized; }
    bool cacheLoadTried() const { return m_cacheLoadTried; }
    // The status of the last response of the running or last pull; 200 when it got none.
    int lastStatusCode() const { return m_lastStatusCode; }
    // "group peer", loaded by "load_group_peers" from `peers`.
    Peers& peersModel() { return *m_peersModel; }

  private:
    // Fetches the three lists; the model's lists change only when users and peers both arrived.
    QCoro::Task<> fetch();
    void applyCache(const QString& text, const QString& token);
    void tryHandlePullError();
    void saveCache(FFI& ffi);
    void callbackPeerUpdate();

    std::weak_ptr<FFI> m_ffi;
    bool m_initialized = false;
    bool m_cacheLoadTried = false;
    int m_lastStatusCode = 200;
    KeyedListeners m_peerUpdateListeners;
    std::unique_ptr<Peers> m_peersModel;
};

}  // namespace quillmar::model
