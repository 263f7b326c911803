#pragma once

#include <QString>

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
    virtual QCoro::Task<> loadCache();
};

}  // namespace quillmar::model
