/*
 * Lays out a runnable installation under a test's home and describes the environment its processes
 * need. The constructor creates the directories, links the programs in and writes the signed
 * settings file. `environment` then builds on those paths for child processes, and
 * `applyToThisProcess` copies a fixed part of it into the test program itself.
 */
#include "tests/ui/support/app_installation.h"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tools/qm-sign-custom/custom_client_signer.h"

namespace quillmar::testing {

namespace fs = std::filesystem;

namespace {

// A hard link fails across file systems or when the target exists; the copy then replaces the
// target, and throws if it fails as well. A linked file shares its content with the build, so it
// must not be modified in place.
void linkOrCopy(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

fs::path buildBinDir() { return QUILLMAR_BUILD_BIN_DIR; }

// Keeps a reference to `home`, which must outlive the installation.
AppInstallation::AppInstallation(const TempHome& home, const fs::path& app)
    : m_home(home), m_bin(home.path() / "app" / "bin"), m_runtime(home.path() / "run") {
    fs::create_directories(m_bin);
    fs::create_directories(m_runtime);
    ::chmod(m_runtime.c_str(), 0700);
    linkOrCopy(QUILLMAR_TESTKEY_HOST, m_bin / "quillmar");
    linkOrCopy(QUILLMAR_TESTKEY_CORE, m_bin / "libquillmar_core.so");
    linkOrCopy(QUILLMAR_TESTKEY_SERVICE, m_bin / "service");
    linkOrCopy(app.empty() ? buildBinDir() / "libApp.so" : app, m_bin / "libApp.so");
    auto seed = tools::parse_sign_seed(QUILLMAR_TEST_CUSTOM_CLIENT_SEED);
    if (!seed.ok()) throw std::runtime_error("the tests' custom-client seed does not parse");
    // The name inside the signed text must match `app_name`, from which `hostLog` also builds its
    // path.
    write_file(home.path() / "app" / "Resources" / "custom.txt",
               tools::sign_custom_client(nlohmann::json{{"app-name", home.app_name()}}.dump(), *seed));
}

fs::path AppInstallation::hostLog() const {
    return m_home.path() / "Library" / "Logs" / m_home.app_name() / "quillmar" / "quillmar_rCURRENT.log";
}

QProcessEnvironment AppInstallation::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(m_home.path().string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(m_runtime.string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUILLMAR_LOG"), QStringLiteral("debug"));
    environment.insert(QStringLiteral("QUILLMAR_SERVICE_PROGRAM"), QString::fromStdString(program("service").string()));
    // The harness sets the trace variable in its own process; without this removal a child would
    // inherit it and share that trace file.
    environment.remove(QStringLiteral("QUILLMAR_CORE_TRACE"));
    environment.remove(QStringLiteral("QUILLMAR_CORE_FIXTURE"));
    return environment;
}

void AppInstallation::applyToThisProcess() const {
    const QProcessEnvironment wanted = environment();
    // Only these five are set; the two removals made in `environment` are not carried over to this
    // process.
    for (const QString& name :
         {QStringLiteral("HOME"), QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("QT_QPA_PLATFORM"),
          QStringLiteral("QUILLMAR_LOG"), QStringLiteral("QUILLMAR_SERVICE_PROGRAM")}) {
        ::setenv(name.toUtf8().constData(), wanted.value(name).toUtf8().constData(), 1);
    }
}

}  // namespace quillmar::testing
