// The host program `quillmar`: owns the QApplication, loads the stand-in native core into the
// process's global scope and then the App library, opens window 0 and runs the App in it with
// the process's arguments. Its log (and the App's and the core's, which share it) goes to the
// "quillmar" directory of the configuration store's log directory.

#include <QApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "host/app_loader/app_loader.h"
#include "host/host_clipboard/host_clipboard.h"
#include "host/host_facts/host_facts.h"
#include "host/host_services.h"
#include "host/link_listener/link_listener.h"
#include "host/version.h"
#include "libs/vorn_common/src/lib/init_log.h"
#include "libs/vorn_common/src/log/log.h"
#include "src/common/custom_client.h"

namespace {

// The write end of the pipe through which a termination signal reaches the event loop.
int quitSignalPipe = -1;

void onQuitSignal(int) {
    const char byte = 1;
    (void)!::write(quitSignalPipe, &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the program ends as it does when the App ends it:
// the core goes with the process's statics, and with it what it made for its run (the peers'
// seeded sandboxes).
void quitOnSignals(QCoreApplication& app) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    quitSignalPipe = ends[1];
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--version"))) {
        std::printf("%s\n", QUILLMAR_VERSION);
        return 0;
    }

    // A link given to a second start goes to the running main process, which opens it.
    using quillmar::host::LinkListenerImpl;
    QString link = LinkListenerImpl::linkIn(args);
    if (LinkListenerImpl::isMainWindowStart(args) && !link.isEmpty() &&
        LinkListenerImpl::handOver(LinkListenerImpl::defaultSocketPath(), link))
        return 0;

    // First: the application name a customised client sets decides the log directory.
    quillmar::common::load_custom_client(quillmar::common::custom_client_public_key());
    vorn_common::lib::init_log(false, "quillmar");
    VORN_INFO("quillmar::host", "quillmar {} started", QUILLMAR_VERSION);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillmar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMAR_VERSION));
    // Windows hide instead of closing; the App ends the application through the host channel.
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnSignals(app);

    const QString dir = QCoreApplication::applicationDirPath();
    if (auto core = quillmar::host::loadCore(dir + QStringLiteral("/libquillmar_core.so")); !core.ok()) {
        std::fprintf(stderr, "quillmar: %s\n", core.error().text.c_str());
        return 1;
    }
    auto entry = quillmar::host::loadApp(dir + QStringLiteral("/libApp.so"));
    if (!entry.ok()) {
        std::fprintf(stderr, "quillmar: %s\n", entry.error().text.c_str());
        return 1;
    }

    quillmar::host::HostServicesImpl services(*entry, args, [] { QCoreApplication::quit(); });
    if (LinkListenerImpl::isMainWindowStart(args)) services.links().serve(LinkListenerImpl::defaultSocketPath());
    quillmar::host::offerHostFacts(&services.windows());
    quillmar::host::offerHostClipboard(true);
    services.windows().openMainWindow(args);
    int rc = QApplication::exec();
    services.windows().closeAll();
    quillmar::host::offerHostClipboard(false);
    quillmar::host::offerHostFacts(nullptr);
    VORN_INFO("quillmar::host", "quillmar ends");
    vorn_common::log::flush();
    return rc;
}
