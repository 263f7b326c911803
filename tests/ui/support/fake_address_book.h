#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>

#include "ui/common/widgets/address_book_dialogs.h"
#include "ui/utils/timer.h"

namespace quillmar::testing {

// An address-book model with named books; adding peers and changing shared passwords record
// what was sent.
class FakeAddressBook : public dialog::AddressBookAccess {
  public:
    QStringList tags{"work", "home"};
    // The colour of each tag; a tag not listed has 0xFF0071FF.
    QMap<QString, quint32> tagColors;
    QStringList books{"My address book"};
    QStringList writable{"My address book"};
    QString current = "My address book";
    bool personal = true;
    bool tabShown = false;
    std::optional<QString> refusal;
    QList<QPair<QString, QList<QJsonObject>>> added;
    // (book, peer ID, password) of each change; a change answers `changeAnswer` after
    // `changeDelayMs` of virtual time.
    QList<std::tuple<QString, QString, QString>> sharedPasswordChanges;
    bool changeAnswer = true;
    int changeDelayMs = 0;

    QStringList currentTags() const override { return tags; }
    quint32 currentTagColor(const QString& tag) const override { return tagColors.value(tag, 0xFF0071FF); }
    int bookCount() const override { return static_cast<int>(books.size()); }
    bool currentIsPersonal() const override { return personal; }
    QString currentName() const override { return current; }
    QStringList addressBooksCanWrite() const override { return writable; }
    QString translatedName(const QString& name) const override { return name == "My address book" ? "Mine" : name; }
    bool addressBookTabShown() const override { return tabShown; }
    QCoro::Task<std::optional<QString>> addPeersTo(QList<QJsonObject> peers, QString book) override {
        added.append({book, peers});
        std::optional<QString> answer = refusal;
        co_return answer;
    }
    QCoro::Task<bool> changeSharedPassword(QString abName, QString id, QString password) override {
        sharedPasswordChanges.append({abName, id, password});
        if (changeDelayMs > 0) {
            co_await utils::delay(changeDelayMs);
        }
        co_return changeAnswer;
    }
};

}  // namespace quillmar::testing
