// Drives the built qm-config program from outside, with a fresh home directory per test.
#include <regex>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "tests/support/run_command.h"
#include "tests/support/temp_home.h"

namespace {

using quillmar::testing::mode_of;
using quillmar::testing::read_file;

using Outcome = quillmar::testing::CommandOutcome;

// Each call of run is a separate process, so what one command leaves for the next has to pass
// through the files under home_.
class QmConfig : public ::testing::Test {
  protected:
    quillmar::testing::TempHome home_;  // a fresh HOME and a per-test application name

    // Runs qm-config with `args`, `input` on its standard input.
    Outcome run(const std::string& args, const std::string& input = "", bool own_app_name = true) const {
        // Written even when the input is empty, so that the program reads an end of file and
        // doesn't wait on the terminal of the test run.
        const auto input_file = home_.path() / "stdin.txt";
        quillmar::testing::write_file(input_file, input);
        // The shell splits args into words, so a caller quotes what must stay together. Standard
        // error is merged into the output, and without own_app_name the program falls back to its
        // built-in name.
        std::string command = std::string(QM_CONFIG_PATH) + (own_app_name ? " --app-name " + home_.app_name() : "") +
                              " " + args + " < '" + input_file.string() + "' 2>&1";
        return quillmar::testing::run_command(command);
    }
    // Gives the rest of the line after the label, or an empty string if no line starts with it.
    // The label must stand at the start of a line, so "id" isn't found inside a longer label that
    // ends in those letters. It goes into the pattern unescaped and must hold no regex characters.
    std::string field(const std::string& summary, const std::string& label) const {
        std::smatch m;
        const std::regex line("(^|\n)" + label + ": *([^\n]*)");
        return std::regex_search(summary, m, line) ? m[2].str() : "";
    }
};

TEST_F(QmConfig, SummaryShowsThePathsOfTheProductName) {
    const Outcome r = run("summary", "", false);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string home = home_.path().string();
    EXPECT_EQ(field(r.out, "config2 file"), home + "/Library/Preferences/com.quillmar.Quillmar/Quillmar2.toml");
    EXPECT_EQ(field(r.out, "log directory"), home + "/Library/Logs/Quillmar");
    EXPECT_EQ(field(r.out, "ipc socket"), "/tmp/Quillmar/ipc_service");
}

// The second process can only repeat the first one's values if they were stored, so equal fields
// prove that the id and key were saved and read back.
TEST_F(QmConfig, TwoRunsGiveTheSameIdAndPublicKey) {
    const Outcome first = run("summary"), second = run("summary");
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string id = field(first.out, "id");
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9]{1,9}"))) << id;
    EXPECT_EQ(field(second.out, "id"), id);
    const std::string key = field(first.out, "public key");
    // 64 hex digits, which is 32 bytes.
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{64}"))) << key;
    EXPECT_EQ(field(second.out, "public key"), key);

    const auto file = home_.settings_file("");
    const toml::table t = toml::parse(*read_file(file));
    // The id is stored under enc_id with the prefix "00" that sealed values carry, and the plain
    // "id" entry must be absent.
    EXPECT_TRUE(t["enc_id"].value_or(std::string()).starts_with("00"));
    EXPECT_FALSE(t.contains("id"));
    EXPECT_EQ(t["key_pair"][0].as_array()->size(), 64u);
    // Checks each entry of the directory, not just the file parsed above: readable and writable by
    // the owner alone.
    for (const std::string& name : home_.preferences_entries())
        EXPECT_EQ(mode_of(home_.preferences_dir() / name), 0600);
}

TEST_F(QmConfig, AProxyPasswordComesFromStandardInputAndIsStoredSealed) {
    // The password travels on standard input because arguments can be seen in the system's process
    // list.
    const Outcome set = run("set-socks socks5://127.0.0.1:1080 alice", "hunter2-secret\n");
    ASSERT_EQ(set.status, 0) << set.out;
    // Proxy settings live in the second settings file, the one with suffix "2", while the id and
    // keys above are in the one without a suffix.
    const std::string stored = *read_file(home_.settings_file("2"));
    EXPECT_EQ(stored.find("hunter2-secret"), std::string::npos);
    EXPECT_TRUE(toml::parse(stored)["socks"]["password"].value_or(std::string()).starts_with("00"));
    EXPECT_EQ(mode_of(home_.settings_file("2")), 0600);
    const Outcome shown = run("socks");
    EXPECT_EQ(shown.out, "proxy \"socks5://127.0.0.1:1080\" user \"alice\" password set\n");
    EXPECT_EQ(run("summary").out.find("hunter2-secret"), std::string::npos);
    EXPECT_EQ(run("records").out.find("hunter2-secret"), std::string::npos);
}

TEST_F(QmConfig, SecretOptionsAreRefusedAsArgumentsAndHiddenWhenShown) {
    const Outcome refused = run("set-option proxy-password visible");
    // Status 2 marks wrong usage; the same option is accepted on the next line once its value
    // comes through --stdin.
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(run("set-option proxy-password --stdin", "from-stdin").status, 0);
    EXPECT_EQ(run("get-option proxy-password").out, "(set, not shown)\n");
    EXPECT_EQ(run("set-option allow-websocket Y").status, 0);
    EXPECT_EQ(run("get-option allow-websocket").out, "Y\n");
    // The options are listed by name and not in the order they were set: proxy-password was set
    // first but comes second.
    EXPECT_EQ(run("options").out, "{\"allow-websocket\":\"Y\",\"proxy-password\":\"(set, not shown)\"}\n");
}

TEST_F(QmConfig, SealAndOpenReadTheirTextFromStandardInput) {
    const Outcome sealed = run("seal", "pw\n");
    ASSERT_EQ(sealed.status, 0);
    ASSERT_TRUE(sealed.out.starts_with("00")) << sealed.out;
    // The output of seal is fed back whole, with any line end it has, so the two commands can be
    // piped together.
    EXPECT_EQ(run("open", sealed.out).status, 0);
    // The prefix "00" alone isn't enough: a text that has it but can't be opened ends with status
    // 1.
    EXPECT_EQ(run("open", "00u7Xuruz0qp5rHqBvmOCLOrg4SOaS").status, 1);
}

TEST_F(QmConfig, SyncSetReplacesTheRecordsFromStandardInput) {
    // The array is positional: its first object replaces the config and its second config2, which
    // is why option k can be read afterwards.
    const Outcome r = run("sync-set", R"([{"salt":"abc"},{"options":{"k":"v"},"nat_type":2}])");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "config replaced, config2 replaced\n");
    EXPECT_EQ(run("get-option k").out, "v\n");
    // An array of one object is refused with 1, a failure of the data, whereas an unknown command
    // is wrong usage and gives 2.
    EXPECT_EQ(run("sync-set", "[{}]").status, 1);
    EXPECT_EQ(run("no-such-command").status, 2);
}

}  // namespace
