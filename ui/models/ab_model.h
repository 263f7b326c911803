#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

#include <qcoro/qcorotask.h>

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
    virtual QCoro::Task<> loadCache();
};

}  // namespace quillmar::model
