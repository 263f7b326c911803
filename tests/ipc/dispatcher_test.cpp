/*
 * Runs ipc_handle over a connected pair of local sockets and checks its outcomes: the reply
 * written back, the change made to stored settings or service state, the log lines, and the calls
 * recorded by the hooks. A request is written as JSON, parsed and handled to its end on the test's
 * own io_context, and only then is the other end read. That order lets a test state that nothing
 * was sent without waiting for it. Settings and restart flags are reached through free functions,
 * so the tests depend on the fixture to start them fresh.
 */
#include <fstream>
#include <regex>
#include <string>

#include <asio/local/connect_pair.hpp>
#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/passwords.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/config/sync.h"
#include "libs/vorn_common/src/config/trusted_devices.h"
#include "libs/vorn_common/src/password_security/temporary_password.h"
#include "src/common/fingerprint.h"
#include "src/ipc/dispatcher.h"
#include "src/ipc/log_target.h"
#include "src/rendezvous_mediator/rendezvous_mediator.h"
#include "src/server/audio_service.h"
#include "src/server/connection.h"
#include "tests/ipc/ipc_test_support.h"
#include "tests/ipc/recording_hooks.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"

namespace quillmar::ipc {
namespace {

namespace cfg = vorn_common::config;
using quillmar::testing::LogCapture;
using testing::RecordingHooks;
using testing::run_on;
using vorn_common::log::Level;

// Owns both ends of one connection: the dispatcher answers on service_, the test listens on
// client_. GoogleTest builds a new fixture for each test, so no unread reply passes from one test
// to the next.
class Dispatcher : public ::testing::Test {
  protected:
    Dispatcher() {
        Socket a(ctx_), b(ctx_);
        // Joins the two sockets directly, with no listening path, so no running service is needed.
        // The connections are built afterwards because each takes over a connected socket.
        asio::local::connect_pair(a, b);
        service_.emplace(std::move(a));
        client_.emplace(std::move(b));
    }

    // Handles one request given as JSON, as the connection task would.
    void handle(std::string_view json) {
        auto message = data_from_json(json);
        // A failure here leaves only this function, which has to return void for the macro to
        // compile; the calling test goes on.
        ASSERT_TRUE(message.ok()) << json << ": " << message.error().text;
        run_on(ctx_, ipc_handle(std::move(*message), *service_, hooks_));
    }
    // The reply written back, if any; ipc_handle has finished writing when it returns.
    std::optional<std::string> reply() {
        // A wait of 0 is enough: the answer is already in the socket by now or will not come.
        auto r = run_on(ctx_, ipc_connection_next_timeout(*client_, 0));
        if (!r.ok()) return std::nullopt;
        // The outer layer is the result of the read, the inner one the message that may be absent.
        // Writing it as JSON again lets tests compare against canonical text.
        return r->has_value() ? std::optional(data_to_json(**r)) : std::nullopt;
    }
    // Reads one message only. Replies queue in the order they were written, so if an earlier
    // handle() left its reply unread, that one is returned here instead.
    std::optional<std::string> ask(std::string_view json) {
        handle(json);
        return reply();
    }

    // The order of the members matters. home_ comes first, so it is in place before the rest is
    // built and goes last; ctx_ comes before the connections, so their sockets are destroyed while
    // their context still exists.
    quillmar::testing::TempHome home_;
    // Some state lives outside the fixture: one test sets the voice-call input to "mic 2", while
    // the table of fixed answers expects null for it. The tests therefore need that state reset,
    // whatever order they run in.
    testing::FreshServiceState fresh_;
    RecordingHooks hooks_;
    asio::io_context ctx_{1};
    // Optional because a connection can't be built before the constructor has a connected socket.
    // It also lets a test close the client's end early by resetting it.
    std::optional<IpcConnection> service_;
    std::optional<IpcConnection> client_;
};

TEST_F(Dispatcher, SystemInfoNamesTheLogDirectoryConfigFileAndUser) {
    // The paths go into the JSON as they are, so the comparison holds only while they contain no
    // character that JSON would escape.
    const std::string expected = R"({"t":"SystemInfo","c":"log_path: )" + home_.path().string() + "/Library/Logs/" +
                                 home_.app_name() + ", config: " + home_.settings_file("").string() +
                                 R"(, username: tester"})";
    EXPECT_EQ(ask(R"({"t":"SystemInfo"})"), expected);
    // The reply carries the text also when the request carried one.
    EXPECT_EQ(ask(R"({"t":"SystemInfo","c":"mine"})"), expected);
}

struct Exchange {
    std::string request;
    std::string reply;
};

void PrintTo(const Exchange& e, std::ostream* os) { *os << e.request; }

class FixedAnswers : public Dispatcher, public ::testing::WithParamInterface<Exchange> {};

TEST_P(FixedAnswers, OnAFreshStore) { EXPECT_EQ(ask(GetParam().request), GetParam().reply); }

// Numbers in a request are not echoed: ClickTime with 5 and NatType with 7 both answer 0. Setting
// names are case-sensitive, so "ID" gets null although "id" is answered elsewhere. An unset value
// has no single form: fingerprint gives null, unlock-pin an empty string and trusted-devices an
// empty list as text.
INSTANTIATE_TEST_SUITE_P(
    Table, FixedAnswers,
    ::testing::ValuesIn(std::vector<Exchange>{
        {R"({"t":"ClickTime","c":5})", R"({"t":"ClickTime","c":0})"},
        {R"({"t":"MouseMoveTime","c":-1})", R"({"t":"MouseMoveTime","c":0})"},
        {R"({"t":"OnlineStatus"})", R"({"t":"OnlineStatus","c":[0,false]})"},
        {R"({"t":"OnlineStatus","c":[5,true]})", R"({"t":"OnlineStatus","c":[0,false]})"},
        {R"({"t":"NatType","c":7})", R"({"t":"NatType","c":0})"},
        {R"({"t":"Config","c":["ID",null]})", R"({"t":"Config","c":["ID",null]})"},
        {R"({"t":"Config","c":["fingerprint",null]})", R"({"t":"Config","c":["fingerprint",null]})"},
        {R"({"t":"Config","c":["trusted-devices",null]})", R"({"t":"Config","c":["trusted-devices","[]"]})"},
        {R"({"t":"Config","c":["voice-call-input",null]})", R"({"t":"Config","c":["voice-call-input",null]})"},
        {R"({"t":"Config","c":["unlock-pin",null]})", R"({"t":"Config","c":["unlock-pin",""]})"},
        {R"({"t":"ConfirmedKey"})", R"({"t":"ConfirmedKey","c":null})"},
        {R"({"t":"Socks"})", R"({"t":"Socks","c":null})"},
        {R"({"t":"SocksWs"})", R"({"t":"SocksWs","c":[null,""]})"},
        {R"({"t":"VideoConnCount"})", R"({"t":"VideoConnCount","c":0})"},
        {R"({"t":"HwCodecConfig"})", R"({"t":"HwCodecConfig","c":null})"},
        {R"({"t":"WaylandScreencastRestoreToken","c":["tok","get"]})",
         R"({"t":"WaylandScreencastRestoreToken","c":["tok",""]})"},
    }));

// Variants that are carried only, and questions that carry their answer already: no reply.
class NoReply : public Dispatcher, public ::testing::WithParamInterface<std::string> {};

TEST_P(NoReply, NothingIsWrittenBack) {
    handle(GetParam());
    EXPECT_EQ(reply(), std::nullopt);
}

// Several rows are the counterpart of a question among the fixed answers. ConfirmedKey,
// VideoConnCount and SocksWs are answered when the payload is absent but not here, where it is
// filled in. The token request is answered for "get" but not for "Get", and a Config entry that
// comes with a value is a write, which gets no reply.
INSTANTIATE_TEST_SUITE_P(
    Table, NoReply,
    ::testing::Values(
        R"({"t":"Login","c":{"id":3,"is_file_transfer":false,"is_view_camera":false,"peer_id":"42","name":"pc","authorized":true,"port_forward":"","keyboard":true,"clipboard":true,"audio":false,"file":true,"file_transfer_enabled":true,"restart":true,"recording":false,"block_input":false,"from_switch":false}})",
        R"({"t":"ChatMessage","c":{"text":"hi"}})", R"({"t":"SwitchPermission","c":{"name":"k","enabled":true}})",
        R"({"t":"Authorize"})", R"({"t":"UserSid","c":5})", R"({"t":"RawMessage","c":[1]})",
        R"({"t":"FS","c":{"t":"CancelWrite","c":{"id":1}}})", R"({"t":"Test"})",
        R"({"t":"ClipboardFileEnabled","c":true})", R"({"t":"PrivacyModeState","c":[1,{"t":"OffByPeer"},""]})",
        R"({"t":"Keyboard","c":{"t":"KeyDown","c":"Alt"}})",
        R"({"t":"KeyboardResponse","c":{"t":"GetKeyState","c":true}})", R"({"t":"Mouse","c":{"t":"Refresh"}})",
        R"({"t":"Control","c":{"t":"Resolution","c":{"minx":0,"maxx":1,"miny":0,"maxy":1}}})",
        R"({"t":"Theme","c":"dark"})", R"({"t":"Language","c":"en"})", R"({"t":"Empty"})", R"({"t":"Disconnected"})",
        R"({"t":"DataPortableService","c":{"t":"Ping"}})", R"({"t":"SwitchSidesBack"})", R"({"t":"UrlLink","c":"u"})",
        R"({"t":"VoiceCallIncoming"})", R"({"t":"StartVoiceCall"})", R"({"t":"VoiceCallResponse","c":true})",
        R"({"t":"CloseVoiceCall","c":"r"})", R"({"t":"FileTransferLog","c":["a","b"]})", R"({"t":"CmErr","c":"e"})",
        R"({"t":"InstallOption","c":["k","v"]})", R"({"t":"ControllingSessionCount","c":1})",
        R"({"t":"ConfirmedKey","c":[[1],[2]]})", R"({"t":"VideoConnCount","c":3})", R"({"t":"SocksWs","c":[null,"Y"]})",
        R"({"t":"WaylandScreencastRestoreToken","c":["tok","Get"]})", R"({"t":"Config","c":["fingerprint","x"]})"));

TEST_F(Dispatcher, ConfigReadsComeFromTheStore) {
    const std::string id = cfg::get_id();
    EXPECT_EQ(ask(R"({"t":"Config","c":["id",null]})"), R"({"t":"Config","c":["id",")" + id + R"("]})");
    EXPECT_EQ(ask(R"({"t":"Config","c":["salt",null]})"),
              R"({"t":"Config","c":["salt",")" + cfg::get_salt() + R"("]})");
    EXPECT_EQ(ask(R"({"t":"Config","c":["temporary-password",null]})"),
              R"({"t":"Config","c":["temporary-password",")" +
                  vorn_common::password_security::get_temporary_password() + R"("]})");
    cfg::set_permanent_password("S3cret!");
    EXPECT_EQ(ask(R"({"t":"Config","c":["permanent-password",null]})"),
              R"({"t":"Config","c":["permanent-password","S3cret!"]})");
    // The fingerprint is withheld until the key is confirmed; before that the answer is null, as
    // the fixed answers show.
    cfg::set_key_confirmed(true);
    EXPECT_EQ(ask(R"({"t":"Config","c":["fingerprint",null]})"),
              R"({"t":"Config","c":["fingerprint",")" + common::format_key_fingerprint(cfg::get_key_pair().public_key) +
                  R"("]})");
}

TEST_F(Dispatcher, RendezvousServerRepeatsTheServerBeforeTheList) {
    cfg::set_serial(4);
    cfg::config_set_option("rendezvous-servers", "a.example,b.example");
    // The server text is taken from the store because the test relies only on how it begins. If it
    // is S, the singular name answers S,a.example,b.example, whereas the plural one answers the
    // list alone.
    const std::string server = cfg::get_rendezvous_server();
    ASSERT_EQ(server.rfind("a.example", 0), 0u);
    EXPECT_EQ(ask(R"({"t":"Config","c":["rendezvous_server",null]})"),
              R"({"t":"Config","c":["rendezvous_server",")" + server + R"(,a.example,b.example"]})");
    EXPECT_EQ(ask(R"({"t":"Config","c":["rendezvous_servers",null]})"),
              R"({"t":"Config","c":["rendezvous_servers","a.example,b.example"]})");
}

TEST_F(Dispatcher, HideCmIsAnsweredForACustomisedClientOnly) {
    EXPECT_EQ(ask(R"({"t":"Config","c":["hide_cm",null]})"), R"({"t":"Config","c":["hide_cm","false"]})");
    cfg::app_name_static().set(std::string(cfg::kDefaultAppName));
    EXPECT_EQ(ask(R"({"t":"Config","c":["hide_cm",null]})"), R"({"t":"Config","c":["hide_cm",null]})");
    // The name is process-wide, so it is put back. The checks above are EXPECT and not ASSERT, so
    // this line is reached even when one of them fails.
    cfg::app_name_static().set(home_.app_name());
}

TEST_F(Dispatcher, ConfigSetsLogTheNameOnly) {
    LogCapture capture;
    handle(R"({"t":"Config","c":["permanent-password","Pa55-word"]})");
    handle(R"({"t":"Config","c":["unlock-pin","2468"]})");
    handle(R"({"t":"Config","c":["salt","abcdef"]})");
    handle(R"({"t":"Config","c":["nonsense","x"]})");
    EXPECT_EQ(reply(), std::nullopt);
    // Four writes but three lines: the unknown name is not logged.
    EXPECT_EQ(capture.lines(kLogTarget, Level::Info),
              (std::vector<std::string>{"permanent-password updated", "unlock-pin updated", "salt updated"}));
    // These searches take no target or level, so they reach wider than the list above. The reads
    // after them show that the values did arrive in the store.
    EXPECT_FALSE(capture.any_contains("Pa55-word"));
    EXPECT_FALSE(capture.any_contains("2468"));
    EXPECT_EQ(cfg::get_permanent_password(), "Pa55-word");
    EXPECT_EQ(cfg::get_unlock_pin(), "2468");
    EXPECT_EQ(cfg::get_salt(), "abcdef");
}

TEST_F(Dispatcher, SettingTheIdUnconfirmsTheKey) {
    // Starting from confirmed makes the false at the end an effect of the request and not the
    // initial state.
    cfg::set_key_confirmed(true);
    handle(R"({"t":"Config","c":["id","987654321"]})");
    EXPECT_EQ(cfg::get_id(), "987654321");
    EXPECT_FALSE(cfg::get_key_confirmed());
}

// The value sent is discarded; the request only triggers making a new password. One comparison
// rules out that the sent text was stored, the other that nothing happened.
TEST_F(Dispatcher, SettingTheTemporaryPasswordMakesANewOne) {
    LogCapture capture;
    const std::string before = vorn_common::password_security::get_temporary_password();
    handle(R"({"t":"Config","c":["temporary-password","chosen"]})");
    const std::string after = vorn_common::password_security::get_temporary_password();
    EXPECT_NE(after, "chosen");
    EXPECT_NE(after, before);
    EXPECT_EQ(capture.lines(kLogTarget, Level::Info), std::vector<std::string>{"temporary-password updated"});
}

TEST_F(Dispatcher, VoiceCallInputGoesToTheAudioService) {
    handle(R"({"t":"Config","c":["voice-call-input","mic 2"]})");
    EXPECT_EQ(server::get_voice_call_input_device(), "mic 2");
    EXPECT_EQ(ask(R"({"t":"Config","c":["voice-call-input",null]})"),
              R"({"t":"Config","c":["voice-call-input","mic 2"]})");
}

TEST_F(Dispatcher, ConfirmedKeyGivesTheStoredPairOnceConfirmed) {
    cfg::set_key_confirmed(true);
    const auto pair = cfg::get_key_pair();
    auto answer = ask(R"({"t":"ConfirmedKey"})");
    ASSERT_TRUE(answer);
    // The pair goes out with the secret key first and the public key second. Both are byte arrays,
    // so the expected text is built from the typed message instead of written by hand.
    EXPECT_EQ(*answer, data_to_json(Data{data::ConfirmedKey{std::pair{pair.secret_key, pair.public_key}}}));
    EXPECT_EQ(pair.public_key.size(), 32u);
}

TEST_F(Dispatcher, OptionsReadGivesTheMergedMap) {
    // One key exists in the defaults only, the other in both places: defaults fill gaps while a
    // stored value wins, so "both" reads as "stored".
    cfg::default_settings().replace({{"from-default", "d"}, {"both", "default"}});
    cfg::config_set_option("both", "stored");
    EXPECT_EQ(ask(R"({"t":"Options"})"), R"({"t":"Options","c":{"both":"stored","from-default":"d"}})");
}

TEST_F(Dispatcher, OptionsChangeRepliesBeforeTheNatCheckAndTheWatcher) {
    int waiting_at_nat_check = -1;
    // Looks at the client's end at the moment of the NAT check. Bytes waiting there prove that the
    // reply was written before the check; reading it afterwards could not show that order. The
    // initial -1 makes the test fail if the hook never runs.
    hooks_.on_nat_check = [&] { waiting_at_nat_check = testing::bytes_waiting(client_->socket().native_handle()); };
    handle(R"({"t":"Options","c":{"privacy-mode-impl-key":"k1","stop-service":"Y","x":"1"}})");
    EXPECT_EQ(reply(), R"({"t":"Options","c":null})");
    EXPECT_GT(waiting_at_nat_check, 0);
    EXPECT_EQ(hooks_.events, (std::vector<std::string>{"privacy-impl k1", "nat-check true"}));
    EXPECT_EQ(cfg::get_option("x"), "1");
    EXPECT_TRUE(rendezvous_mediator::mediator_restart_flags().first.load());
}

TEST_F(Dispatcher, OptionsEqualToTheStoredOnesStillReplyAndCheck) {
    // Storing the same value first makes the request change nothing. The reply and the NAT check
    // still take place, but the restart flags looked at stay down and the mediator logs nothing.
    cfg::config_set_option("x", "1");
    LogCapture capture;
    handle(R"({"t":"Options","c":{"x":"1"}})");
    EXPECT_EQ(reply(), R"({"t":"Options","c":null})");
    EXPECT_EQ(hooks_.events, std::vector<std::string>{"nat-check true"});
    EXPECT_FALSE(rendezvous_mediator::mediator_restart_flags().first.load());
    EXPECT_FALSE(server::audio_restart_flag().load());
    EXPECT_TRUE(capture.lines("libquillmar::rendezvous_mediator").empty());
}

TEST_F(Dispatcher, SocksChangeAlwaysRestartsTheMediatorAndSendsNothing) {
    LogCapture capture;
    handle(R"({"t":"Socks","c":{"proxy":"socks5://127.0.0.1:1080","username":"u","password":"hunter2"}})");
    EXPECT_EQ(reply(), std::nullopt);
    ASSERT_TRUE(cfg::get_socks());
    EXPECT_EQ(cfg::get_socks()->password, "hunter2");
    EXPECT_EQ(hooks_.events, std::vector<std::string>{"nat-check true"});
    EXPECT_EQ(capture.lines(kLogTarget, Level::Info), std::vector<std::string>{"socks updated"});
    EXPECT_EQ(capture.lines("libquillmar::rendezvous_mediator", Level::Info),
              std::vector<std::string>{"server restart"});
    EXPECT_FALSE(capture.any_contains("hunter2"));

    // The same settings again still restart; an empty proxy text clears them.
    handle(R"({"t":"Socks","c":{"proxy":"socks5://127.0.0.1:1080","username":"u","password":"hunter2"}})");
    // The capture spans the whole test, so 2 is the first restart plus this one.
    EXPECT_EQ(capture.lines("libquillmar::rendezvous_mediator", Level::Info).size(), 2u);
    handle(R"({"t":"Socks","c":{"proxy":"","username":"u","password":"p"}})");
    EXPECT_FALSE(cfg::get_socks());
    EXPECT_EQ(hooks_.events.back(), "nat-check false");
}

TEST_F(Dispatcher, SyncConfigReadGivesBothRecords) {
    EXPECT_EQ(ask(R"({"t":"SyncConfig"})"),
              data_to_json(Data{data::SyncConfig{std::pair{cfg::get_config(), cfg::get_config2()}}}));
}

TEST_F(Dispatcher, SyncConfigChangeIsWatchedWithoutNatCheckOrPrivacySwitch) {
    auto records = std::pair{cfg::get_config(), cfg::get_config2()};
    records.second.options["allow-websocket"] = "Y";
    records.second.options["privacy-mode-impl-key"] = "k2";
    handle(data_to_json(Data{data::SyncConfig{records}}));
    EXPECT_EQ(reply(), R"({"t":"SyncConfig","c":null})");
    EXPECT_EQ(cfg::get_option("allow-websocket"), "Y");
    EXPECT_TRUE(rendezvous_mediator::mediator_restart_flags().second.load());
    // The same privacy-mode-impl-key entry sent through Options is recorded as a privacy-impl
    // event; by this route it calls no hook.
    EXPECT_TRUE(hooks_.events.empty());
}

TEST_F(Dispatcher, SwitchSidesRequestAnswersAVersion4Uuid) {
    auto answer = ask(R"({"t":"SwitchSidesRequest","c":"123456789"})");
    ASSERT_TRUE(answer);
    std::smatch m;
    // The 4 that opens the third group is the UUID version, and the fourth group must open with 8,
    // 9, a or b, the standard variant. The match keeps iterators into the answer, so the answer
    // has to outlive it.
    ASSERT_TRUE(std::regex_match(
        *answer, m,
        std::regex(
            R"re(\{"t":"SwitchSidesRequest","c":"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})"\})re")))
        << *answer;
    // The UUID is kept under the id given in the request, and the reply must carry that very
    // entry.
    auto entry = server::find_switch_sides_uuid("123456789");
    ASSERT_TRUE(entry);
    EXPECT_EQ(uuid_text(entry->uuid), m[1].str());
}

TEST_F(Dispatcher, ScreencastTokenClearRemovesTheLocalOption) {
    cfg::set_local_option("tok", "secret-token");
    EXPECT_EQ(ask(R"({"t":"WaylandScreencastRestoreToken","c":["tok","get"]})"),
              R"({"t":"WaylandScreencastRestoreToken","c":["tok","secret-token"]})");
    EXPECT_EQ(ask(R"({"t":"WaylandScreencastRestoreToken","c":["tok","clear"]})"),
              R"({"t":"WaylandScreencastRestoreToken","c":["tok",""]})");
    EXPECT_EQ(cfg::get_local_option("tok"), "");
}

TEST_F(Dispatcher, HandOffsToTheStartUpCode) {
    handle(R"({"t":"TestRendezvousServer"})");
    handle(R"({"t":"CheckHwcodec"})");
    handle(R"({"t":"HwCodecConfig","c":"{\"signature\":1}"})");
    EXPECT_EQ(reply(), std::nullopt);
    // The read takes its text from the hook. It is a JSON document carried as a string, so its
    // quotes come back escaped. The read adds no event, which is why only three are expected
    // below.
    hooks_.hwcodec_json = R"({"signature":1,"ram_encode":[],"ram_decode":[]})";
    EXPECT_EQ(ask(R"({"t":"HwCodecConfig"})"),
              R"({"t":"HwCodecConfig","c":"{\"signature\":1,\"ram_encode\":[],\"ram_decode\":[]}"})");
    EXPECT_EQ(hooks_.events,
              (std::vector<std::string>{"latency-test", "hwcodec-check", R"(hwcodec-set {"signature":1})"}));
}

TEST_F(Dispatcher, TrustedDevicesAreRemovedByHardwareId) {
    const int64_t now = cfg::now_ms();
    cfg::set_trusted_devices({{{97, 98}, now, "1", "a", "mac"}, {{1}, now, "2", "b", "mac"}});
    // The string form is read as its bytes, so "ab" is 97, 98 and matches the first device's
    // hardware id. The second device, with id 1, stays.
    handle(R"({"t":"RemoveTrustedDevices","c":["ab"]})");
    EXPECT_EQ(ask(R"({"t":"Config","c":["trusted-devices",null]})"),
              data_to_json(Data{
                  data::Config{{"trusted-devices", cfg::trusted_devices_to_json({{{1}, now, "2", "b", "mac"}})}}}));
    handle(R"({"t":"ClearTrustedDevices"})");
    EXPECT_EQ(cfg::get_trusted_devices_json(), "[]");
}

TEST_F(Dispatcher, CloseInTheMainProcessRelaunchesAfterItsPauses) {
    hooks_.main_process = true;
    const std::string main_socket = cfg::ipc_path("");
    // A plain file is enough, since only its existence is checked. The temporary stream closes at
    // the end of the statement, so the file is there before Close is handled.
    std::ofstream(main_socket) << "";
    LogCapture capture;
    handle(R"({"t":"Close"})");
    EXPECT_EQ(reply(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(main_socket));
    // The order is what counts: pause, start the new process, pause again and only then end. The
    // hooks record these steps instead of performing them, so the test runs on past the exit.
    EXPECT_EQ(hooks_.events, (std::vector<std::string>{"sleep 1.5", "relaunch", "sleep 0.3", "terminate", "exit -1"}));
    EXPECT_EQ(capture.lines(kLogTarget, Level::Info), std::vector<std::string>{"Receive close message"});
    EXPECT_EQ(capture.lines("libquillmar::server::input_service", Level::Info),
              std::vector<std::string>{"fix_key_down_timeout_at_exit"});
}

TEST_F(Dispatcher, CloseInTheServerProcessTurnsPrivacyOffAndEndsAtOnce) {
    hooks_.server_process = true;
    const std::string main_socket = cfg::ipc_path("");
    std::ofstream(main_socket) << "";
    handle(R"({"t":"Close"})");
    // No pause or relaunch happens in this role, and the socket path is left in place.
    EXPECT_EQ(hooks_.events, (std::vector<std::string>{"privacy-off 0 1", "exit -1"}));
    EXPECT_TRUE(std::filesystem::exists(main_socket));
}

TEST_F(Dispatcher, AReplyThatCannotBeWrittenIsLoggedAtDebugLevel) {
    // Destroying the client's connection closes its end, so writing the NatType answer fails.
    client_.reset();
    LogCapture capture;
    handle(R"({"t":"NatType"})");
    const auto lines = capture.lines(kLogTarget, Level::Debug);
    ASSERT_EQ(lines.size(), 1u);
    // The error's wording and the line and column are left open; the target and source path after
    // the comma must match.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(.+, libquillmar::ipc:src/ipc/dispatcher\.cpp:\d+:\d+)")))
        << lines[0];
}

}  // namespace
}  // namespace quillmar::ipc
