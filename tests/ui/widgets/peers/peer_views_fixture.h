#pragma once

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/support/session_window_fixture.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/models/peer_model.h"
#include "ui/utils/instance_registry.h"

namespace quillmar::testing {

// An address-book model whose current book, tag colours and peer tags a test sets.
class BookDouble : public model::AbModel {
  public:
    class Book : public model::DummyAb {
      public:
        Book() : DummyAb(std::weak_ptr<model::FFI>()) {}
        bool personal = false;
        QString title = QStringLiteral("Team");
        // Each hash change as "id=hash"; they answer `hashAnswer`.
        QStringList hashChanges;
        bool hashAnswer = false;
        bool isPersonal() const override { return personal; }
        QString name() const override { return title; }
        QCoro::Task<bool> changePersonalHashPassword(QString id, QString hash) override {
            hashChanges << id + "=" + hash;
            co_return hashAnswer;
        }
    };

    std::map<QString, quint32> colors;
    std::shared_ptr<Book> book = std::make_shared<Book>();
    bool hasCurrent = true;
    QStringList writable;
    QList<model::Peer> records;
    QStringList holders;
    // Each change as "op:args", in order.
    QStringList changes;

    quint32 getCurrentAbTagColor(const QString& tag) const override {
        auto it = colors.find(tag);
        return it == colors.end() ? 0xFF808080 : it->second;
    }
    std::shared_ptr<model::BaseAb> current() const override { return hasCurrent ? book : nullptr; }
    QStringList addressBooksCanWrite() const override { return writable; }
    QStringList idExistIn(const QString&) const override { return holders; }
    std::optional<model::Peer> find(const QString& id) const override {
        for (const model::Peer& peer : records)
            if (peer.id == id) return peer;
        return std::nullopt;
    }
    QCoro::Task<bool> changeAlias(QString alias, QString id) override {
        changes << "alias:" + alias + "," + id;
        co_return true;
    }
    QCoro::Task<bool> changeTagForPeers(QStringList ids, QStringList tags_) override {
        changes << "tags:" + ids.join(",") + "=" + tags_.join(",");
        co_return true;
    }
    QCoro::Task<bool> deletePeers(QStringList ids) override {
        changes << "delete:" + ids.join(",");
        co_return true;
    }
    QCoro::Task<bool> changeSharedPassword(QString abName, QString id, QString password) override {
        changes << "shared:" + abName + "," + id + "=" + password;
        co_return true;
    }
};

// The peer views in a real window whose session object is the window's global one, with the
// address-book double as its book model. `mainWindow` false makes a session window, whose
// connections go to the main window as the window call "connect" (recorded by the host).
class PeerViewsTest : public SessionWindowTest {
  public:
    explicit PeerViewsTest(bool mainWindow = true) : SessionWindowTest(kRemoteWindowStart, mainWindow) {
        instance->component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, ffi);
        auto double_ = std::make_unique<BookDouble>();
        books = double_.get();
        ffi->abModel = std::move(double_);
        root.show();
    }

    // The argument of every window call "connect", in order.
    std::vector<QJsonObject> connectCalls() const {
        std::vector<QJsonObject> out;
        for (const auto& call : host.calls)
            if (call.method == QLatin1String("connect")) out.push_back(call.argument.toObject());
        return out;
    }
    std::vector<std::vector<std::string>> argsOf(const std::string& op) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : script.callsOf(op)) out.push_back(call.args);
        return out;
    }

    // The texts of the toasts shown, oldest first.
    QStringList toasts() const {
        QStringList out;
        for (auto* label : root.findChildren<QLabel*>("toast")) out << label->text();
        return out;
    }
    // Confirms the dialog shown last.
    void pressOk() {
        QList<QPushButton*> ok = buttons("dialogButton:OK");
        ASSERT_FALSE(ok.isEmpty());
        ok.last()->click();
        settle();
    }

    BookDouble* books = nullptr;
};

}  // namespace quillmar::testing
