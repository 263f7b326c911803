/*
 * Lets tests drive the bridge in their own process: it creates the Qt application on demand, turns
 * the event loop until a condition or a time limit is met, and supplies symbol lookups and
 * platform facts. The application, once made, is left in place for the rest of the process, and
 * testPlatform() is likewise shared by all its users.
 */
#include "tests/ui/support/bridge_harness.h"

#include <QEventLoop>
#include <QGuiApplication>

#include <cctype>
#include <map>
#include <set>

namespace quillmar::testing {

namespace {

// Qt keeps references to argc and argv for the application's whole life, so they can't be locals
// of the functions below.
int g_argc = 1;
char g_name[] = "quillmar-test";
char* g_argv[] = {g_name, nullptr};

}  // namespace

void ensureQtApp() {
    if (!QCoreApplication::instance()) new QCoreApplication(g_argc, g_argv);
}

void ensureGuiApp() {
    // An application of whatever kind that already exists is kept, so after ensureQtApp() this
    // makes no QGuiApplication.
    if (!QCoreApplication::instance()) new QGuiApplication(g_argc, g_argv);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    ensureQtApp();
    QElapsedTimer timer;
    timer.start();
    // `done` is tested before the clock and again after each turn of the loop, so a condition that
    // already holds succeeds even with a limit of 0.
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void drainEvents(int ms) {
    ensureQtApp();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void runTask(QCoro::Task<void> task, int timeoutMs) {
    if (!waitUntil([&] { return task.isReady(); }, timeoutMs)) throw std::runtime_error("the task did not finish");
}

std::string testName(std::string label) {
    // The cast matters because isalnum() is undefined for negative values. "a b" and "a-b" both
    // become "a_b", so labels need to differ in more than punctuation.
    for (auto& c : label)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return label;
}

std::string errorText(std::exception_ptr error) {
    try {
        // Rethrowing is how the type behind the pointer is reached; `error` must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::function<void(std::exception_ptr)> appendErrorTo(std::vector<std::string>& texts) {
    // Holds a reference, so `texts` must outlive the handler.
    return [&texts](std::exception_ptr error) { texts.push_back(errorText(error)); };
}

bridge::SymbolLookup inProcessCore() {
    return [](const char* name) { return core::findExportedSymbol(name); };
}

// Shared by the FilteredLookup and the functions that lookup() gave out: they may outlive it, and
// a later hide() or allow() still reaches them.
struct FilteredLookup::State {
    bridge::SymbolLookup base;
    std::set<std::string> hidden;
    std::map<std::string, int> lookups;
};

FilteredLookup::FilteredLookup(bridge::SymbolLookup base) : m_state(std::make_shared<State>()) {
    m_state->base = std::move(base);
}

void FilteredLookup::hide(const std::string& name) { m_state->hidden.insert(name); }
void FilteredLookup::allow(const std::string& name) { m_state->hidden.erase(name); }

int FilteredLookup::lookups(const std::string& name) const {
    auto it = m_state->lookups.find(name);
    return it == m_state->lookups.end() ? 0 : it->second;
}

bridge::SymbolLookup FilteredLookup::lookup() {
    auto state = m_state;
    return [state](const char* name) -> void* {
        // Counted before the hidden test: two lookups of a hidden name and one after allow() make
        // 3.
        ++state->lookups[name];
        if (state->hidden.contains(name)) return nullptr;
        return state->base(name);
    };
}

CoreInstallation::CoreInstallation(std::unique_ptr<core::CoreApi> core) { core::installCore(std::move(core)); }
// Hands over null, not the core of an enclosing guard, so guards are not meant to be nested.
CoreInstallation::~CoreInstallation() { core::installCore(nullptr); }

vorn_common::Result<QString> FakePlatformInfo::documentsDirectory() const {
    if (documentsMissing) return vorn_common::make_error(vorn_common::ErrorKind::NotFound, "no documents here");
    return documents;
}

FakePlatformInfo& testPlatform() {
    // One instance for the whole process: what a test changes here stays for the next one unless
    // it is put back.
    static FakePlatformInfo platform;
    return platform;
}

}  // namespace quillmar::testing
