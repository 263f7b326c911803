/*
 * Turns the core's login reports into steps for the dialog entry. Each text is parsed into a
 * record, and apply() compares it with the texts shown last, so a repeated poll answer causes no
 * new step. restart() must come before a new attempt, or the page opened for the last one keeps
 * the next from opening.
 */
#include "ui/models/provider_login.h"

#include <stdexcept>
#include <string>

namespace quillmar::model {

namespace {

QString textMember(const nlohmann::json& report, const char* key) {
    const auto it = report.find(key);
    if (it == report.end() || it->is_null()) return QString();
    if (!it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

std::optional<ProviderLoginReport> parseProviderLoginReport(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const nlohmann::json report = nlohmann::json::parse(text.toStdString());
    if (report.is_null()) return std::nullopt;
    if (!report.is_object()) throw std::invalid_argument("the provider-login result is not a JSON object");
    ProviderLoginReport out{.stateMsg = textMember(report, "state_msg"), .failedMsg = textMember(report, "failed_msg")};
    if (const auto url = report.find("url"); url != report.end() && !url->is_null())
        out.url = textMember(report, "url");
    if (const auto launched = report.find("url_launched"); launched != report.end() && !launched->is_null()) {
        if (!launched->is_boolean()) throw std::invalid_argument("\"url_launched\" is not a flag");
        out.urlLaunched = launched->get<bool>();
    }
    if (const auto body = report.find("auth_body"); body != report.end() && !body->is_null()) out.authBody = *body;
    return out;
}

void ProviderLoginProgress::restart() {
    m_stateMsg.clear();
    m_failedMsg.clear();
    m_openedUrl.reset();
}

ProviderLoginProgress::Step ProviderLoginProgress::apply(const ProviderLoginReport& report) {
    Step step;
    // The two texts alone decide whether a report is new: one that repeats both gives an empty
    // step, even when its other members differ.
    if (report.stateMsg == m_stateMsg && report.failedMsg == m_failedMsg) return step;
    if (!m_openedUrl && report.url && !report.url->isEmpty()) {
        if (!report.urlLaunched) step.openUrl = *report.url;
        // Kept even when the core launched the page itself, so a later report with the flag off
        // does not open it a second time.
        m_openedUrl = *report.url;
    }
    step.authBody = report.authBody;
    m_stateMsg = report.stateMsg;
    m_failedMsg = report.failedMsg;
    step.changed = true;
    step.failed = !m_failedMsg.isEmpty();
    return step;
}

}  // namespace quillmar::model
