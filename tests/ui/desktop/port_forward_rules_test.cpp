// The port-forward page's rules: what a port field keeps as keys are typed, what "Add" sends, the
// forwards of a peer's record and the start values of a port-forward tab.

#include "ui/desktop/pages/port_forward_rules.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <optional>
#include <string>
#include <vector>

namespace quillmar::desktop::port_forward {
namespace {

// The field's text after typing `keys` one at a time, each edit filtered as the field does.
QString typed(const QString& keys) {
    // The filter gets the text kept so far plus one key, and its result is the start for the next
    // key. After an edit that empties the text, typing begins again from nothing.
    QString text;
    for (const QChar key : keys) text = filterPortField(text + key);
    return text;
}

// The keys in typing order and the text left after the last one.
struct TypingCase {
    std::string name;
    QString keys;
    QString left;
};

// What counts is the text after each key, not the keys as a whole. "80a" passes "8" and "80" and
// is emptied by the letter; "-1" loses the sign at once and then keeps "1"; "65536" followed by
// "8" is emptied at the last 6 and ends as "8".
TEST(PortField, KeepsOnlyAWholePortAsKeysAreTyped) {
    // clang-format off
    const std::vector<TypingCase> cases = {
        {.name = "65535 stays",             .keys = "65535",      .left = "65535"},
        {.name = "65536 is out of range",   .keys = "65536",      .left = ""},
        {.name = "a single zero stays",     .keys = "0",          .left = "0"},
        {.name = "zero then seven",         .keys = "07",         .left = ""},
        {.name = "six digits",              .keys = "655350",     .left = ""},
        {.name = "a letter empties",        .keys = "80a",        .left = ""},
        {.name = "typing on after a clear", .keys = "65536" "8",  .left = "8"},
        {.name = "a sign is no digit",      .keys = "-1",         .left = "1"},
        {.name = "one below the limit",     .keys = "64999",      .left = "64999"},
    };
    // clang-format on
    for (const TypingCase& c : cases) EXPECT_EQ(typed(c.keys), c.left) << c.name;
}

// Here the whole text arrives in one edit, as when pasting. "080" is refused for its leading zero,
// although 80 itself would do, and nothing is trimmed or repaired to make a port.
TEST(PortField, TheDigitsOfOneEditAreCheckedAsAWhole) {
    EXPECT_EQ(filterPortField(QStringLiteral("8080")), "8080");
    EXPECT_EQ(filterPortField(QStringLiteral("080")), "");
    // Digits of other scripts and a line break after the number are no port.
    EXPECT_EQ(filterPortField(QString::fromUtf8("\xd9\xa3")), "");
    // In Perl-style patterns a plain $ also matches before a final line break, so a check written
    // that way would let this text through.
    EXPECT_EQ(filterPortField(QStringLiteral("80\n")), "");
    EXPECT_EQ(filterPortField(QStringLiteral(" 80")), "");
    // A null string compares equal to an empty one in Qt, so no input gives no text and no error.
    EXPECT_EQ(filterPortField(QString()), "");
}

struct AddCase {
    std::string name;
    QString local;
    QString host;
    QString remote;
    // Empty when nothing may be sent.
    std::optional<Forward> sent;
};

// An empty host and a blank one are different cases: the empty one becomes "localhost", while
// spaces or a tab stop the add. Blanks around a real host are cut off. Zero passes as a port on
// both sides, since refusing it is not the task of this rule.
TEST(AddForward, SendsTheFieldsOrNothing) {
    // clang-format off
    const std::vector<AddCase> cases = {
        {.name = "empty host is localhost", .local = "8080", .host = "",         .remote = "80",
         .sent = Forward{.localPort = 8080, .remoteHost = "localhost", .remotePort = 80}},
        {.name = "blanks around go",        .local = "22",   .host = " h ",      .remote = "2222",
         .sent = Forward{.localPort = 22, .remoteHost = "h", .remotePort = 2222}},
        {.name = "zero is sent",            .local = "0",    .host = "10.0.0.1", .remote = "0",
         .sent = Forward{.localPort = 0, .remoteHost = "10.0.0.1", .remotePort = 0}},
        {.name = "blank host",              .local = "8080", .host = "   ",      .remote = "80", .sent = std::nullopt},
        {.name = "tab host",                .local = "8080", .host = "\t",       .remote = "80", .sent = std::nullopt},
        {.name = "no local port",           .local = "",     .host = "h",        .remote = "80", .sent = std::nullopt},
        {.name = "no remote port",          .local = "8080", .host = "h",        .remote = "",   .sent = std::nullopt},
        {.name = "not a number",            .local = "x",    .host = "h",        .remote = "80", .sent = std::nullopt},
    };
    // clang-format on
    for (const AddCase& c : cases) EXPECT_EQ(addRequest(c.local, c.host, c.remote), c.sent) << c.name;
}

// The ports 8080 and 22 are stored in falling order and must come back that way, since the table
// shows its rows in the order of this list.
TEST(PeerRecordForwards, ReadsTheStoredOrder) {
    const auto forwards =
        forwardsOfRecord(QStringLiteral(R"({"id":"1","port_forwards":[[8080,"localhost",80],[22,"h",2222]]})"));
    // Stops the test on an error, because the list is read through the result right after this.
    ASSERT_TRUE(forwards.ok()) << forwards.error().text;
    EXPECT_EQ(*forwards, (QList<Forward>{{.localPort = 8080, .remoteHost = "localhost", .remotePort = 80},
                                         {.localPort = 22, .remoteHost = "h", .remotePort = 2222}}));
    // An empty list is a valid record with no forwards, unlike a record that lacks the list, which
    // is an error.
    EXPECT_TRUE(forwardsOfRecord(QStringLiteral(R"({"port_forwards":[]})"))->isEmpty());
}

// A record text that must be refused; the name tells which part of it is wrong.
struct RecordCase {
    std::string name;
    QString record;
};

// Values are not converted: a port given as text or as 80.5 is an error, and so is a numeric host.
// One bad entry refuses the whole record, so the caller never gets half a list and can keep what
// it already shows.
TEST(PeerRecordForwards, ARecordThatDoesNotReadIsAnError) {
    // clang-format off
    const std::vector<RecordCase> cases = {
        {.name = "empty",            .record = ""},
        {.name = "not an object",    .record = "[]"},
        {.name = "no list",          .record = R"({"id":"1"})"},
        {.name = "list is a text",   .record = R"({"port_forwards":"8080"})"},
        {.name = "two members",      .record = R"({"port_forwards":[[8080,"h"]]})"},
        {.name = "port as text",     .record = R"({"port_forwards":[["8080","h",80]]})"},
        {.name = "port as fraction", .record = R"({"port_forwards":[[80.5,"h",80]]})"},
        {.name = "host as number",   .record = R"({"port_forwards":[[8080,1,80]]})"},
        {.name = "one bad of two",   .record = R"({"port_forwards":[[8080,"h",80],null]})"},
    };
    // clang-format on
    for (const RecordCase& c : cases) EXPECT_FALSE(forwardsOfRecord(c.record).ok()) << c.name;
}

// The id and the RDP flag are required and must have the right type: the number 1 is no id, and
// the text "true" is no flag.
TEST(PortForwardLaunch, NeedsAnIdTextAndAnRdpFlag) {
    EXPECT_FALSE(parseLaunch(QJsonObject{{"isRDP", false}}).ok());
    EXPECT_FALSE(parseLaunch(QJsonObject{{"id", "1"}}).ok());
    EXPECT_FALSE(parseLaunch(QJsonObject{{"id", 1}, {"isRDP", false}}).ok());
    EXPECT_FALSE(parseLaunch(QJsonObject{{"id", "1"}, {"isRDP", "true"}}).ok());
    // The other values are optional. One of the wrong type, such as "yes" for forceRelay, is
    // treated as absent and does not make the launch fail.
    const auto launch = parseLaunch(QJsonObject{{"id", "1"},
                                                {"isRDP", true},
                                                {"password", "pw"},
                                                {"forceRelay", "yes"},
                                                {"connToken", "t"},
                                                {"isSharedPassword", true}});
    ASSERT_TRUE(launch.ok());
    EXPECT_EQ(launch->id, "1");
    EXPECT_TRUE(launch->isRDP);
    EXPECT_EQ(launch->password, QString("pw"));
    EXPECT_FALSE(launch->forceRelay);  // of the wrong type: absent
    EXPECT_EQ(launch->connToken, QString("t"));
    // Compared with a filled optional, so that both its presence and its value are checked; an
    // optional holding false would also count as true in a plain condition.
    EXPECT_EQ(launch->isSharedPassword, std::optional<bool>(true));
}

}  // namespace
}  // namespace quillmar::desktop::port_forward
