/*
 * Answers the core's questions about the machine with a JSON text built afresh on each call from
 * the window service and Qt's style hints. offerHostFacts looks up the core's register function,
 * keeps the service in g_windows and passes the callback on, or null to withdraw it.
 */
#include "host/host_facts/host_facts.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStyleHints>

#include <dlfcn.h>

#include <string>

#include "host/core/abi/host_facts.h"

namespace quillmar::host {
namespace {

const host_api::WindowService* g_windows = nullptr;

const char* hostFactsJson() {
    // The core asks on the GUI thread only, so one buffer serves every call.
    static std::string text;
    QJsonArray screens;
    // Without a service "screens" is an empty array, while the double-click interval is still
    // given.
    if (g_windows) {
        for (const auto& screen : g_windows->screens()) {
            screens.append(QJsonObject{{QStringLiteral("x"), screen.frame.x()},
                                       {QStringLiteral("y"), screen.frame.y()},
                                       {QStringLiteral("w"), screen.frame.width()},
                                       {QStringLiteral("h"), screen.frame.height()},
                                       {QStringLiteral("scale"), screen.scaleFactor}});
        }
    }
    QJsonObject facts{{QStringLiteral("screens"), screens},
                      {QStringLiteral("double_click_ms"), QGuiApplication::styleHints()->mouseDoubleClickInterval()}};
    text = QJsonDocument(facts).toJson(QJsonDocument::Compact).toStdString();
    // The pointer is good only until the next call, which overwrites the buffer; the caller must
    // copy what it keeps.
    return text.c_str();
}

}  // namespace

void offerHostFacts(const host_api::WindowService* windows) {
    using Register = void (*)(QuillmarHostFactsFn);
    auto registerFacts = reinterpret_cast<Register>(dlsym(RTLD_DEFAULT, QUILLMAR_SYMBOL_SET_HOST_FACTS));
    if (!registerFacts) return;
    // Set before the callback is registered, so the first ask already finds the service. On
    // withdrawal it is null before the core is told.
    g_windows = windows;
    registerFacts(windows ? &hostFactsJson : nullptr);
}

}  // namespace quillmar::host
