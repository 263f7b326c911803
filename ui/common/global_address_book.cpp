/*
 * Answers the address-book dialogs by forwarding each question to the models of the window's
 * session object. That object is held weakly and is set from outside by initGlobalFFI(), so each
 * method locks it anew and falls back to a neutral answer when the lock yields nothing. The local
 * shared pointer keeps the object alive until the call, or the whole coroutine, has finished.
 */
#include "ui/common/global_address_book.h"

#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/peer_model.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::common {

namespace {

const QString kNoBooks = QStringLiteral("the window's address books are gone");

}  // namespace

QStringList GlobalAddressBook::currentTags() const {
    const std::shared_ptr<model::FFI> global = model::Alive(ffi).lock();
    return global ? global->abModel->currentAbTags()() : QStringList();
}

quint32 GlobalAddressBook::currentTagColor(const QString& tag) const {
    const std::shared_ptr<model::FFI> global = model::Alive(ffi).lock();
    // Without the books a tag gets the colour of an untagged peer.
    return global ? global->abModel->getCurrentAbTagColor(tag) : model::kUntaggedColor;
}

int GlobalAddressBook::bookCount() const {
    const std::shared_ptr<model::FFI> global = model::Alive(ffi).lock();
    return global ? static_cast<int>(global->abModel->books().size()) : 0;
}

bool GlobalAddressBook::currentIsPersonal() const {
    const std::shared_ptr<model::FFI> global = model::Alive(ffi).lock();
    return global && global->abModel->current()->isPersonal();
}

QString GlobalAddressBook::currentName() const {
    const std::shared_ptr<model::FFI> global = model::Alive(ffi).lock();
    return global ? global->abModel->currentName() : QString();
}

QStringList GlobalAddressBook::addressBooksCanWrite() const {
    const std::shared_ptr<model::FFI> global = model::Alive(ffi).lock();
    return global ? global->abModel->addressBooksCanWrite() : QStringList();
}

QString GlobalAddressBook::translatedName(const QString& name) const {
    const std::shared_ptr<model::FFI> global = model::Alive(ffi).lock();
    // Falls back to the name as given, not to an empty text, so a caller still has something to
    // show.
    return global ? global->abModel->translatedName(name) : name;
}

bool GlobalAddressBook::addressBookTabShown() const {
    const std::shared_ptr<model::FFI> global = model::Alive(ffi).lock();
    // The tab's enum value serves as the index into the visibility list, so the two must keep the
    // same order.
    return global && global->peerTabModel->isVisibleEnabled()[static_cast<int>(model::PeerTabIndex::ab)];
}

QCoro::Task<std::optional<QString>> GlobalAddressBook::addPeersTo(QList<QJsonObject> peers, QString book) {
    // Held for the length of the change, as a log-out holds it.
    const std::shared_ptr<model::FFI> global = model::Alive(ffi).lock();
    // A text in the result is a refusal, so the missing books are reported in the same way as a
    // refusal by the model.
    if (!global) {
        std::optional<QString> refusal = kNoBooks;
        co_return refusal;
    }
    QCoro::Task<std::optional<QString>> added = global->abModel->addPeersTo(std::move(peers), std::move(book));
    co_return co_await std::move(added);
}

QCoro::Task<bool> GlobalAddressBook::changeSharedPassword(QString abName, QString id, QString password) {
    // Lives in the coroutine frame, so the model outlasts the suspension at co_await below.
    const std::shared_ptr<model::FFI> global = model::Alive(ffi).lock();
    if (!global) co_return false;
    QCoro::Task<bool> changed =
        global->abModel->changeSharedPassword(std::move(abName), std::move(id), std::move(password));
    co_return co_await std::move(changed);
}

// initGlobalFFI() fills in the pointer on this same component, so a reference obtained earlier
// starts to answer from the books once that has run.
dialog::AddressBookAccess& globalAddressBook(UiInstance& instance) { return instance.component<GlobalAddressBook>(); }

}  // namespace quillmar::common
