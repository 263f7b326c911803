#pragma once

#include <memory>

#include "ui/common/widgets/address_book_dialogs.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::common {

// The address-book dialogs' view of the window's books: the address-book model and the peer tabs
// of the window's global session object. Before that object exists, and after it is gone, the
// window has no books: every answer is empty and every change is refused.
class GlobalAddressBook final : public dialog::AddressBookAccess {
  public:
    explicit GlobalAddressBook(UiInstance&) {}

    QStringList currentTags() const override;
    quint32 currentTagColor(const QString& tag) const override;
    int bookCount() const override;
    bool currentIsPersonal() const override;
    QString currentName() const override;
    QStringList addressBooksCanWrite() const override;
    QString translatedName(const QString& name) const override;
    bool addressBookTabShown() const override;
    QCoro::Task<std::optional<QString>> addPeersTo(QList<QJsonObject> peers, QString book) override;
    QCoro::Task<bool> changeSharedPassword(QString abName, QString id, QString password) override;

    std::weak_ptr<model::FFI> ffi;
};

// The window's one, bound to its global session object when that is made.
dialog::AddressBookAccess& globalAddressBook(UiInstance& instance);

}  // namespace quillmar::common
