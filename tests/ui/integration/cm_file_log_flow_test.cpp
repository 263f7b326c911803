// A file-transfer client's work on this machine as the connection manager's transfer log holds
// it: window 0 started with "--cm" on the host's window services, in this process, over the real
// core linked into the test. The core fixture's client dials in and works for real in the
// fixture's "cm_files_root"; what the core reported is read from the window's log model (the
// global session object's CmFileModel), which keeps the records of a client whose tab was never
// selected.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/core_instance.h"
#include "host/host_services.h"
#include "tests/support/temp_home.h"
#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/core_fixture_file.h"
#include "tests/ui/support/peer_control.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/models/cm_file_model.h"
#include "ui/models/ffi.h"
#include "ui/utils/ui_instance.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
namespace harness = quillmar::testing;
using model::CmFileAction;
using model::CmFileLog;
using nlohmann::json;

const std::string kClient = "filer";
// The core numbers its incoming connections from 1.
constexpr int kConnection = 1;
constexpr int64_t kBigFile = 200'000;

class CmFileLogFlow : public ::testing::Test {
  protected:
    CmFileLogFlow() {
        harness::ensureWidgetsApp();
        bridge::PortRegistry::process().reset();
        services = std::make_unique<host::HostServicesImpl>(harness::testAppEntryPoints(), QStringList{"--cm"}, [] {});
        services->windows().openMainWindow({"--cm"});
    }
    ~CmFileLogFlow() override {
        services.reset();
        harness::drainEvents(20);
    }

    model::CmFileModel& log() {
        return *model::findGlobalFFI(*UiInstance::of(services->windows().windowWidget(0)))->cmFileModel;
    }
    // The rows of the client's connection (none before its first record).
    QList<CmFileLog> rows() {
        const auto& tables = log().jobTablesByConn;
        const auto table = tables.find(kConnection);
        return table == tables.end() ? QList<CmFileLog>() : table->second->value();
    }
    static std::string describe(const QList<CmFileLog>& rows) {
        std::string text;
        for (const CmFileLog& row : rows)
            text += model::cmFileActionText(row.action).toStdString() + " " + row.fileName.toStdString() + " " +
                    std::to_string(row.finishedSize) + "/" + std::to_string(row.totalSize) + " " +
                    row.display().toStdString() + " " + row.err.toStdString() + "\n";
        return text;
    }
    fs::path inRoot(const std::string& path) const { return fs::path(root.path().toStdString()) / path; }

    harness::TempHome home;
    QTemporaryDir root;
    QTemporaryDir outside;
    harness::CoreFixtureFile fixture{
        json{{"cm_files_root", root.path().toStdString()}, {"clients", {{kClient, json::object()}}}}};
    harness::CoreInstallation core{core::makeCore()};
    harness::PeerControl peers;
    std::unique_ptr<host::HostServicesImpl> services;
};

TEST_F(CmFileLogFlow, AFileClientsRealActionsArriveAsRecordsWithTheirSizes) {
    ASSERT_TRUE(harness::waitUntil([&] { return services->windows().isVisible(0); }));
    // Its core takes incoming clients once the window's start has called cm_init.
    ASSERT_TRUE(harness::waitUntil([&] {
        peers.clientAct(kClient, {{"dial_in", {{"kind", "file"}, {"authorized", true}}}});
        return peers.clientState(kClient)["connected"] == true;
    })) << peers.clientState(kClient).dump();
    const std::string escape = "../" + fs::path(outside.path().toStdString()).filename().string() + "/x.bin";
    // As a client does, it renames and removes once its sends are answered.
    peers.clientAct(kClient, {{"file",
                               {{{"op", "create_dir"}, {"path", "/inbox"}, {"id", 1}},
                                {{"op", "send"}, {"path", "/inbox/a.bin"}, {"size", kBigFile}, {"id", 2}},
                                {{"op", "send"}, {"path", "/inbox/c.txt"}, {"size", 10}, {"id", 3}},
                                {{"op", "send"}, {"path", escape}, {"size", 10}, {"id", 5}}}}});
    const auto sent = [&] {
        const QList<CmFileLog> now = rows();
        return now.size() == 3 && now[1].state == model::JobState::done && now[2].state == model::JobState::done;
    };
    ASSERT_TRUE(harness::waitUntil(sent)) << describe(rows());
    peers.clientAct(kClient, {{"file",
                               {{{"op", "rename"}, {"path", "/inbox/c.txt"}, {"new_name", "d.txt"}},
                                {{"op", "remove"}, {"path", "/inbox/d.txt"}, {"id", 4}}}}});
    ASSERT_TRUE(harness::waitUntil([&] { return rows().size() == 5; })) << describe(rows());
    const QList<CmFileLog> log = rows();
    const QString inbox = QString::fromStdString(inRoot("inbox").string());

    EXPECT_EQ(log[0].action, CmFileAction::createDir);
    EXPECT_EQ(log[0].fileName, inbox);
    EXPECT_EQ(log[0].id, 1);

    EXPECT_EQ(log[1].action, CmFileAction::localToRemote);
    EXPECT_EQ(log[1].fileName, inbox + "/a.bin");
    EXPECT_EQ(log[1].id, 2);
    EXPECT_EQ(log[1].totalSize, kBigFile);
    EXPECT_EQ(log[1].finishedSize, kBigFile);
    EXPECT_EQ(log[1].state, model::JobState::done);
    EXPECT_EQ(log[1].err, QString());

    EXPECT_EQ(log[2].fileName, inbox + "/c.txt");
    EXPECT_EQ(log[2].totalSize, 10);
    EXPECT_EQ(log[2].finishedSize, 10);
    EXPECT_EQ(log[2].state, model::JobState::done);

    EXPECT_EQ(log[3].action, CmFileAction::rename);
    EXPECT_EQ(log[3].fileName, inbox + "/c.txt -> d.txt");
    EXPECT_EQ(log[4].action, CmFileAction::remove);
    EXPECT_EQ(log[4].fileName, inbox + "/d.txt");
    EXPECT_EQ(log[4].id, 4);

    // The refused send left no row, also later.
    harness::drainEvents(200);
    EXPECT_EQ(rows().size(), 5) << describe(rows());

    // What the rows say happened on the disk, inside the root and nowhere else.
    EXPECT_EQ(fs::file_size(inRoot("inbox/a.bin")), static_cast<uintmax_t>(kBigFile));
    EXPECT_FALSE(fs::exists(inRoot("inbox/c.txt")));
    EXPECT_FALSE(fs::exists(inRoot("inbox/d.txt")));
    EXPECT_TRUE(fs::is_empty(outside.path().toStdString()));
}

}  // namespace
}  // namespace quillmar
