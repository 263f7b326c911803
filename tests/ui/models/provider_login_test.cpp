// The provider-login reports of the core and the steps an entry takes on each: when its page
// opens (once per attempt, never when the core opened it), when the login ends, and which reports
// change nothing.

#include "tests/support/labelled_rows.h"
#include "ui/models/provider_login.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace quillmar;
using Json = nlohmann::json;

using ::quillmar::testing::PrintTo;

// The defaults describe a report that carries only its two texts, so a row names just what differs
// from that. With throws set, the remaining expectations are not looked at.
struct ParseRow {
    std::string label{};
    std::string text{};
    bool reports = true;
    bool throws = false;
    std::optional<std::string> url{};
    bool launched = false;
    bool body = false;
};

class ProviderReportTest : public ::testing::TestWithParam<ParseRow> {};

TEST_P(ProviderReportTest, ReadsTheCoresResult) {
    const ParseRow& row = GetParam();
    // A text that cannot be read has no report to compare, so the row ends here. Empty text and
    // "null" are different: they parse without an exception and give no report.
    if (row.throws) {
        EXPECT_ANY_THROW(model::parseProviderLoginReport(QString::fromStdString(row.text)));
        return;
    }
    const std::optional<model::ProviderLoginReport> report =
        model::parseProviderLoginReport(QString::fromStdString(row.text));
    // An assertion rather than an expectation, because the lines below dereference the report.
    ASSERT_EQ(report.has_value(), row.reports);
    // Reached with an empty report only when the row expected none.
    if (!report) return;
    // The url becomes an optional std::string so that an absent url and a present one are compared
    // in one step. A url of JSON null must read as absent, the same as a missing key.
    EXPECT_EQ(report->url ? std::optional<std::string>(report->url->toStdString()) : std::nullopt, row.url);
    EXPECT_EQ(report->urlLaunched, row.launched);
    // Only the presence of the body is checked. A body of JSON null counts as no body.
    EXPECT_EQ(report->authBody.has_value(), row.body);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ProviderReportTest, ::testing::Values(
    ParseRow{.label = "empty", .text = "", .reports = false},
    ParseRow{.label = "null", .text = "null", .reports = false},
    ParseRow{.label = "texts_only", .text = R"({"state_msg":"a","failed_msg":""})"},
    ParseRow{.label = "url_not_launched", .text = R"({"state_msg":"a","failed_msg":"","url":"https://p/x"})",
             .url = "https://p/x"},
    ParseRow{.label = "url_launched", .text = R"({"state_msg":"a","failed_msg":"","url":"https://p/x","url_launched":true})",
             .url = "https://p/x", .launched = true},
    ParseRow{.label = "null_url_and_body", .text = R"({"state_msg":"a","failed_msg":"","url":null,"auth_body":null})"},
    ParseRow{.label = "body", .text = R"({"state_msg":"done","failed_msg":"","auth_body":{"type":"access_token"}})",
             .body = true},
    ParseRow{.label = "not_json", .text = "{", .throws = true},
    ParseRow{.label = "a_list", .text = "[]", .throws = true},
    ParseRow{.label = "state_not_a_text", .text = R"({"state_msg":1,"failed_msg":""})", .throws = true},
    ParseRow{.label = "launched_not_a_flag", .text = R"({"state_msg":"a","failed_msg":"","url_launched":"yes"})",
             .throws = true}));
// clang-format on

struct Turn {
    // The report handed to the progress on this turn; the other fields are what the resulting step
    // must say.
    model::ProviderLoginReport report{};
    // False when both texts equal those already held. Such a report is ignored whole: in the row
    // same_texts_change_nothing, the second turn brings a page and the third a body, yet nothing
    // opens and nothing ends.
    bool changed = false;
    // The page the entry must open on this turn, or nothing. A page the core launched itself
    // counts as opened, so a later report with another url opens nothing either.
    std::optional<std::string> opens{};
    bool ends = false;  // with a body
    bool failed = false;
};

// The turns run in order on one progress object, so what a turn expects depends on the turns
// before it.
struct ProgressRow {
    std::string label{};
    std::vector<Turn> turns{};
};

class ProviderProgressTest : public ::testing::TestWithParam<ProgressRow> {};

TEST_P(ProviderProgressTest, TurnsReportsIntoSteps) {
    // Shared by all turns of the row, since the texts and the opened page must carry over from one
    // report to the next.
    model::ProviderLoginProgress progress;
    int index = 0;
    for (const Turn& turn : GetParam().turns) {
        // Names the failing turn by its index, counted from 0.
        SCOPED_TRACE(index++);
        const model::ProviderLoginProgress::Step step = progress.apply(turn.report);
        EXPECT_EQ(step.changed, turn.changed);
        // In the row an_empty_url_opens_nothing, an empty url does not use up the single opening,
        // and neither does the url of the ignored second turn. The third turn has new text and so
        // opens the page.
        EXPECT_EQ(step.openUrl ? std::optional<std::string>(step.openUrl->toStdString()) : std::nullopt, turn.opens);
        EXPECT_EQ(step.authBody.has_value(), turn.ends);
        EXPECT_EQ(step.failed, turn.failed);
        // After an accepted report the progress must hold that report's texts, because the next
        // report is compared with them.
        if (step.changed) {
            EXPECT_EQ(progress.stateMsg(), turn.report.stateMsg);
            EXPECT_EQ(progress.failedMsg(), turn.report.failedMsg);
        }
    }
}

// Called with one argument it gives a report with a state text, an empty failure text, and neither
// url nor body, so a row spells out only the parts that matter to it.
model::ProviderLoginReport report(QString state, QString failed = {}, std::optional<QString> url = std::nullopt,
                                  bool launched = false, std::optional<Json> body = std::nullopt) {
    // Designated initialisers must follow the order in which the fields are declared, so
    // reordering the struct means reordering these lines.
    return {.stateMsg = std::move(state),
            .failedMsg = std::move(failed),
            .url = std::move(url),
            .urlLaunched = launched,
            .authBody = std::move(body)};
}

const QString kPage = QStringLiteral("https://idp.test/login");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ProviderProgressTest, ::testing::Values(
    ProgressRow{.label = "opens_its_page_once", .turns = {
        Turn{.report = report("Requesting"), .changed = true},
        Turn{.report = report("Waiting", {}, kPage), .changed = true, .opens = kPage.toStdString()},
        Turn{.report = report("Waiting again", {}, kPage), .changed = true},
        Turn{.report = report("Done", {}, kPage, false, Json{{"type", "access_token"}}), .changed = true, .ends = true}}},
    ProgressRow{.label = "same_texts_change_nothing", .turns = {
        Turn{.report = report("Waiting"), .changed = true},
        Turn{.report = report("Waiting", {}, kPage)},
        Turn{.report = report("Waiting", {}, kPage, false, Json::object())}}},
    ProgressRow{.label = "a_launched_page_counts_as_opened", .turns = {
        Turn{.report = report("Waiting", {}, kPage, true), .changed = true},
        Turn{.report = report("Still waiting", {}, QStringLiteral("https://idp.test/other")), .changed = true}}},
    ProgressRow{.label = "an_empty_url_opens_nothing", .turns = {
        Turn{.report = report("Waiting", {}, QString()), .changed = true},
        Turn{.report = report("Waiting", {}, kPage)},
        Turn{.report = report("Waiting on", {}, kPage), .changed = true, .opens = kPage.toStdString()}}},
    ProgressRow{.label = "a_failure_text_ends_it", .turns = {
        Turn{.report = report("Waiting"), .changed = true},
        Turn{.report = report("Waiting", QStringLiteral("timed out")), .changed = true, .failed = true}}}));
// clang-format on

TEST(ProviderProgress, ARestartForgetsTheTextsAndTheOpenedPage) {
    model::ProviderLoginProgress progress;
    // The page has to be opened once first, otherwise its opening after the restart would prove
    // nothing.
    ASSERT_TRUE(progress.apply(report("Waiting", QStringLiteral("no"), kPage)).openUrl);
    progress.restart();
    EXPECT_TRUE(progress.stateMsg().isEmpty());
    EXPECT_TRUE(progress.failedMsg().isEmpty());
    // The very same report is sent again. If the restart had kept the texts, the report would be
    // ignored as unchanged; if it had kept the opened page, openUrl would be empty.
    EXPECT_EQ(progress.apply(report("Waiting", QStringLiteral("no"), kPage)).openUrl, kPage);
}

}  // namespace
