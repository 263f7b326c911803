#pragma once

// What the core reports of a login through an identity provider, and the steps the login
// dialog takes on each report.

#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

namespace quillmar::model {

// One answer of the core's provider-login result: {"state_msg", "failed_msg", "url"?,
// "url_launched"?, "auth_body"?}.
struct ProviderLoginReport {
    QString stateMsg{};
    QString failedMsg{};
    std::optional<QString> url{};
    bool urlLaunched = false;
    std::optional<nlohmann::json> authBody{};
};

// None for the empty text and for JSON null (nothing to report yet); throws on a text that is
// no such object or a member of the wrong type.
std::optional<ProviderLoginReport> parseProviderLoginReport(const QString& text);

// One attempt of a provider login as its entry shows it: the texts shown, and whether its page
// was opened. Each report is turned into what the entry does next.
class ProviderLoginProgress {
  public:
    struct Step {
        // The texts changed: the entry shows `stateMsg` and `failedMsg` anew.
        bool changed = false;
        // Open this page in the browser (at most once per attempt).
        std::optional<QString> openUrl{};
        // The login ended with this body: stop polling and hand it to the dialog.
        std::optional<nlohmann::json> authBody{};
        // The login ended with a failure text: stop polling.
        bool failed = false;
    };

    // A new attempt: nothing shown, no page opened.
    void restart();
    Step apply(const ProviderLoginReport& report);

    const QString& stateMsg() const { return m_stateMsg; }
    const QString& failedMsg() const { return m_failedMsg; }
    // Another login started: its failure text is no longer this entry's to show.
    void clearFailure() { m_failedMsg.clear(); }

  private:
    QString m_stateMsg;
    QString m_failedMsg;
    std::optional<QString> m_openedUrl;
};

}  // namespace quillmar::model
