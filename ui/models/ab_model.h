#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/models/peer_model.h"

namespace quillmar::model {

// One loaded address book.
class BaseAb {
  public:
    virtual ~BaseAb() = default;
    // The personal book or the legacy book.
    virtual bool isPersonal() const;
};

// The address books of the account.
class AbModel {
  public:
    using PeerUpdateListener = std::function<void()>;

    virtual ~AbModel() = default;

    // Stores a peer's password hash in the personal book, pulls it again and saves the cache.
    virtual void changePersonalHashPassword(const QString& id, const QString& hash);
    // Changes (empty: removes) the shared password of a peer in the book `abName`; true when it
    // changed.
    virtual QCoro::Task<bool> changeSharedPassword(QString abName, QString id, QString password);
    // The current address book; none while no book is loaded.
    virtual std::shared_ptr<BaseAb> current() const;
    virtual QCoro::Task<> loadCache();
    // Copies (online off) of the peers of every book, book after book in the books' order.
    virtual QList<Peer> allPeers() const;
    // The colour (ARGB) of a tag as the current book shows it.
    virtual quint32 getCurrentAbTagColor(const QString& tag) const;
    // Under `key`, replacing an earlier listener of that key; run after the books' peers changed.
    virtual void addPeerUpdateListener(const QString& key, PeerUpdateListener listener);
    virtual void removePeerUpdateListener(const QString& key);
};

}  // namespace quillmar::model
