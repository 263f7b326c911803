#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

#include "tests/ui/models/support/session_fixture.h"
#include "ui/models/ffi.h"
#include "ui/models/file_model.h"
#include "ui/utils/spawn.h"

namespace quillmar::testing {

// One entry as the core lists it.
struct ListedEntry {
    std::string name;
    int kind = 4;
    qint64 size = 0;
    qint64 modified = 0;
};

// The JSON of a listing as the core sends it.
inline std::string listingJson(const std::string& path, const std::vector<ListedEntry>& entries, int id = 0) {
    QJsonArray array;
    for (const ListedEntry& e : entries)
        array.append(QJsonObject{{"entry_type", e.kind},
                                 {"modified_time", e.modified},
                                 {"name", QString::fromStdString(e.name)},
                                 {"size", e.size}});
    QJsonObject listing{{"id", id}, {"path", QString::fromStdString(path)}, {"entries", array}};
    return QJsonDocument(listing).toJson(QJsonDocument::Compact).toStdString();
}

// A file-transfer session of peer "123" over the recording core, started; its panes are not
// readied unless a test does so.
class FileSessionTest : public SessionTest {
  protected:
    void SetUp() override { start({.isFileTransfer = true}); }

    model::FileModel& files() { return *ffi->fileModel; }
    model::FileController& local() { return files().localController; }
    model::FileController& remote() { return files().remoteController; }
    model::JobController& jobs() { return files().jobController; }

    // Posts a session event built from the fields (each a JSON member text).
    void fileEvent(const std::string& name, const QJsonObject& fields) {
        QJsonObject evt = fields;
        evt.insert("name", QString::fromStdString(name));
        event(QJsonDocument(evt).toJson(QJsonDocument::Compact).toStdString());
    }
    // A remote "file_dir" answer.
    void remoteListing(const std::string& listing) {
        fileEvent("file_dir", {{"value", QString::fromStdString(listing)}, {"is_local", "false"}});
    }
    // Runs a task to its end, letting queued replies in while it waits.
    void run(QCoro::Task<> task) {
        bool done = false;
        auto waiter = [](QCoro::Task<> t, bool& flag) -> QCoro::Task<> {
            co_await t;
            flag = true;
        }(std::move(task), done);
        for (int i = 0; i < 50 && !done; ++i) settle();
        ASSERT_TRUE(done);
    }
    // Moves virtual time and lets what falls due run.
    void advance(int ms) {
        timers.advance(ms);
        settle();
    }
    std::vector<std::vector<std::string>> argsOf(const std::string& op) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : script.callsOf(op)) out.push_back(call.args);
        return out;
    }
    QStringList names(const model::FileController& pane) const {
        QStringList out;
        for (const model::Entry& e : pane.directory.value().entries) out.append(e.name);
        return out;
    }
    // Opens `path` in the local pane from a listing the core holds.
    void openLocal(const std::string& path, const std::vector<ListedEntry>& entries) {
        script.localDirs[path] = listingJson(path, entries);
        run(local().openDirectory(QString::fromStdString(path)));
    }
};

}  // namespace quillmar::testing
