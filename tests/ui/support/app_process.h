#pragma once

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_installation.h"

// Programs of an installation run as processes of their own: the service, and `quillmar`
// started as a user starts it (the main window, "--cm", "--install", a second start with a link).
namespace quillmar::testing {

using namespace std::chrono_literals;

// Polls `done` every 10 ms (running this process's Qt events, when there is an application)
// until it holds or `limit` passed; answers done().
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

// The calls a core made, read from its trace file: one {"op", "mode", "window", "args"} object per
// call, in call order.
class CoreTrace {
  public:
    explicit CoreTrace(std::filesystem::path path) : m_path(std::move(path)) {}
    const std::filesystem::path& path() const { return m_path; }
    std::vector<nlohmann::json> calls() const;
    // The operation names in call order.
    std::vector<std::string> ops() const;
    // The calls of one operation.
    std::vector<nlohmann::json> callsOf(const std::string& op) const;
    // The whole file (for checks that a secret never appears).
    std::string text() const;

  private:
    std::filesystem::path m_path;
};

// The lines of a log file that several processes may write.
class LogFile {
  public:
    explicit LogFile(std::filesystem::path path) : m_path(std::move(path)) {}
    std::vector<std::string> lines() const;
    std::string text() const;
    bool contains(const std::string& text) const;
    // The lines that contain `text`.
    std::vector<std::string> matching(const std::string& text) const;
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = 10s) const;

  private:
    std::filesystem::path m_path;
};

// The installation's service, started at construction (it answers once its IPC socket is
// there) and ended with SIGTERM (SIGKILL after 5 s) at destruction.
class ServiceProcess {
  public:
    explicit ServiceProcess(const AppInstallation& installation, const TempHome& home);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool answers() const;
    qint64 pid() const { return m_process.processId(); }

  private:
    std::filesystem::path m_socket;
    QProcess m_process;
};

// One `quillmar` process of the installation with its own core trace. Ended with SIGTERM (SIGKILL
// after 5 s) at destruction when it still runs.
class AppProcess {
  public:
    // `extra` adds to (or overrides) the installation's environment, such as the core's fixture.
    AppProcess(const AppInstallation& installation, QStringList arguments, const std::string& name,
               const QProcessEnvironment& extra = {});
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    QProcess& process() { return m_process; }
    const CoreTrace& trace() const { return m_trace; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Waits for the process to end; false when it still runs after `limit`.
    bool waitForExit(std::chrono::milliseconds limit = 10s);
    int exitCode() const { return m_process.exitCode(); }
    // What it wrote on its standard error so far.
    std::string standardError();

  private:
    CoreTrace m_trace;
    QProcess m_process;
    std::string m_stderr;
};

}  // namespace quillmar::testing
