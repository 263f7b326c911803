#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <filesystem>

#include "tests/support/temp_home.h"

namespace quillmar::testing {

// The built programs laid out as an installation of one test, inside its temporary home:
//   <home>/app/bin/quillmar, libApp.so, libquillmar_core.so, service
//   <home>/app/Resources/custom.txt
// The host, the core and the service are the builds with the tests' custom-client key, and the
// file is signed with the tests' seed and names the home's application (TempHome::app_name), so
// every process started from here, and the core loaded into the test process, use the test's own
// settings, log directory and IPC socket; tests running side by side never meet. The files are
// hard links to the build (copies where a link cannot be made).
class AppInstallation {
  public:
    // `app` is the App library to lay out (the build's libApp.so when empty).
    explicit AppInstallation(const TempHome& home, const std::filesystem::path& app = {});

    const std::filesystem::path& bin() const { return m_bin; }
    std::filesystem::path program(const std::string& name) const { return m_bin / name; }
    // Where this user's runtime files go (XDG_RUNTIME_DIR, mode 0700): the link socket.
    const std::filesystem::path& runtimeDir() const { return m_runtime; }
    // The host program's log, written by every `quillmar` process of the installation.
    std::filesystem::path hostLog() const;

    // The environment of a process of the installation: the home, the runtime directory, the
    // offscreen platform, debug logging and the installation's service.
    QProcessEnvironment environment() const;
    // The same, applied to this process (for the App loaded into it).
    void applyToThisProcess() const;

  private:
    const TempHome& m_home;
    std::filesystem::path m_bin;
    std::filesystem::path m_runtime;
};

// The directory of the programs the build made (build/bin) and of the test-key builds.
std::filesystem::path buildBinDir();

}  // namespace quillmar::testing
