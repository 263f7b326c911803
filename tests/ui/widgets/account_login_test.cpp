// The login dialogs in the window, against the loopback account server: the name and password
// form with its errors, the e-mail and authenticator code steps, the provider logins (their
// pictures, and a whole login run by the core's provider login), closing by the cross, the
// log-out confirmation, and pictures of the dialogs, light and dark.

#include "ui/common/widgets/login/login_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/core/state/account/account_login.h"
#include "host/core/state/account/provider_login.h"
#include "host/core/state/translation_tables.h"
#include "tests/support/account_server/account_server.h"
#include "tests/support/account_server/http_test_client.h"
#include "tests/support/labelled_rows.h"
#include "tests/ui/support/account_server_session.h"
#include "tests/ui/support/run_task.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/session_window_fixture.h"
#include "tests/ui/support/widget_lookup.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/dialog_fields.h"
#include "ui/common/widgets/login/providers.h"
#include "ui/models/user_model.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
namespace server = quillmar::testing::account_server;
using Json = nlohmann::json;

// Drives the login and log-out dialogs with key presses and clicks, and checks the requests that
// arrive at a loopback account server, the options the script holds and the result the dialog ends
// with. A test sets loginOptions if it needs providers, calls serve, then opens the dialog; the
// order matters because the server takes its options when it starts. Password logins go from the
// dialog to the server, while provider logins pass through the script's hooks into real core login
// objects. Replies arrive in real time, the window's timers move only when stepped, so tests wait
// with waitUntil or stepUntil before they look.
constexpr const char* kAnnPassword = "ann-pass-71x";

server::User user(std::string name, std::string password, server::User::Tfa tfa = server::User::Tfa::None,
                  std::string code = {}) {
    server::User out;
    out.name = std::move(name);
    out.password = std::move(password);
    out.email = out.name + "@example.com";
    out.tfa = tfa;
    out.code = std::move(code);
    return out;
}

// Describes a canned reply for one path, used to bring the dialog answers the account server would
// not give by itself, such as a body that is not JSON.
server::Fault fault(std::string path, int status, std::string body) {
    server::Fault out;
    out.path = std::move(path);
    out.status = status;
    out.body = std::move(body);
    return out;
}

using ::quillmar::testing::PrintTo;

// An SVG of exactly `bytes` bytes when that is more than it needs: a red square with a white one
// inside, padded by a comment.
std::string redSquare(size_t bytes = 0) {
    const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24">)"
                             R"(<rect width="24" height="24" fill="#FF0000"/><rect x="6" y="6" width="12" height="12" )"
                             R"(fill="#FFFFFF"/>)";
    const std::string tail = "</svg>";
    // The 7 is "<!--" with 4 characters plus "-->" with 3. Filling with bytes - frame characters
    // then gives a picture of exactly the size asked for.
    const size_t frame = head.size() + tail.size() + 7;  // with an empty "<!---->"
    // Also keeps the subtraction below from wrapping round, since sizes are unsigned and the
    // default is 0. Such a picture has its natural size, not the size asked for.
    if (bytes <= frame) return head + tail;
    return head + "<!--" + std::string(bytes - frame, 'x') + "-->" + tail;
}

// Draws the expected picture the way the dialog is expected to: 20 by 20 on a transparent ground.
// The fill is needed because a new QImage holds undefined pixels, and the comparison is exact.
QImage rendered(const QByteArray& svg) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, 20, 20));
    return image;
}

// Joins the window fixture to the account server and to the core's login objects. The hooks set in
// the constructor send the dialog's provider calls to accountLogin and providerLogin, so those
// tests run the real login logic.
class AccountLoginTest : public harness::SessionWindowTest {
  public:
    AccountLoginTest() : SessionWindowTest(harness::kRemoteWindowStart, true) {
        // The same id and uuid are given as the identity of accountLogin below, so both kinds of
        // login speak for one device.
        script.myId = "1";
        script.uuid = "u";
        script.accountAuth = [this](const std::string& op) { accountLogin.begin(op); };
        script.accountAuthCancel = [this] { accountLogin.cancel(); };
        script.authResult = [this] { return providerLogin.result(); };
        // Records the pages to open instead of starting a browser; the tests read the address and
        // the number of launches from the list.
        common::ShellWindow::of(*instance).context().launchUrl = [this](const QUrl& url) { launched << url; };
        // Replaces the user model with one whose address-book and group calls are recorded, so a
        // pull or reset shows up in otherCalls.
        ffi->userModel = std::make_unique<model::UserModel>(ffi, others());
    }
    ~AccountLoginTest() override {
        // The script belongs to the base class and outlives the members of this one, so the hooks
        // that capture this are taken out first. The cancel then ends a login still running while
        // the server and the token store exist.
        script.accountAuth = nullptr;
        script.accountAuthCancel = nullptr;
        script.authResult = nullptr;
        accountLogin.cancel();
    }

    // Starts the server with three users, one for each way to sign in: password alone, e-mail code
    // and authenticator code. Faults and loginOptions are handed over here, so changing
    // loginOptions afterwards has no effect on the running server.
    void serve(std::vector<server::Fault> faults = {}) {
        server::Fixture fixture;
        fixture.users = {user("ann", kAnnPassword), user("bob", "bob-pass-q2", server::User::Tfa::Email, "246810"),
                         user("cy", "cy-pass-3k", server::User::Tfa::Totp, "135790")};
        fixture.faults = std::move(faults);
        fixture.login_options = loginOptions;
        account = harness::accounts::startAccountServer(script, std::move(fixture));
    }

    // What the address-book and group models were asked.
    model::AccountModels others() { return harness::accounts::recordingAccountModels(otherCalls); }

    // Starts the dialog's task and keeps its outcome, which finished waits for. Calling it again
    // replaces the outcome, so the first dialog should have ended by then.
    void open() {
        outcome = harness::start(login::loginDialog(*ffi));
        settle();
        ASSERT_NE(find<QWidget>("loginDialog"), nullptr);
    }
    // The login dialog once the server's provider list arrived.
    void openWithProviders(qsizetype count) {
        open();
        // The provider list comes from the server after the dialog is already open, so the buttons
        // have to be waited for; on a timeout the count found is printed.
        ASSERT_TRUE(harness::waitUntil([&] { return providerButtons().size() == count; })) << providerButtons().size();
    }

    template <class T>
    T* find(const QString& name) const {
        // Gives null when nothing has the name. The field helpers below use the result unchecked,
        // so they need an open login dialog.
        return harness::widgetNamed<T>(&root, name);
    }
    QLineEdit* userNameEdit() const { return find<widgets::DialogTextField>("loginUserName")->edit(); }
    QLineEdit* passwordEdit() const { return find<widgets::PasswordWidget>("loginPassword")->edit(); }
    // Empty when the field shows no message, which lets the tests use it both as a condition and
    // as a value to compare.
    std::optional<QString> userNameError() const {
        return find<widgets::DialogTextField>("loginUserName")->errorText();
    }
    std::optional<QString> passwordError() const {
        return find<widgets::PasswordWidget>("loginPassword")->field()->errorText();
    }
    QPushButton* button(const QString& text) const {
        // Several buttons can share one name, such as Cancel, and some are hidden. The first one
        // not hidden within the window is taken; isVisibleTo also works when the window itself is
        // not on screen.
        for (QPushButton* candidate : root.findChildren<QPushButton*>(QStringLiteral("dialogButton:") + text))
            if (candidate->isVisibleTo(&root)) return candidate;
        return nullptr;
    }
    QList<QPushButton*> providerButtons() const {
        QList<QPushButton*> out;
        for (QPushButton* candidate : root.findChildren<QPushButton*>())
            if (candidate->objectName().startsWith(QStringLiteral("providerButton:"))) out << candidate;
        return out;
    }
    void typeLogin(const QString& name, const QString& password) {
        // Sends real key events, so the fields react as they do to a user; Return in the password
        // field submits the form.
        QTest::keyClicks(userNameEdit(), name);
        QTest::keyClicks(passwordEdit(), password);
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
    }
    bool finished() {
        return harness::waitUntil([&] { return outcome->done; });
    }
    // Steps the window's timers by a second until `done` holds, for at most `seconds`.
    bool stepUntil(const std::function<bool()>& done, int seconds = 20) {
        // The condition is checked before each step, so nothing advances if it already holds. Each
        // round first moves the window's timers, then gives a reply from the server a short real
        // wait to arrive. With the default, at most 20 seconds of timer time pass.
        for (int i = 0; i < seconds && !done(); ++i) {
            timers.advance(1000);
            harness::waitUntil(done, 300);
        }
        return done();
    }
    std::vector<Json> requestsTo(const std::string& path) const {
        std::vector<Json> out;
        for (const auto& record : account->requests())
            if (record["path"] == path) out.push_back(record);
        return out;
    }
    bool storedByUi(const std::string& key) const {
        // Counts only writes with a value. A write of an empty string, which clears the option, is
        // not taken as storing.
        for (const auto& call : script.callsOf("main_set_local_option"))
            if (!call.args.empty() && call.args[0] == key && call.args.size() > 1 && !call.args[1].empty()) return true;
        return false;
    }
    std::string coreToken() {
        // Takes the lock that the token callback of providerLogin holds while it writes, so the
        // copy is never half written.
        std::lock_guard lock(tokenMutex);
        return coreStoredToken;
    }

    Json loginOptions = Json::array();
    std::unique_ptr<server::AccountServer> account;
    std::vector<std::string> otherCalls;
    QList<QUrl> launched;
    std::shared_ptr<harness::TaskOutcome<std::optional<bool>>> outcome;
    // The core's provider login against the server, storing its token as the core does.
    std::mutex tokenMutex;
    std::string coreStoredToken;
    // Declared before accountLogin, which is given a reference to it, so it is built first and
    // destroyed last.
    core::state::ProviderLogin providerLogin{[] { return int64_t{0}; },
                                             [this](const std::string& token) {
                                                 std::lock_guard lock(tokenMutex);
                                                 coreStoredToken = token;
                                                 return vorn_common::Status{};
                                             }};
    // The server address is read through a function because it is known only after serve has run,
    // later than the construction of this member.
    core::state::AccountLogin accountLogin{
        providerLogin,
        core::state::AccountLogin::Sources{
            .apiServer = [this] { return script.apiServer; },
            .proxy = [] { return core::state::ProxySettings{}; },
            .identity =
                [] {
                    return Json{{"id", "1"}, {"uuid", "u"}, {"deviceInfo", Json::object()}};
                }},
        std::chrono::milliseconds(50)};
};

TEST_F(AccountLoginTest, APasswordLoginStoresTheTokenClosesWithTrueAndPulls) {
    serve();
    open();
    typeLogin("ann", kAnnPassword);
    ASSERT_TRUE(finished());
    // The fallback is the opposite of what is expected, so a dialog that ended without a result
    // fails too. Tests that expect false use true as the fallback for the same reason.
    EXPECT_EQ(outcome->value->value_or(false), true);
    ASSERT_EQ(requestsTo("/api/login").size(), 1u);
    EXPECT_FALSE(script.localOptions["access_token"].empty());
    EXPECT_EQ(Json::parse(script.localOptions["user_info"])["name"], "ann");
    // Address book first, then groups; the order is part of the check.
    EXPECT_EQ(otherCalls, (std::vector<std::string>{"ab.pull", "group.pull"}));
    EXPECT_EQ(find<QWidget>("loginDialog"), nullptr);
}

// One refused login: what is typed, what the server is made to answer, and the message expected
// under each field. An error left unset means that field must show none.
struct FormRow {
    std::string label{};
    QString name{};
    QString password{};
    std::vector<server::Fault> faults{};
    std::optional<QString> userNameError{};
    std::optional<QString> passwordError{};
    // Set to 0 in the rows where the form itself refuses an empty name or password, so nothing may
    // reach the server.
    size_t loginRequests = 1;
    bool errorIsPrefix = false;  // the error goes on with the decoder's own text
};

class LoginFormTest : public AccountLoginTest, public ::testing::WithParamInterface<FormRow> {};

// Refused logins leave the dialog open and idle with the reason under its field.
TEST_P(LoginFormTest, ShowsWhyALoginWasRefused) {
    const FormRow& row = GetParam();
    serve(row.faults);
    open();
    typeLogin(row.name, row.password);
    // Waits for a message under either field, so that one under the wrong field fails at the
    // comparison below and not by a timeout.
    ASSERT_TRUE(harness::waitUntil([&] { return userNameError() || passwordError(); }));
    EXPECT_EQ(userNameError(), row.userNameError);
    if (row.errorIsPrefix) {
        // The text after the prefix comes from the JSON decoder and is not fixed here, so only the
        // start is compared.
        ASSERT_TRUE(passwordError());
        EXPECT_TRUE(passwordError()->startsWith(*row.passwordError)) << passwordError()->toStdString();
    } else {
        EXPECT_EQ(passwordError(), row.passwordError);
    }
    EXPECT_EQ(requestsTo("/api/login").size(), row.loginRequests);
    // The task is still waiting: a refusal must not end the dialog, and the Login button has to be
    // usable for another try.
    EXPECT_FALSE(outcome->done);
    ASSERT_NE(button("Login"), nullptr);
    EXPECT_TRUE(button("Login")->isEnabled());
    EXPECT_FALSE(find<QWidget>("loginProgress")->isVisibleTo(&root));
    // Shown as typed by the server, never as markup.
    for (QLabel* error : root.findChildren<QLabel*>(QStringLiteral("fieldError")))
        EXPECT_EQ(error->textFormat(), Qt::PlainText);
    // Typing in the field removes its message.
    QLineEdit* edited = row.userNameError ? userNameEdit() : passwordEdit();
    // One letter is enough, and only the edited field's message is checked.
    QTest::keyClicks(edited, "z");
    EXPECT_FALSE(row.userNameError ? userNameError() : passwordError());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, LoginFormTest, ::testing::Values(
    FormRow{.label = "no_user_name", .password = "x", .userNameError = QStringLiteral("Username missed"),
            .loginRequests = 0},
    FormRow{.label = "no_password", .name = "ann", .passwordError = QStringLiteral("Password missed"),
            .loginRequests = 0},
    FormRow{.label = "wrong_password", .name = "ann", .password = "nope",
            .passwordError = QStringLiteral("Wrong username or password")},
    FormRow{.label = "error_with_markup", .name = "ann", .password = kAnnPassword,
            .faults = {fault("/api/login", 401, R"({"error":"<b>locked</b>"})")},
            .passwordError = QStringLiteral("<b>locked</b>")},
    FormRow{.label = "bad_tfa_type", .name = "ann", .password = kAnnPassword,
            .faults = {fault("/api/login", 200, R"({"type":"email_check","tfa_type":"sms"})")},
            .passwordError = QStringLiteral("Failed, bad tfa type from server")},
    FormRow{.label = "bad_reply_type", .name = "ann", .password = kAnnPassword,
            .faults = {fault("/api/login", 200, R"({"type":"cookie"})")},
            .passwordError = QStringLiteral("Failed, bad response from server")},
    FormRow{.label = "body_not_json", .name = "ann", .password = kAnnPassword,
            .faults = {fault("/api/login", 200, "<html>")},
            .passwordError = QStringLiteral("Unknown Error: "), .errorIsPrefix = true}));
// clang-format on

TEST_F(AccountLoginTest, TheEmailCodeStepSignsInAndClosesWithFalse) {
    serve();
    open();
    typeLogin("bob", "bob-pass-q2");
    ASSERT_TRUE(harness::waitUntil([&] { return find<QWidget>("verificationCode") != nullptr; }));
    // The step shows the address of the account that was refused without a code, so the user knows
    // where to look.
    EXPECT_EQ(find<widgets::DialogTextField>("codeEmail")->edit()->text(), QStringLiteral("bob@example.com"));
    QLineEdit* code = find<widgets::DialogEmailCodeField>("verificationCode")->edit();
    // Five of the six characters leave Verify disabled. The sixth, typed below, submits by itself:
    // the test never clicks the button.
    QTest::keyClicks(code, "24681");
    EXPECT_FALSE(button("Verify")->isEnabled());
    QTest::keyClicks(code, "0");
    ASSERT_TRUE(finished());
    // False although the user is signed in, unlike the plain password login, which ends with true.
    // The stored token below is the proof of success.
    EXPECT_EQ(outcome->value->value_or(true), false);
    EXPECT_FALSE(script.localOptions["access_token"].empty());
    const std::vector<Json> logins = requestsTo("/api/login");
    ASSERT_EQ(logins.size(), 2u);
    // The first request carried only name and password; the second repeats the login with the
    // code.
    EXPECT_EQ(Json::parse(logins[1]["body"].get<std::string>())["verificationCode"], "246810");
    EXPECT_EQ(otherCalls, (std::vector<std::string>{"ab.pull", "group.pull"}));
}

TEST_F(AccountLoginTest, TheAuthenticatorStepWantsSixDigits) {
    serve();
    open();
    typeLogin("cy", "cy-pass-3k");
    ASSERT_TRUE(harness::waitUntil([&] { return find<QWidget>("verificationCode") != nullptr; }));
    // The address belongs to the e-mail step alone.
    EXPECT_EQ(find<QWidget>("codeEmail"), nullptr);
    auto* field = find<widgets::Dialog2FaField>("verificationCode");
    ASSERT_NE(field, nullptr);
    // Six characters long but with a letter in it, so length alone must not enable Verify.
    field->edit()->setText("13a790");
    EXPECT_FALSE(button("Verify")->isEnabled());
    // Return must not get round the disabled button: the count below is still the one request of
    // the password step.
    QTest::keyClick(field->edit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(requestsTo("/api/login").size(), 1u);
    // A complete code is sent as soon as it is in the field, here a wrong one, so the server's
    // refusal shows without a click.
    field->edit()->setText("000000");
    ASSERT_TRUE(harness::waitUntil([&] { return field->shownError().has_value(); }));
    EXPECT_EQ(field->shownError(), QStringLiteral("Wrong verification code"));
    // The step stays usable after a wrong code, and replacing the text sends again.
    field->edit()->setText("135790");
    ASSERT_TRUE(finished());
    EXPECT_EQ(outcome->value->value_or(true), false);
    // The last request is the one that succeeded; the wrong code went out in the request before
    // it.
    EXPECT_EQ(Json::parse(requestsTo("/api/login").back()["body"].get<std::string>())["tfaCode"], "135790");
}

// The defaults describe an incomplete e-mail code, so the rows name only what differs.
struct CodeRow {
    std::string label{};
    QString code{};
    bool isEmailCode = true;
    bool complete = false;
};

class CodeCompleteTest : public ::testing::TestWithParam<CodeRow> {};

// An e-mail code may hold letters, as "a4C8x0" does, while an authenticator code needs the digits
// 0 to 9. The row with six Arabic-Indic digits shows that a Unicode digit test would accept too
// much.
TEST_P(CodeCompleteTest, WantsSixCharactersAndDigitsOfAnAuthenticator) {
    const CodeRow& row = GetParam();
    EXPECT_EQ(login::isCodeComplete(row.code, row.isEmailCode), row.complete);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, CodeCompleteTest, ::testing::Values(
    CodeRow{.label = "email_six", .code = QStringLiteral("246810"), .complete = true},
    CodeRow{.label = "email_with_letters", .code = QStringLiteral("a4C8x0"), .complete = true},
    CodeRow{.label = "email_five", .code = QStringLiteral("24681")},
    CodeRow{.label = "email_seven", .code = QStringLiteral("2468101")},
    CodeRow{.label = "email_empty", .code = QString()},
    CodeRow{.label = "tfa_six_digits", .code = QStringLiteral("135790"), .isEmailCode = false, .complete = true},
    CodeRow{.label = "tfa_with_a_letter", .code = QStringLiteral("13a790"), .isEmailCode = false},
    CodeRow{.label = "tfa_five", .code = QStringLiteral("13579"), .isEmailCode = false},
    CodeRow{.label = "tfa_other_digits", .code = QStringLiteral("\u0661\u0662\u0663\u0664\u0665\u0666"),
            .isEmailCode = false}));
// clang-format on

TEST_F(AccountLoginTest, WithoutProvidersNeitherOrNorAProviderShows) {
    serve();
    open();
    // Nothing to see is also the state before the reply, so the test first waits for the request
    // and then lets the window settle.
    ASSERT_TRUE(harness::waitUntil([&] { return requestsTo("/api/login-options").size() == 1; }));
    settle();
    EXPECT_FALSE(find<QWidget>("thirdAuthWidget")->isVisibleTo(&root));
    EXPECT_TRUE(providerButtons().isEmpty());
}

// One provider as the server lists it, with the button text and picture expected. A row without an
// asset expects the provider's own icon to be shown.
struct IconRow {
    std::string label{};
    Json provider{};
    QString text{};
    // The picture expected: a resource, or the provider's own red square.
    std::optional<QString> asset{};
};

class ProviderIconTest : public AccountLoginTest, public ::testing::WithParamInterface<IconRow> {};

TEST_P(ProviderIconTest, ShowsTheProvidersOwnPictureOrTheDefault) {
    const IconRow& row = GetParam();
    // The option is the prefix followed by a JSON array in text form, for example
    // common-oidc/[{"name":"github"}].
    loginOptions = Json{"common-oidc/" + Json::array({row.provider}).dump()};
    serve();
    openWithProviders(1);
    // The icon's widget carries the name as the server wrote it, "GITLAB" included, while the
    // label shows the tidied one.
    const QString name = QString::fromStdString(row.provider["name"].get<std::string>());
    EXPECT_EQ(find<QLabel>("providerLabel")->text(), row.text);
    // Brought to the pixel format that rendered uses, since QImage compares images of different
    // formats as unequal.
    const QImage shown =
        find<QLabel>("providerIcon:" + name)->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QFile asset(row.asset.value_or(QString()));
    // A resource that cannot be opened gives an empty array, which the assertion below stops
    // before two empty pictures are found equal.
    const QByteArray expected = row.asset ? (asset.open(QIODevice::ReadOnly) ? asset.readAll() : QByteArray())
                                          : QByteArray::fromStdString(redSquare());
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(shown, rendered(expected));
    // Equal pictures could both be blank; more than one colour shows that something was drawn.
    EXPECT_GT(harness::distinctColours(shown), 1);
}

// The rows below sit on both sides of the limit.
TEST(ProviderIconSizes, TheRowsIconsHaveTheirSizes) {
    // 64 * 1024 is 65536 bytes, exactly the limit, and that icon is still shown; the one of 66560
    // bytes falls back to the default picture.
    EXPECT_EQ(redSquare(64 * 1024).size(), static_cast<size_t>(login::kMaxProviderIconBytes));
    EXPECT_EQ(redSquare(65 * 1024).size(), 65u * 1024u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ProviderIconTest, ::testing::Values(
    IconRow{.label = "github", .provider = {{"name", "github"}}, .text = QStringLiteral("Continue with GitHub"),
            .asset = QStringLiteral(":/assets/auth-github.svg")},
    IconRow{.label = "gitlab_in_capitals", .provider = {{"name", "GITLAB"}}, .text = QStringLiteral("Continue with GitLab"),
            .asset = QStringLiteral(":/assets/auth-gitlab.svg")},
    IconRow{.label = "unknown_name", .provider = {{"name", "myCORP"}}, .text = QStringLiteral("Continue with Mycorp"),
            .asset = QStringLiteral(":/assets/auth-default.svg")},
    IconRow{.label = "own_icon", .provider = {{"name", "okta"}, {"icon", redSquare()}},
            .text = QStringLiteral("Continue with Okta")},
    IconRow{.label = "own_icon_of_64_kib", .provider = {{"name", "okta"}, {"icon", redSquare(64 * 1024)}},
            .text = QStringLiteral("Continue with Okta")},
    IconRow{.label = "icon_of_65_kib", .provider = {{"name", "okta"}, {"icon", redSquare(65 * 1024)}},
            .text = QStringLiteral("Continue with Okta"), .asset = QStringLiteral(":/assets/auth-default.svg")},
    IconRow{.label = "icon_not_svg", .provider = {{"name", "okta"}, {"icon", "<html>no picture</html>"}},
            .text = QStringLiteral("Continue with Okta"), .asset = QStringLiteral(":/assets/auth-default.svg")}));
// clang-format on

// The core runs the login against the server; the dialog opens the page once, leaves the token to
// the core, and closes with true once the server completed the login.
TEST_F(AccountLoginTest, AProviderLoginOpensItsPageOnceAndClosesWithTrue) {
    loginOptions = Json{"oidc/github", "oidc/okta"};
    serve();
    openWithProviders(2);
    QPushButton* github = find<QPushButton>("providerButton:github");
    QPushButton* okta = find<QPushButton>("providerButton:okta");
    github->click();
    settle();
    // The provider in use keeps its button enabled, while the other provider and the password
    // login are locked until this login ends.
    EXPECT_TRUE(github->isEnabled());
    EXPECT_FALSE(okta->isEnabled());
    EXPECT_FALSE(button("Login")->isEnabled());
    // The page is opened only after timer steps and a server reply, so both kinds of time have to
    // move.
    ASSERT_TRUE(stepUntil([&] { return !launched.isEmpty(); }));
    EXPECT_EQ(launched.front().path(), QStringLiteral("/__test/oidc/authorize"));
    EXPECT_EQ(QUrlQuery(launched.front()).queryItemValue(QStringLiteral("provider")), QStringLiteral("github"));

    // The user logs in at the provider.
    const std::vector<Json> queries = requestsTo("/api/oidc/auth-query");
    // The core is already asking the server about this login. The code in its latest query names
    // the login that the request below completes.
    ASSERT_FALSE(queries.empty());
    const std::string code = queries.back()["query"].value("code", "");
    ASSERT_FALSE(code.empty());
    // Plays the provider's side: tells the server that ann has signed in under that code.
    server::HttpTestClient client(account->port());
    auto completed = client.send(
        {.method = "POST", .target = "/__test/oidc/complete", .body = Json{{"code", code}, {"user", "ann"}}.dump()});
    ASSERT_TRUE(completed && completed->status == 200);

    ASSERT_TRUE(stepUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->value->value_or(false), true);
    // The timers went on stepping after the launch, and still the page was not opened a second
    // time.
    EXPECT_EQ(launched.size(), 1);
    EXPECT_FALSE(coreToken().empty());
    // The token reached the core's store through the callback; the interface must not write it as
    // well.
    EXPECT_FALSE(storedByUi("access_token"));
    EXPECT_EQ(ffi->userModel->userName.value(), QStringLiteral("ann"));
    EXPECT_EQ(otherCalls, (std::vector<std::string>{"ab.pull", "group.pull"}));
}

// The core's failure text shows in red as the server wrote it, the buttons are free again and the
// polling stops; another login's start clears the text.
TEST_F(AccountLoginTest, AFailedProviderLoginShowsTheCoresTextAndFreesTheButtons) {
    loginOptions = Json{"oidc/github", "oidc/okta"};
    // The query for the login's state is answered with an error, so the failure arrives through
    // the core and not from the dialog's own request.
    serve({fault("/api/oidc/auth-query", 200, R"({"error":"<i>denied</i>"})")});
    openWithProviders(2);
    find<QPushButton>("providerButton:github")->click();
    QWidget* entry = find<QWidget>("provider:github");
    // Looked up inside this provider's entry, so that a label of the same name under another
    // provider is not taken.
    auto* failure = harness::widgetNamed<QLabel>(entry, QStringLiteral("providerFailure"));
    ASSERT_TRUE(stepUntil([&] { return !failure->text().isEmpty(); }));
    EXPECT_EQ(failure->text(), QStringLiteral("<i>denied</i>"));
    EXPECT_EQ(failure->textFormat(), Qt::PlainText);
    EXPECT_TRUE(failure->isVisibleTo(&root));
    EXPECT_TRUE(find<QPushButton>("providerButton:okta")->isEnabled());
    EXPECT_TRUE(button("Login")->isEnabled());
    // Three more timer seconds without a new question to the core show that the polling has
    // stopped.
    const int polls = script.count("main_account_auth_result");
    timers.advance(3000);
    settle();
    EXPECT_EQ(script.count("main_account_auth_result"), polls);
    EXPECT_FALSE(outcome->done);

    find<QPushButton>("providerButton:okta")->click();
    settle();
    // Starting okta clears the message under github, so an old failure does not stand beside a
    // running login.
    EXPECT_TRUE(failure->text().isEmpty());
    EXPECT_FALSE(failure->isVisibleTo(&root));
}

TEST_F(AccountLoginTest, ACancelledProviderLoginFreesTheButtons) {
    loginOptions = Json{"oidc/github", "oidc/okta"};
    serve();
    openWithProviders(2);
    find<QPushButton>("providerButton:github")->click();
    // Waits until the page was opened, so the cancel meets a login that is under way.
    ASSERT_TRUE(stepUntil([&] { return !launched.isEmpty(); }));
    QWidget* entry = find<QWidget>("provider:github");
    // Taken from the provider's own entry, because the helper button searches the whole window and
    // could find another Cancel.
    QPushButton* cancel = harness::widgetNamed<QPushButton>(entry, QStringLiteral("dialogButton:Cancel"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    settle();
    // The cancel has to reach the core, and once only; freeing the buttons alone would leave the
    // core's login running.
    EXPECT_EQ(script.count("main_account_auth_cancel"), 1);
    EXPECT_TRUE(find<QPushButton>("providerButton:okta")->isEnabled());
    EXPECT_TRUE(button("Login")->isEnabled());
    const int polls = script.count("main_account_auth_result");
    timers.advance(3000);
    settle();
    EXPECT_EQ(script.count("main_account_auth_result"), polls);
    EXPECT_FALSE(outcome->done);
}

// The parameter picks the way to close: true presses Escape in the name field, false clicks the
// cross.
class CloseTest : public AccountLoginTest, public ::testing::WithParamInterface<bool> {};

// By the cross or by Escape, after nothing happened.
TEST_P(CloseTest, ClosingByTheUserStillPulls) {
    serve();
    open();
    if (GetParam()) {
        QTest::keyClick(userNameEdit(), Qt::Key_Escape);
    } else {
        find<QToolButton>("loginClose")->click();
    }
    ASSERT_TRUE(finished());
    // Closing gives false, not an empty result, and the models are still pulled although no login
    // was sent.
    EXPECT_EQ(outcome->value->value_or(true), false);
    EXPECT_EQ(otherCalls, (std::vector<std::string>{"ab.pull", "group.pull"}));
    EXPECT_TRUE(requestsTo("/api/login").empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "escape" : "cross"; });

TEST_F(AccountLoginTest, ACancelledCodeStepLeavesTheLoginDialogOpenAndIdle) {
    serve();
    open();
    typeLogin("bob", "bob-pass-q2");
    ASSERT_TRUE(harness::waitUntil([&] { return find<QWidget>("verificationCode") != nullptr; }));
    button("Cancel")->click();
    // The step closes alone; the login dialog beneath it has to be there afterwards, ready for
    // another try.
    ASSERT_TRUE(harness::waitUntil([&] { return find<QWidget>("verificationCode") == nullptr; }));
    settle();
    EXPECT_FALSE(outcome->done);
    ASSERT_NE(find<QWidget>("loginDialog"), nullptr);
    EXPECT_TRUE(button("Login")->isEnabled());
    EXPECT_FALSE(find<QWidget>("loginProgress")->isVisibleTo(&root));
    // Reading a missing key gives an empty string, so this holds whether the option was cleared or
    // never written.
    EXPECT_TRUE(script.localOptions["access_token"].empty());
}

// The login's coroutine outlives its dialog: the late reply touches none of its widgets.
TEST_F(AccountLoginTest, ALoginAnsweredAfterItsDialogClosedTouchesNoWidget) {
    server::Fault late;
    late.path = "/api/login";
    late.status = 401;
    late.body = R"({"error":"late"})";
    // Holds the reply back long enough for the dialog to be closed first; without the delay the
    // refusal could arrive while the fields still exist.
    late.delay_ms = 300;
    serve({late});
    open();
    typeLogin("ann", kAnnPassword);
    // Clicked without waiting, since a wait here could let the reply in.
    find<QToolButton>("loginClose")->click();
    ASSERT_TRUE(finished());
    EXPECT_EQ(outcome->value->value_or(true), false);
    settle();
    EXPECT_EQ(find<QWidget>("loginDialog"), nullptr);
    // The log line is the only trace of the late reply, and it shows that the login's coroutine
    // did run on after the dialog had gone. Without this wait the test could end before the case
    // it is about.
    ASSERT_TRUE(harness::waitUntil([&] { return loggedPart("login failed after its dialog closed: late"); }));
}

TEST_F(AccountLoginTest, AWindowShowsOneLoginDialogAtATime) {
    serve();
    open();
    // The second call ends at once with an empty result, which sets it apart from the false of a
    // dialog closed by the user.
    auto second = harness::start(login::loginDialog(*ffi));
    settle();
    ASSERT_TRUE(second->done);
    EXPECT_FALSE(second->value->has_value());
    EXPECT_EQ(harness::widgetsNamed<QWidget>(&root, QStringLiteral("loginDialog")).size(), 1);
    find<QToolButton>("loginClose")->click();
    ASSERT_TRUE(finished());
    // Once the first dialog has closed, a new one can open, so the block on a second dialog does
    // not outlast the first.
    open();
    EXPECT_EQ(harness::widgetsNamed<QWidget>(&root, QStringLiteral("loginDialog")).size(), 1);
}

TEST_F(AccountLoginTest, TheLogOutConfirmationLogsOutOnOk) {
    serve();
    // The token is put in place by hand, because the log-out needs a signed-in state and not a
    // login before it.
    script.localOptions["access_token"] = "tok-ann";
    login::logOutConfirmDialog(*ffi);
    settle();
    ASSERT_NE(find<QLabel>("dialogContent"), nullptr);
    // The text is the translation key itself, as this test loads no translations.
    EXPECT_EQ(find<QLabel>("dialogContent")->text(), QStringLiteral("logout_tip"));
    button("OK")->click();
    // The option is cleared some time after the click, so the test waits for it before it counts
    // the requests.
    ASSERT_TRUE(harness::waitUntil([&] { return script.localOptions["access_token"].empty(); }));
    EXPECT_EQ(requestsTo("/api/logout").size(), 1u);
    // A log-out resets the two models, where a login pulls them.
    EXPECT_EQ(otherCalls, (std::vector<std::string>{"ab.reset", "group.reset"}));
}

TEST_F(AccountLoginTest, CancelOfTheLogOutConfirmationKeepsTheUser) {
    serve();
    script.localOptions["access_token"] = "tok-ann";
    login::logOutConfirmDialog(*ffi);
    settle();
    button("Cancel")->click();
    settle();
    // The dialog is gone, but the token is kept and the server was not asked.
    EXPECT_EQ(find<QLabel>("dialogContent"), nullptr);
    EXPECT_EQ(script.localOptions["access_token"], "tok-ann");
    EXPECT_TRUE(requestsTo("/api/logout").empty());
}

// Saves pictures of the dialogs in the theme chosen by the parameter, dark when true. They are
// drawn with a built-in translation table, so they show real texts instead of keys.
class LoginPictures : public AccountLoginTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        const std::string_view table = core::state::builtInTables().front().table;
        // The table's length is passed along because a string view need not end in a zero byte.
        const QStringList lines = QString::fromUtf8(table.data(), static_cast<qsizetype>(table.size())).split(u'\n');
        for (const QString& line : lines)
            if (const qsizetype tab = line.indexOf(u'\t'); tab > 0)
                script.translations[line.left(tab).toStdString()] = line.mid(tab + 1).toStdString();
        // A fixed size keeps the layout the same from run to run.
        root.resize(900, 640);
        if (GetParam()) common::ShellWindow::of(*instance).context().brightness.set(theme::Brightness::dark);
    }
    void picture(const QString& name) {
        const QString file = name + (GetParam() ? "_dark.png" : "_light.png");
        const QImage image = harness::saveScreenshot(&root, file);
        // There is no reference picture to compare with; more than 8 colours only rules out a
        // blank or nearly blank window.
        EXPECT_GT(harness::distinctColours(image), 8) << file.toStdString();
    }
};

TEST_P(LoginPictures, ShowTheDialogWithProvidersAndTheCodeStep) {
    loginOptions = Json{"oidc/github", "oidc/google", "oidc/mycorp"};
    serve();
    openWithProviders(3);
    picture(QStringLiteral("login_dialog_providers"));
    typeLogin("bob", "bob-pass-q2");
    ASSERT_TRUE(harness::waitUntil([&] { return find<QWidget>("verificationCode") != nullptr; }));
    // Lets the new step finish its layout before the picture is taken.
    settle();
    picture(QStringLiteral("login_code_step"));
}

INSTANTIATE_TEST_SUITE_P(Themes, LoginPictures, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "dark" : "light"; });

}  // namespace
