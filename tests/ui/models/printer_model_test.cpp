// The peer's print job as the session model handles it: which requests reach the window, and the
// answer the window's choice sends to the core.

#include "ui/models/printer_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/models/support/session_fixture.h"

namespace quillmar::model {
namespace {

using quillmar::testing::SessionTest;

// Each test begins with a session already started by start(), so its body only sends events and
// then looks at what reached window and script.
class PrinterRequest : public SessionTest {
  protected:
    void SetUp() override { start(); }

    // The argument is the inside of a JSON object without its braces. It is joined after the name
    // and a comma, so it must hold at least one member, or the event would not be valid JSON.
    void request(const std::string& fields) { event(R"({"name":"printer_request",)" + fields + "}"); }
    // The answers to the core, each as (session, id, path, printer).
    std::vector<std::vector<std::string>> answers() const {
        // Each recorded argument is text, which is why the ids below are compared as strings such
        // as "2147483647".
        std::vector<std::vector<std::string>> out;
        for (const auto& call : script.callsOf("session_printer_response")) out.push_back(call.args);
        return out;
    }
};

TEST_F(PrinterRequest, TheChosenPrinterAnswersItsOwnRequest) {
    request(R"("id":7,"path":"/tmp/job-7.pdf")");
    request(R"("id":2147483647,"path":"/tmp/job-8.pdf")");
    ASSERT_EQ(window.kinds(), (std::vector<std::string>{"showPrinterRequestDialog", "showPrinterRequestDialog"}));
    // Both callbacks are copied out and then called in reverse order of arrival. An answer that
    // used the latest request instead of its own would pair the wrong id and path.
    const auto second = window.requests[1].respond;
    const auto first = window.requests[0].respond;
    second("Label");
    // An empty printer name is still an answer and must reach the core with its id and path.
    first("");
    settle();
    EXPECT_EQ(answers(), (std::vector<std::vector<std::string>>{{sid(), "2147483647", "/tmp/job-8.pdf", "Label"},
                                                                {sid(), "7", "/tmp/job-7.pdf", ""}}));
}

TEST_F(PrinterRequest, AnIdThatIsNotA32BitIntegerIsRefused) {
    // The two long numbers lie one step outside the signed 32-bit range, which runs from
    // -2147483648 to 2147483647.
    for (const char* id : {R"("7")", "7.5", "null", "true", "2147483648", "-2147483649", "[7]"}) {
        SCOPED_TRACE(id);
        // Without this, the refusal logged for one id would satisfy the check for the next.
        logs.clear();
        request(std::string(R"("id":)") + id + R"(,"path":"/tmp/job.pdf")");
        EXPECT_TRUE(window.requests.empty());
        EXPECT_TRUE(loggedPart("printer_request refused, its id is not a 32-bit integer"));
    }
    request(R"("path":"/tmp/job.pdf")");
    EXPECT_TRUE(window.requests.empty()) << "an event without an id";
    // A negative id is accepted: the check is on type and range, not on sign.
    request(R"("id":-5,"path":"/tmp/job.pdf")");
    ASSERT_EQ(window.kinds(), std::vector<std::string>{"showPrinterRequestDialog"});
    const auto respond = window.requests[0].respond;
    respond("");
    settle();
    EXPECT_EQ(answers(), (std::vector<std::vector<std::string>>{{sid(), "-5", "/tmp/job.pdf", ""}}));
}

TEST_F(PrinterRequest, AnAnswerAfterTheSessionObjectWentIsDropped) {
    request(R"("id":7,"path":"/tmp/job-7.pdf")");
    const auto respond = window.requests.at(0).respond;
    // The callback was copied out before this, so it outlives the session object and must notice
    // that the object has gone.
    ffi.reset();
    respond("Laser");
    settle();
    EXPECT_TRUE(answers().empty());
}

}  // namespace
}  // namespace quillmar::model
