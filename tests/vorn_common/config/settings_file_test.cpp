/*
 * Checks loading and storing of one settings file, including what is left on disk when a step
 * fails. Loading parses the whole file and passes the table to a reader, and a failure of either
 * gives one error line and the result false. Storing writes a new temporary file, sets its mode,
 * syncs and closes it, renames it over the target and then syncs the directory. Tests inject a
 * failure at a chosen step, then look at the log, the content and the directory entries. The
 * injected failure or limit is scoped so that it has ended before the files are inspected, where
 * the inspection could be affected.
 */
#include "libs/vorn_common/src/config/settings_file.h"

#include <unistd.h>

#include <cerrno>

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/names.h"
#include "tests/support/failure_injection.h"
#include "tests/support/fake_system_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_test.h"
#include "tests/support/temp_home.h"

namespace {

namespace config = vorn_common::config;
using quillmar::testing::LogCapture;
using quillmar::testing::mode_of;
using quillmar::testing::read_file;
using quillmar::testing::write_file;
using vorn_common::log::Level;

// The log target under which load and store failures are expected.
constexpr std::string_view kTarget = "vorn_common::config";
constexpr std::string_view kSuffix = "2";

// A reader of one optional string key "a"; "refuse = true" makes it refuse the table.
struct ProbeRecord {
    // Stays empty when the key is absent, so the flag below is needed to tell an empty file that
    // was read from one that was refused.
    std::string a;
    bool read = false;
};

// Returns what load_settings_table returns, so a test sees both the overall result and, through
// the record, whether the reader finished.
bool load_probe(ProbeRecord& record) {
    return config::load_settings_table(kSuffix, [&](const toml::table& t) -> vorn_common::Status {
        // Tests that a boolean of this name is present, not its value, so "refuse = false" would
        // be refused as well.
        if (t.get_as<bool>("refuse")) return vorn_common::make_error(vorn_common::ErrorKind::InvalidData, "refused");
        if (const auto* a = t.get_as<std::string>("a")) record.a = a->get();
        // Set after the refusal check, so it stays false when the table is refused or the reader
        // is not called.
        record.read = true;
        return {};
    });
}

class SettingsFile : public quillmar::testing::StoreTest {
  protected:
    // A member, so that capture is already running when the test body makes its first call.
    LogCapture log_;

    std::filesystem::path file() const { return home_.settings_file(kSuffix); }
    std::vector<std::string> errors() const { return log_.lines(kTarget, Level::Error); }
    // Builds the full expected line, so the tests check the path in the message along with the
    // kind of failure.
    std::string load_line(std::string_view kind) const {
        return "Failed to load config '" + file().string() + "': " + std::string(kind);
    }
};

TEST_F(SettingsFile, AMissingFileGivesTheDefaultsSilently) {
    ProbeRecord r;
    EXPECT_FALSE(load_probe(r));
    EXPECT_FALSE(r.read);
    EXPECT_TRUE(log_.records().empty());
    // Loading must not create the directory as a side effect. That is left to the first store.
    EXPECT_FALSE(std::filesystem::exists(home_.preferences_dir()));
}

// The content is a std::string and not a C string because one case contains a NUL byte.
struct LoadCase {
    const char* name;
    std::string content;
    const char* error;  // nullptr: the file is read
    const char* a;      // the value read, when read
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileLoad : public SettingsFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsFileLoad, ReadsOrRefusesTheWholeFileWithOneLine) {
    const LoadCase& c = GetParam();
    write_file(file(), c.content);
    ProbeRecord r;
    const bool read = load_probe(r);
    if (c.error) {
        EXPECT_FALSE(read);
        // Comparing the whole list also rules out a second error line for the same failure.
        EXPECT_EQ(errors(), std::vector<std::string>{load_line(c.error)});
    } else {
        EXPECT_TRUE(read);
        EXPECT_EQ(r.a, c.a);
        EXPECT_TRUE(log_.records().empty());
    }
}

// Encoding is checked before parsing, so a bad byte is a read failure even inside a comment. The
// byte order mark is a separate literal because the "a" after it is a hex digit and would join the
// last escape. The explicit length 9 keeps the NUL after the eight visible characters and newline.
// The case of 100000 open brackets must end in an ordinary error and not exhaust the stack.
INSTANTIATE_TEST_SUITE_P(
    Contents, SettingsFileLoad,
    ::testing::Values(LoadCase{"empty", "", nullptr, ""}, LoadCase{"plain", "a = \"x\"\n", nullptr, "x"},
                      LoadCase{"byte_order_mark",
                               "\xEF\xBB\xBF"
                               "a = \"bom\"\n",
                               nullptr, "bom"},
                      LoadCase{"unknown_key", "zzz = [1, {}]\na = \"y\"\n", nullptr, "y"},
                      LoadCase{"invalid_utf8", "a = \"\xC3\x28\"\n", "Failed to read configuration file", ""},
                      LoadCase{"invalid_utf8_in_comment", "# \xFF\n", "Failed to read configuration file", ""},
                      LoadCase{"syntax_error", "a = \n", "Bad TOML data", ""},
                      LoadCase{"duplicate_key", "a = \"1\"\na = \"2\"\n", "Bad TOML data", ""},
                      LoadCase{"duplicate_table", "[t]\n[t]\n", "Bad TOML data", ""},
                      LoadCase{"refused_by_reader", "refuse = true\n", "Bad TOML data", ""},
                      LoadCase{"nul_byte", std::string("a = \"x\"\n\0", 9), "Bad TOML data", ""},
                      LoadCase{"deep_nesting", "a = " + std::string(100000, '['), "Bad TOML data", ""}));

TEST_F(SettingsFile, AFileThatCannotBeOpenedIsReported) {
    // Removed first so that a plain file can take the place of the directory. Opening a path that
    // runs through a file fails differently from a missing file, and only the missing file is
    // passed over in silence.
    std::filesystem::remove_all(home_.path() / "Library");
    quillmar::testing::occupy_with_file(home_.path() / "Library");  // the path now runs through a file
    ProbeRecord r;
    EXPECT_FALSE(load_probe(r));
    EXPECT_EQ(errors(), std::vector<std::string>{load_line("Failed to load configuration file")});
}

TEST_F(SettingsFile, ADirectoryInPlaceOfTheFileCannotBeRead) {
    // A directory can be opened for reading on a POSIX system, but reading from it fails. That is
    // why the message speaks of reading here and of loading in the test above.
    std::filesystem::create_directories(file());
    ProbeRecord r;
    EXPECT_FALSE(load_probe(r));
    EXPECT_EQ(errors(), std::vector<std::string>{load_line("Failed to read configuration file")});
}

TEST_F(SettingsFile, StoreCreatesTheDirectoriesAndLeavesOnlyTheFileWithMode0600) {
    config::store_settings_text(kSuffix, "a = \"stored\"\n");
    EXPECT_EQ(read_file(file()), "a = \"stored\"\n");
    EXPECT_EQ(mode_of(file()), 0600);
    // The target must be the one entry, which shows that the temporary file was renamed and not
    // copied.
    EXPECT_EQ(home_.preferences_entries(), std::vector<std::string>{file().filename().string()});
    EXPECT_TRUE(errors().empty());
    ProbeRecord r;
    EXPECT_TRUE(load_probe(r));
    EXPECT_EQ(r.a, "stored");
}

TEST_F(SettingsFile, StoreReplacesTheWholeFile) {
    // The first text is 5001 bytes long, so a store that wrote over the old file without
    // shortening it would leave a tail of "#" behind the second text.
    config::store_settings_text(kSuffix, std::string(5000, '#') + "\n");
    config::store_settings_text(kSuffix, "a = \"short\"\n");
    EXPECT_EQ(read_file(file()), "a = \"short\"\n");
}

TEST_F(SettingsFile, StoreWithoutAHomeDirectoryNamesTheEmptyPath) {
    // With no home directory there is no path to name, which explains the two blanks in
    // "directory:  is". The second call has an empty suffix and so also gets two blanks in "store
    // config".
    quillmar::testing::ScopedHome no_home(std::nullopt);
    config::store_settings_text("2", "a = 1\n");
    config::store_settings_text("", "a = 1\n");
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"Failed to store 2 config: Bad configuration directory:  is a root or prefix",
                                        "Failed to store  config: Bad configuration directory:  is a root or prefix"}));
}

TEST_F(SettingsFile, StoreFailsWhenTheDirectoryCannotBeCreated) {
    // A plain file stands where a parent directory is needed, so the store fails before it could
    // create a temporary file.
    quillmar::testing::occupy_with_file(home_.path() / "Library");
    config::store_settings_text(kSuffix, "a = 1\n");
    EXPECT_EQ(errors(), std::vector<std::string>{"Failed to store 2 config: Failed to create directory"});
}

TEST_F(SettingsFile, AFailedRenameRemovesTheTemporaryFile) {
    // A file cannot be renamed over a directory. The temporary file is complete by then, and the
    // failure shows up at the last moment before replacement.
    quillmar::testing::occupy_with_directory(file());
    config::store_settings_text(kSuffix, "a = 1\n");
    EXPECT_EQ(errors(), std::vector<std::string>{"Failed to store 2 config: Failed to write configuration file"});
    // The single entry is the directory itself, so the temporary file was cleaned up.
    EXPECT_EQ(home_.preferences_entries(), std::vector<std::string>{file().filename().string()});
}

TEST_F(SettingsFile, AFailedWriteKeepsThePreviousFileAndRemovesTheTemporaryFile) {
    config::store_settings_text(kSuffix, "a = \"old\"\n");
    {
        // The new text has 4103 bytes, 4096 of them "n", and cannot fit in 64. The old file was
        // stored before the limit applied, and the limit is lifted again before the checks.
        quillmar::testing::FileSizeLimit limit(64);
        config::store_settings_text(kSuffix, "a = \"" + std::string(4096, 'n') + "\"\n");
    }
    EXPECT_EQ(errors(), std::vector<std::string>{"Failed to store 2 config: Failed to write configuration file"});
    EXPECT_EQ(read_file(file()), "a = \"old\"\n");
    EXPECT_EQ(home_.preferences_entries(), std::vector<std::string>{file().filename().string()});
}

// One step of the replacement fails. Up to the rename the previous file stays as it was and the
// temporary file is gone; after the rename the new file is in place and the failure is reported.
struct StepFailureCase {
    const char* name;
    quillmar::testing::FileStep step;
    // The errno value with which the chosen step fails.
    int error;
    const char* kind;
    // True for the steps after the rename, where the old content can no longer be kept.
    bool new_file_in_place;
};

void PrintTo(const StepFailureCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileStepFailure : public SettingsFile, public ::testing::WithParamInterface<StepFailureCase> {};

TEST_P(SettingsFileStepFailure, IsLoggedOnceAndLeavesOneWholeFile) {
    const StepFailureCase& c = GetParam();
    // Stored before the failure is armed, so there is a previous file to keep or replace.
    config::store_settings_text(kSuffix, "a = \"old\"\n");
    {
        quillmar::testing::FileCallFailure failure(c.step, c.error);
        config::store_settings_text(kSuffix, "a = \"new\"\n");
        // Shows that the store really came to the chosen step. Without it a case could pass
        // because of some other failure with the same message.
        EXPECT_GE(failure.reached(), 1);
    }
    EXPECT_EQ(errors(), std::vector<std::string>{"Failed to store 2 config: " + std::string(c.kind)});
    EXPECT_EQ(read_file(file()), c.new_file_in_place ? "a = \"new\"\n" : "a = \"old\"\n");
    // Holds for either outcome, as both the old and the new file came from a store that set the
    // mode.
    EXPECT_EQ(mode_of(file()), 0600);
    EXPECT_EQ(home_.preferences_entries(), std::vector<std::string>{file().filename().string()});
}

using Step = quillmar::testing::FileStep;
constexpr const char* kOpenFailed = "Failed to open configuration file";
// Shared by writing, syncing, closing, renaming and the two directory steps. The message alone
// therefore does not tell whether the new file is in place: after a failed rename it is not, after
// a failed directory sync it is.
constexpr const char* kWriteFailed = "Failed to write configuration file";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, SettingsFileStepFailure, ::testing::Values(
    StepFailureCase{.name = "no_descriptor_left", .step = Step::CreateNew, .error = EMFILE, .kind = kOpenFailed, .new_file_in_place = false},
    StepFailureCase{.name = "no_access", .step = Step::CreateNew, .error = EACCES, .kind = kOpenFailed, .new_file_in_place = false},
    StepFailureCase{.name = "set_mode", .step = Step::SetMode, .error = EPERM, .kind = "Failed to set configuration file permissions", .new_file_in_place = false},
    StepFailureCase{.name = "disk_full", .step = Step::Write, .error = ENOSPC, .kind = kWriteFailed, .new_file_in_place = false},
    StepFailureCase{.name = "sync_file", .step = Step::Sync, .error = EIO, .kind = kWriteFailed, .new_file_in_place = false},
    StepFailureCase{.name = "close_file", .step = Step::Close, .error = EIO, .kind = kWriteFailed, .new_file_in_place = false},
    StepFailureCase{.name = "rename", .step = Step::Rename, .error = EXDEV, .kind = kWriteFailed, .new_file_in_place = false},
    StepFailureCase{.name = "open_directory", .step = Step::OpenDirectory, .error = EMFILE, .kind = kWriteFailed, .new_file_in_place = true},
    StepFailureCase{.name = "sync_directory", .step = Step::SyncDirectory, .error = EIO, .kind = kWriteFailed, .new_file_in_place = true}),
    [](const ::testing::TestParamInfo<StepFailureCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SettingsFile, EveryTemporaryNameTakenFailsTheOpenAfterAThousandTries) {
    config::store_settings_text(kSuffix, "a = \"old\"\n");
    // EEXIST means the name is taken, so the store moves on to another name. Failing each attempt
    // this way exposes the limit on attempts, which keeps the store from looping without end.
    quillmar::testing::FileCallFailure taken(Step::CreateNew, EEXIST);
    config::store_settings_text(kSuffix, "a = \"new\"\n");
    EXPECT_EQ(taken.reached(), 1000);
    EXPECT_EQ(errors(), std::vector<std::string>{"Failed to store 2 config: Failed to open configuration file"});
    EXPECT_EQ(read_file(file()), "a = \"old\"\n");
}

TEST_F(SettingsFile, InterruptedCallsAreRepeated) {
    for (Step step : {Step::SetMode, Step::Write, Step::CreateNew, Step::OpenDirectory}) {
        // The third argument makes the step fail twice and then work. Three arrivals are thus two
        // interruptions and one success, so the call was repeated and the store was not abandoned.
        quillmar::testing::FileCallFailure interrupted(step, EINTR, 2);
        config::store_settings_text(kSuffix, "a = 1\n");
        EXPECT_EQ(interrupted.reached(), 3) << static_cast<int>(step);
    }
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(read_file(file()), "a = 1\n");
    EXPECT_EQ(home_.preferences_entries(), std::vector<std::string>{file().filename().string()});
}

TEST_F(SettingsFile, ARenderingFailureIsTheSerialiseKind) {
    // Passes an error where the rendered text would be. The detail "x" does not reach the log
    // line, and the failure comes before a file is created.
    config::store_settings_file(kSuffix, vorn_common::make_error(vorn_common::ErrorKind::InvalidData, "x"));
    EXPECT_EQ(errors(),
              std::vector<std::string>{"Failed to store 2 config: Failed to serialize configuration data into TOML"});
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SettingsFile, EveryStoreIsCountedBySuffix) {
    // The counts are the process's: earlier tests of this binary have stored too.
    const uint64_t before[] = {stores("2"), stores("_local"), stores("")};
    config::store_settings_text("2", "a = 1\n");
    // The same text counts again, because this level does not compare with what is on disk.
    // Leaving out needless writes is the task of the setters above it.
    config::store_settings_text("2", "a = 1\n");
    config::store_settings_text("_local", "a = 1\n");
    EXPECT_EQ(stores("2") - before[0], 2u);
    EXPECT_EQ(stores("_local") - before[1], 1u);
    // Suffixes are counted apart, so stores for "2" and "_local" leave the main count alone.
    EXPECT_EQ(stores("") - before[2], 0u);
}

TEST_F(SettingsFile, ATemporaryNameInUseIsSkippedAndLeftAlone) {
    facts_->set_realtime_ns(-1);  // before 1970: the stamps count the attempts
    // Rebuilds the name that the first attempt will use: the file's stem, the process, the thread
    // and the attempt number 1. It must be computed on the thread that stores, since the thread
    // number is part of it.
    const std::string taken = file().stem().string() + "." + std::to_string(::getpid()) + "_ThreadId(" +
                              std::to_string(config::current_thread_number()) + ")_1";
    write_file(home_.preferences_dir() / taken, "someone else's");
    config::store_settings_text(kSuffix, "a = 2\n");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(read_file(file()), "a = 2\n");
    // The store had to go on to another name. Overwriting this file, or deleting it as its own
    // leftover, would change or lose the text.
    EXPECT_EQ(read_file(home_.preferences_dir() / taken), "someone else's");
    std::vector<std::string> expected{file().filename().string(), taken};
    // The order of the two names depends on their text, so the expectation is sorted to match the
    // listing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(home_.preferences_entries(), expected);
}

TEST_F(SettingsFile, ALinkAtATemporaryNameIsNeverFollowed) {
    facts_->set_realtime_ns(-1);
    const std::string first = file().stem().string() + "." + std::to_string(::getpid()) + "_ThreadId(" +
                              std::to_string(config::current_thread_number()) + ")_1";
    const auto target = home_.path() / "target";
    // Gives the link something to damage: an open that followed it would write the settings into
    // this file.
    write_file(target, "untouched");
    std::filesystem::create_directories(home_.preferences_dir());
    std::filesystem::create_symlink(target, home_.preferences_dir() / first);
    config::store_settings_text(kSuffix, "a = 3\n");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(read_file(target), "untouched");
    EXPECT_EQ(read_file(file()), "a = 3\n");
    // The link itself must remain as well, since the store may remove only a temporary file that
    // it created.
    EXPECT_TRUE(std::filesystem::is_symlink(home_.preferences_dir() / first));
}

TEST(TemporaryFileStamp, CarriesProcessThreadAndTimeOrTheAttempt) {
    const std::string head =
        std::to_string(::getpid()) + "_ThreadId(" + std::to_string(config::current_thread_number()) + ")_";
    // A time of zero or later is used as it stands and the attempt is ignored, so attempt 4 at
    // time 0 still ends in "0". A negative time gives way to the attempt: -5 with attempt 3 ends
    // in "3".
    EXPECT_EQ(config::temporary_file_stamp(1734800000123456789, 1), head + "1734800000123456789");
    EXPECT_EQ(config::temporary_file_stamp(0, 4), head + "0");
    EXPECT_EQ(config::temporary_file_stamp(-5, 3), head + "3");
}

TEST(TemporaryFileStamp, ThreadNumbersAreStablePerThreadAndDistinct) {
    const uint64_t mine = config::current_thread_number();
    EXPECT_EQ(config::current_thread_number(), mine);
    std::set<uint64_t> seen{mine};
    for (int i = 0; i < 4; ++i) {
        uint64_t other = 0;
        // Each thread is joined before the next starts, so a system thread identifier could be
        // handed out again. The numbers must differ even then, which insert reports by returning
        // true for a new value.
        std::thread([&] { other = config::current_thread_number(); }).join();
        EXPECT_TRUE(seen.insert(other).second) << other;
    }
}

}  // namespace
