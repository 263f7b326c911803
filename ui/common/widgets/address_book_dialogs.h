#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/widgets/overlay.h"

// The small dialogs of the peer lists and the address book, shown on the dialog manager of the
// window's global object without a tag.
namespace quillmar::dialog {

// What the dialogs use of the address-book model and the peer tabs.
class AddressBookAccess {
  public:
    virtual ~AddressBookAccess() = default;
    virtual QStringList currentTags() const = 0;
    // The colour of a tag in the current book.
    virtual quint32 currentTagColor(const QString& tag) const = 0;
    virtual int bookCount() const = 0;
    virtual bool currentIsPersonal() const = 0;
    virtual QString currentName() const = 0;
    virtual QStringList addressBooksCanWrite() const = 0;
    virtual QString translatedName(const QString& name) const = 0;
    // The peer area shows the address-book tab.
    virtual bool addressBookTabShown() const = 0;
    // Adds peers (JSON maps) to a book; the error text of a refusal, or none.
    virtual QCoro::Task<std::optional<QString>> addPeersTo(QList<QJsonObject> peers, QString book) = 0;
    // Sets (empty: removes) a peer's shared password in the loaded book `abName` and reloads that
    // book; false when it did not change (no book of that name included).
    virtual QCoro::Task<bool> changeSharedPassword(QString abName, QString id, QString password) = 0;
};

// Sets, changes or removes the shared password of peer `peerId` in the book `abName`. A change
// that went through says "Successful"; the dialog closes after every change.
void setSharedAbPasswordDialog(widgets::OverlayDialogManager& manager, AddressBookAccess& addressBook,
                               const QString& abName, const QString& peerId, bool peerHasPassword);

// Chooses the tags of one or several peers; `callback` stores the selection.
void editAbTagDialog(widgets::OverlayDialogManager& manager, AddressBookAccess& addressBook, const QStringList& tags,
                     std::function<QCoro::Task<>(QStringList)> callback);

// Adds peers to a writable address book: at once when only the personal book exists, else after
// choosing the book. Passwords and hashes never leave with the peers.
QCoro::Task<> addPeersToAbDialog(widgets::OverlayDialogManager& manager, AddressBookAccess& addressBook,
                                 QList<QJsonObject> peers);

// Asks before a deletion; `title` is shown as given.
void deleteConfirmDialog(widgets::OverlayDialogManager& manager, std::function<QCoro::Task<>()> onSubmit,
                         const QString& title);

// The peers as the address book receives them: without "password" and "hash".
QList<QJsonObject> peersForAddressBook(QList<QJsonObject> peers);

}  // namespace quillmar::dialog
