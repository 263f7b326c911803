/*
 * Starts programs of an installation through QProcess, waits for them by polling, and reads back
 * the files they write. The service's start, an app's exit and the arrival of a log line are all
 * awaited through eventually(). The trace and log readers keep only a path and open the file anew
 * for each query, so they see what a running process has added since. Both process classes end
 * their child through endProcess() when they are destroyed.
 */
#include "tests/ui/support/app_process.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace quillmar::testing {

namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::vector<nlohmann::json> CoreTrace::calls() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(m_path);
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a line that is not complete JSON parses to a discarded value, which
        // is no object, so a line still being written is left out instead of failing the test.
        auto call = nlohmann::json::parse(line, nullptr, false);
        if (call.is_object()) out.push_back(std::move(call));
    }
    return out;
}

std::vector<std::string> CoreTrace::ops() const {
    std::vector<std::string> out;
    // value() needs an object, which calls() guarantees; a call without "op" still adds an empty
    // name.
    for (const auto& call : calls()) out.push_back(call.value("op", ""));
    return out;
}

std::vector<nlohmann::json> CoreTrace::callsOf(const std::string& op) const {
    std::vector<nlohmann::json> out;
    for (auto& call : calls())
        if (call.value("op", "") == op) out.push_back(call);
    return out;
}

std::string CoreTrace::text() const { return read_file(m_path).value_or(std::string()); }

std::vector<std::string> LogFile::lines() const {
    std::vector<std::string> out;
    std::ifstream in(m_path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string LogFile::text() const { return read_file(m_path).value_or(std::string()); }

// Searches the text as a whole, so a needle may run across a line break, while matching() tests
// one line at a time.
bool LogFile::contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }

std::vector<std::string> LogFile::matching(const std::string& needle) const {
    std::vector<std::string> out;
    for (auto& line : lines())
        if (line.find(needle) != std::string::npos) out.push_back(line);
    return out;
}

bool LogFile::waitFor(const std::string& needle, std::chrono::milliseconds limit) const {
    return eventually([&] { return contains(needle); }, limit);
}

namespace {

void endProcess(QProcess& process) {
    // Must come first: the process ID of an ended process is 0, and kill(0, ...) would signal the
    // test's own process group.
    if (process.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

}  // namespace

ServiceProcess::ServiceProcess(const AppInstallation& installation, const TempHome& home)
    : m_socket(home.ipc_dir() / "ipc_service") {
    m_process.setProcessEnvironment(installation.environment());
    m_process.setProgram(QString::fromStdString(installation.program("service").string()));
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    m_process.waitForStarted(10000);
    // The wait ends after the default 10 s whether or not the socket came up, so answers() tells
    // the outcome.
    eventually([this] { return answers(); });
}

ServiceProcess::~ServiceProcess() { endProcess(m_process); }

bool ServiceProcess::answers() const { return fs::exists(m_socket); }

AppProcess::AppProcess(const AppInstallation& installation, QStringList arguments, const std::string& name,
                       const QProcessEnvironment& extra)
    : m_trace(installation.bin().parent_path() / (name + ".trace.jsonl")) {
    QProcessEnvironment environment = installation.environment();
    environment.insert(extra);
    // Inserted last, so `extra` can't redirect the trace. With bin() at /t/bin and the name
    // "main", the file is /t/main.trace.jsonl.
    environment.insert(QStringLiteral("QUILLMAR_CORE_TRACE"), QString::fromStdString(m_trace.path().string()));
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(QString::fromStdString(installation.program("quillmar").string()));
    m_process.setArguments(arguments);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start();
    m_process.waitForStarted(10000);
}

AppProcess::~AppProcess() { endProcess(m_process); }

bool AppProcess::waitForExit(std::chrono::milliseconds limit) {
    // waitForFinished(0) notices the exit even without a running event loop, but answers false for
    // a process that has already ended, hence the state test before it.
    return eventually([this] { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(0); },
                      limit);
}

std::string AppProcess::standardError() {
    // Reading empties QProcess's buffer, so the text is gathered in m_stderr and each call answers
    // everything since the start.
    m_stderr += m_process.readAllStandardError().toStdString();
    return m_stderr;
}

}  // namespace quillmar::testing
