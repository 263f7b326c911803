#pragma once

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
    class Book : public model::BaseAb {
      public:
        bool personal = false;
        bool isPersonal() const override { return personal; }
    };

    std::map<QString, quint32> colors;
    std::shared_ptr<Book> book = std::make_shared<Book>();
    bool hasCurrent = true;

    quint32 getCurrentAbTagColor(const QString& tag) const override {
        auto it = colors.find(tag);
        return it == colors.end() ? 0xFF808080 : it->second;
    }
    std::shared_ptr<model::BaseAb> current() const override { return hasCurrent ? book : nullptr; }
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

    BookDouble* books = nullptr;
};

}  // namespace quillmar::testing
