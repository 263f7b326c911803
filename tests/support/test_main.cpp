// The main of the test programs whose tests check what a process does once (the log set-up, the
// hardware-codec check, the privacy-mode slot, the key releases at exit, the core's first stream).
// Under ctest each test runs in a process of its own. Started by hand with more than one test
// selected, the program runs each selected test in a child process of its own (the program again,
// with the same arguments and a filter naming that one test) and sums up the results.
// QUILLMAR_TEST_IN_ONE_PROCESS=1 runs every test in this process instead, as plain Google Test does.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr const char* kInOneProcess = "QUILLMAR_TEST_IN_ONE_PROCESS";
// Set for a child: it must run exactly one test, so a filter that matches nothing is a failure.
constexpr const char* kExactlyOne = "QUILLMAR_TEST_EXACTLY_ONE";

// Runs this program with `args` in a child process that runs its tests in one process; the exit
// status (a signal counts as failure), and with `output` its standard output.
int run_child(const std::vector<std::string>& args, const char* mode, std::string* output = nullptr) {
    int pipe_fds[2] = {-1, -1};
    if (output && ::pipe(pipe_fds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::setenv(kInOneProcess, "1", 1);
        if (mode) ::setenv(mode, "1", 1);
        if (output) {
            ::dup2(pipe_fds[1], STDOUT_FILENO);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    if (output) {
        ::close(pipe_fds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
        ::close(pipe_fds[0]);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The full names of the tests the arguments select, from the program's own listing.
std::vector<std::string> selected_tests(std::vector<std::string> args) {
    args.push_back("--gtest_list_tests");
    std::string listing;
    if (run_child(args, nullptr, &listing) != 0) return {};
    const bool run_disabled = GTEST_FLAG_GET(also_run_disabled_tests);
    std::vector<std::string> names;
    std::string suite;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (auto comment = line.find("  #"); comment != std::string::npos) line.resize(comment);
        if (line.empty()) continue;
        if (line[0] != ' ') {
            suite = line;  // "Suite." (with its parameter prefix, if any)
            continue;
        }
        const std::string name = line.substr(line.find_first_not_of(' '));
        const bool disabled = name.starts_with("DISABLED_") || suite.starts_with("DISABLED_") ||
                              suite.find("/DISABLED_") != std::string::npos;
        if (!disabled || run_disabled) names.push_back(suite + name);
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv(kInOneProcess) || GTEST_FLAG_GET(list_tests)) {
        const int result = RUN_ALL_TESTS();
        if (std::getenv(kExactlyOne) && ::testing::UnitTest::GetInstance()->test_to_run_count() != 1) {
            std::fprintf(stderr, "expected exactly one test to run\n");
            return 1;
        }
        return result;
    }
    const auto names = selected_tests(args);
    if (names.size() <= 1) return RUN_ALL_TESTS();
    std::vector<std::string> failed;
    for (const auto& name : names) {
        auto child_args = args;
        child_args.push_back("--gtest_filter=" + name);
        if (run_child(child_args, kExactlyOne) != 0) failed.push_back(name);
    }
    std::printf("[==========] %zu tests, each in a process of its own: %zu passed, %zu failed.\n", names.size(),
                names.size() - failed.size(), failed.size());
    for (const auto& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
    return failed.empty() ? 0 : 1;
}
