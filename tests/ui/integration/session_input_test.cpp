// A session's input as a user gives it: the App (a test session view per session) on the real
// core, whose simulated peer records what reaches it and acts on it; and a print job of the peer
// answered in its dialog.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/abi/peer_control.h"
#include "tests/ui/support/app_harness.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

constexpr const char* kPeer = "123456789";

// The core's fixture (`root`: its members, "peers" among them), written before the harness loads it.
class Fixture {
  public:
    explicit Fixture(const json& root) {
        const std::string path = (std::filesystem::path(m_dir.path().toStdString()) / "fixture.json").string();
        std::ofstream(path) << root.dump();
        ::setenv("QUILLMAR_CORE_FIXTURE", path.c_str(), 1);
    }

  private:
    QTemporaryDir m_dir;
};

class SessionInput : public ::testing::Test {
  protected:
    explicit SessionInput(const json& fixtureRoot) : fixture(fixtureRoot), app(withApp()) {}
    static AppHarness::Options withApp() {
        AppHarness::Options options;
        options.app = QUILLMAR_SESSION_APP;
        return options;
    }

    // Connects window 0 to the peer and waits for the session window's view to show a frame.
    void connect() {
        ASSERT_TRUE(app.waitForVisible(0));
        const auto result = app.call(0, 0, "connect", QJsonObject{{"id", kPeer}});
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_TRUE(app.waitForWidget<QWidget>(1, "testSessionView")) << app.objectNames(1).join(",").toStdString();
        ASSERT_TRUE(eventually([&] { return state().value("images").toInt() >= 1; }));
    }
    QJsonObject state() { return app.call(0, 1, "test_state", QJsonObject{{"id", kPeer}}).reply.toObject(); }
    // The test control of the peers of the core the harness loaded.
    json peerControl(const json& command) {
        const auto core = app.installation.bin() / "libquillmar_core.so";
        void* handle = ::dlopen(core.c_str(), RTLD_NOW | RTLD_NOLOAD);
        auto control =
            handle ? reinterpret_cast<QuillmarPeerControlFn>(::dlsym(handle, QUILLMAR_SYMBOL_PEER_CONTROL)) : nullptr;
        if (!control) return {{"error", "no peer control"}};
        return json::parse(control(command.dump().c_str()), nullptr, false);
    }
    // The input rows the peer received, in order.
    json input() { return peerControl({{"cmd", "input"}, {"peer", kPeer}})["input"]; }
    std::vector<json> inputOf(const std::string& op) {
        std::vector<json> rows;
        for (const json& row : input())
            if (row["op"] == op) rows.push_back(row);
        return rows;
    }

    Fixture fixture;
    AppHarness app;
};

const std::string kJob = "%PDF-1.4 a page from the peer";

class PrintingPeer : public SessionInput {
  protected:
    PrintingPeer() : SessionInput(fixtureRoot()) {}
    static json fixtureRoot() {
        auto root = json::parse(R"({"printers": ["Front desk", "Back office", "Label maker"],
            "peers": {"123456789": {"steps": [{"on": "connected", "after_ms": 300, "printer_request": {"id": 42}}]}}})");
        root["peers"][kPeer]["steps"][0]["printer_request"]["data"] = kJob;
        return root;
    }
};

TEST_F(PrintingPeer, APrintJobOpensTheDialogAndOkAnswersWithTheChosenPrinter) {
    connect();
    auto* selected = app.waitForWidget<QRadioButton>(1, "printerAction:selected");
    ASSERT_NE(selected, nullptr) << app.objectNames(1).join(",").toStdString();
    app.savePng(1, "print-job");
    selected->click();
    auto* second = app.waitForWidget<QWidget>(1, "printerRow:Back office");
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    auto* ok = app.waitForWidget<QPushButton>(1, "dialogButton:OK");
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_TRUE(eventually([&] { return !inputOf("session_printer_response").empty(); }));

    const auto answers = inputOf("session_printer_response");
    ASSERT_EQ(answers.size(), 1u);
    const json& args = answers[0]["args"];
    EXPECT_EQ(args["id"], 42);
    EXPECT_EQ(args["printerName"], "Back office");
    // The core takes an answer only with the ID and the path it announced: the path is the job's.
    const std::string path = args["path"];
    std::ifstream job(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(job)), std::istreambuf_iterator<char>()), kJob);
    EXPECT_EQ(answers[0]["session"], state().value("sessionId").toString().toStdString());
    AppHarness::settle(200ms);
    EXPECT_EQ(app.find<QWidget>(1, "printerAction:selected"), nullptr);

    // The file lives as long as the session.
    ASSERT_TRUE(app.call(0, 1, "test_close", QJsonObject{{"id", kPeer}}).ok());
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(path); }));
}

}  // namespace
}  // namespace quillmar
