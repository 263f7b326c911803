#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/models/peer_model.h"

namespace quillmar::model {

// One loaded address book.
class BaseAb {
  public:
    virtual ~BaseAb() = default;
    // The personal book or the legacy book.
    virtual bool isPersonal() const;
    // "My address book", "Legacy address book", "placeholder" or the shared profile's name.
    virtual QString name() const;
};

// The address books of the account.
class AbModel {
  public:
    virtual ~AbModel() = default;

    // Stores a peer's password hash in the personal book, pulls it again and saves the cache.
    virtual void changePersonalHashPassword(const QString& id, const QString& hash);
    // Changes (empty: removes) the shared password of a peer in the book `abName`; true when it
    // changed.
    virtual QCoro::Task<bool> changeSharedPassword(QString abName, QString id, QString password);
    // The current address book; none while no book is loaded.
    virtual std::shared_ptr<BaseAb> current() const;
    // The colour (ARGB) of a tag of the current book: its stored colour, else one derived from its
    // name; "Untagged" is 0xFF0071FF.
    virtual quint32 getCurrentAbTagColor(const QString& tag) const;
    // The tags of the current book's first peer with this id; none when there is no such peer.
    virtual QStringList getPeerTags(const QString& id) const;
    // The current book's tags.
    virtual QStringList currentAbTags() const;
    // The current book's first peer with this id.
    virtual std::optional<Peer> find(const QString& id) const;
    // The names, in map order, of the books that hold a peer with this id.
    virtual QStringList idExistIn(const QString& id) const;
    // In map order: the legacy book, the personal book and the shared books of rule 2 or 3.
    virtual QStringList addressBooksCanWrite() const;
    // Changes of the current book; true when the server took them.
    virtual QCoro::Task<bool> changeAlias(QString alias, QString id);
    virtual QCoro::Task<bool> changeTagForPeers(QStringList ids, QStringList tags);
    virtual QCoro::Task<bool> deletePeers(QStringList ids);
    virtual QCoro::Task<> loadCache();
};

}  // namespace quillmar::model
