// The real `quillmar` program, started as a user would: it loads the core and the App, runs the
// main window's start-up against the core, and hands a link given to a second start over to
// the running process. The programs are a test installation's (an application name of the
// test's own), so they meet no service or link socket of another run.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_home.h"
#include "tests/ui/support/app_installation.h"

namespace {

class QuillmarProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        environment = installation.environment();
        // The core would start the service beside the program when none answers; these checks
        // run without one and leave no daemon behind.
        environment.insert(QStringLiteral("QUILLMAR_SERVICE_PROGRAM"), path("no-service"));
    }

    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QProcess& start(const QStringList& arguments, const QString& trace) {
        auto process = std::make_unique<QProcess>();
        auto env = environment;
        env.insert(QStringLiteral("QUILLMAR_CORE_TRACE"), trace);
        process->setProcessEnvironment(env);
        process->start(QString::fromStdString(installation.program("quillmar").string()), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    // "op(first argument)" for each traced call, once `count` calls are there or the time is up.
    static std::vector<std::string> traced(const QString& path, size_t count) {
        std::vector<std::string> calls;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            calls.clear();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                while (!file.atEnd()) {
                    auto line = nlohmann::json::parse(file.readLine().toStdString(), nullptr, false);
                    if (!line.is_object()) continue;
                    std::string first;
                    for (auto& [name, value] : line["args"].items()) {
                        first = value.is_string() ? value.get<std::string>() : value.dump();
                        break;
                    }
                    calls.push_back(line.value("op", "") + "(" + first + ")");
                }
            }
            if (calls.size() >= count) break;
            QThread::msleep(20);
        }
        return calls;
    }

    QString path(const char* name) const { return QString::fromStdString((home.path() / name).string()); }
    // The application's own link prefix ("<name in lower case>://").
    QString linkPrefix() const { return QString::fromStdString(home.app_name()).toLower() + QStringLiteral("://"); }

    int argc = 1;
    char name[20] = "quillmar_e2e_test";
    char* argv[2] = {name, nullptr};
    quillmar::testing::TempHome home;
    quillmar::testing::AppInstallation installation{home};
    QProcessEnvironment environment;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(QuillmarProgram, TheMainWindowStartsItsBridgeAgainstTheCore) {
    const QString trace = path("main.jsonl");
    QProcess& host = start({}, trace);
    auto calls = traced(trace, 3);
    ASSERT_GE(calls.size(), 3u) << host.readAllStandardError().toStdString();
    EXPECT_EQ(calls[0], "main_start_ipc_url_server()");
    EXPECT_EQ(calls[1], "start_global_event_stream(main)");
    EXPECT_TRUE(calls[2].starts_with("main_device_id(")) << calls[2];
    EXPECT_EQ(host.state(), QProcess::Running);
}

TEST_F(QuillmarProgram, TheConnectionManagerIsAProcessOfItsOwnThatInitialisesItsSide) {
    const QString trace = path("cm.jsonl");
    start({QStringLiteral("--cm")}, trace);
    auto calls = traced(trace, 2);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "start_global_event_stream(cm)");
    EXPECT_EQ(calls[1], "cm_init()");
}

TEST_F(QuillmarProgram, ASecondStartWithALinkHandsItOverAndEnds) {
    const QString trace = path("main.jsonl");
    QProcess& first = start({}, trace);
    ASSERT_FALSE(traced(trace, 2).empty());
    const QString secondTrace = path("second.jsonl");
    QProcess& second = start({linkPrefix() + QStringLiteral("connect/123456789")}, secondTrace);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(secondTrace));  // it never loaded the core
    EXPECT_EQ(first.state(), QProcess::Running);
}

}  // namespace
