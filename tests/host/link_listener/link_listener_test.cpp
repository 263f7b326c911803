// The link listener: the opening link and links handed over by a later start.

#include "host/link_listener/link_listener.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/ui/support/bridge_harness.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
using host::LinkListenerImpl;

// Checks how a process finds its opening link, which starts take links, and how a link travels
// over a Unix socket from a later start to the subscribers in the running one. The socket tests
// serve a path, subscribe, hand a link over and then wait, because the callbacks run from the
// event loop. Both ends must refuse a peer of another user; the tests for that fork a child that
// drops to another user ID, which needs root, and are skipped otherwise.
TEST(LinkListener, TheOpeningLinkIsTheFirstArgumentThatIsALink) {
    // A bare ID is not a link. The check passes for a null and an empty string alike, since Qt
    // compares the two as equal.
    EXPECT_EQ(LinkListenerImpl({QStringLiteral("--connect"), QStringLiteral("123")}).initialLink(), QString());
    EXPECT_EQ(LinkListenerImpl({QStringLiteral("x"), QStringLiteral("quillmar://connect/1"), QStringLiteral("b://c")})
                  .initialLink(),
              QStringLiteral("quillmar://connect/1"));
}

// The table shows that --install counts in second place too, here behind --silent, while --cm and
// multi_window name another window only in first place.
TEST(LinkListener, OnlyAStartOfTheMainWindowTakesLinks) {
    struct Start {
        QStringList arguments;
        bool main;
    };
    // clang-format off
    const Start starts[] = {
        {.arguments = {},                                          .main = true},
        {.arguments = {"--connect", "123"},                        .main = true},
        {.arguments = {"quillmar://connect/1"},                    .main = true},
        {.arguments = {"--cm"},                                    .main = false},
        {.arguments = {"--install"},                               .main = false},
        {.arguments = {"--silent", "--install"},                   .main = false},
        {.arguments = {"multi_window", "1", R"({"type":0})"},      .main = false},
        // Only as the first argument do these name another window.
        {.arguments = {"x", "--cm"},                               .main = true},
        {.arguments = {"x", "multi_window"},                       .main = true},
    };
    // clang-format on
    for (const Start& start : starts)
        EXPECT_EQ(LinkListenerImpl::isMainWindowStart(start.arguments), start.main)
            << start.arguments.join(' ').toStdString();
}

// Gives each test a socket path in a temporary directory of its own, so that a socket left by one
// test cannot meet another. The path is just a name at first: nothing exists there until a
// listener serves it.
class LinkHandOver : public ::testing::Test {
  protected:
    void SetUp() override {
        harness::ensureQtApp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // directory that could not be made.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("links"));
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(LinkHandOver, ALaterStartHandsItsLinkToEveryListener) {
    LinkListenerImpl listener({});
    ASSERT_TRUE(listener.serve(path));
    std::vector<QString> first, second;
    auto a = listener.listen([&](const QString& link) { first.push_back(link); });
    auto b = listener.listen([&](const QString& link) { second.push_back(link); });
    EXPECT_TRUE(LinkListenerImpl::handOver(path, QStringLiteral("quillmar://connect/123?password=x")));
    // A true answer from the hand-over does not mean that the callbacks have run, so the test
    // waits for both.
    ASSERT_TRUE(harness::waitUntil([&] { return first.size() == 1 && second.size() == 1; }));
    EXPECT_EQ(first[0], QStringLiteral("quillmar://connect/123?password=x"));
    // A dropped subscription hears nothing more.
    b.reset();
    EXPECT_TRUE(LinkListenerImpl::handOver(path, QStringLiteral("quillmar://play/9")));
    ASSERT_TRUE(harness::waitUntil([&] { return first.size() == 2; }));
    // The wait on `first` gives this check its meaning: the new link has gone out by now, and
    // `second` still holds just the one from before the reset.
    EXPECT_EQ(second.size(), 1u);
}

// No socket exists at the path, and the caller must learn that from a false answer rather than
// take the link for delivered.
TEST_F(LinkHandOver, NoRunningProcessMeansNoHandOver) {
    EXPECT_FALSE(LinkListenerImpl::handOver(path, QStringLiteral("quillmar://connect/1")));
}

TEST_F(LinkHandOver, ASecondServerOnTheSamePathIsRefusedAndAStaleSocketIsReplaced) {
    {
        LinkListenerImpl first({});
        ASSERT_TRUE(first.serve(path));
        // While `first` is alive the path is in use. A second server has to refuse it, or later
        // links would go to the wrong process.
        LinkListenerImpl second({});
        EXPECT_FALSE(second.serve(path));
    }
    // Both listeners are gone here, so a socket file still lying at the path has no server behind
    // it and must not stop a new one.
    LinkListenerImpl again({});
    EXPECT_TRUE(again.serve(path));
}

TEST_F(LinkHandOver, AnOversizedLinkIsDropped) {
    LinkListenerImpl listener({});
    ASSERT_TRUE(listener.serve(path));
    std::vector<QString> links;
    auto subscription = listener.listen([&](const QString& link) { links.push_back(link); });
    // The text is plain ASCII, one byte for each character, so it is twice the limit. The answers
    // of both hand-overs are ignored, as the receiving side is what counts here.
    LinkListenerImpl::handOver(path, QString(LinkListenerImpl::kMaxLinkBytes * 2, QLatin1Char('a')));
    LinkListenerImpl::handOver(path, QStringLiteral("quillmar://connect/2"));
    ASSERT_TRUE(harness::waitUntil([&] { return !links.empty(); }));
    // The arrival of the small link does not prove that the large one was dropped, since they are
    // separate hand-overs. More event handling gives the large one time to show up.
    harness::drainEvents(100);
    EXPECT_EQ(links, std::vector<QString>{QStringLiteral("quillmar://connect/2")});
}

// The user a test drops to, to stand for another user of the machine.
constexpr uid_t kOtherUser = 65534;

// Makes the address that the plain socket calls need. The encoded path must be shorter than
// sun_path, 108 bytes on Linux; the zeroed struct supplies the ending zero byte, which the copy
// does not bring along.
sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    return address;
}

// Runs `work` in a child process of another user and answers its exit status (-1 when it did not
// exit normally). The child does nothing but plain system calls.
int runAsOtherUser(const std::function<int()>& work) {
    pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because a process that has given up root may no longer
        // change it. Status 90 marks a failed drop and stays apart from the small numbers that
        // `work` answers.
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(90);
        ::_exit(work());
    }
    // The parent polls and handles events in between. The server under test lives in this process,
    // so a blocking wait would leave it unable to answer while the child waits for it.
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) harness::drainEvents(10);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A directory every user can reach (0711) with a directory inside that every user may write
// (0777): a socket there is opened to all, as no real one of ours ever is.
class OpenToAllDirectory {
  public:
    // QTemporaryDir makes its directory for the owner alone, so 0711 is needed to let another user
    // pass through. The mode given to mkdir is cut by the umask, with 022 from 0777 to 0755, so
    // chmod sets it again.
    OpenToAllDirectory() {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0711);
        m_open = m_dir.filePath(QStringLiteral("open"));
        ::mkdir(QFile::encodeName(m_open).constData(), 0777);
        ::chmod(QFile::encodeName(m_open).constData(), 0777);
    }
    QString socketPath() const { return m_open + QStringLiteral("/links"); }

  private:
    // Deletes the whole tree when the object goes, so the object has to live as long as the socket
    // path is needed.
    QTemporaryDir m_dir;
    QString m_open;
};

// One kind of peer and the verdict it must get. `make` is a function, not a ready descriptor,
// because the table is filled before the tests start and a skipped case must not fork or open
// anything.
struct PeerCase {
    const char* label;
    bool needsRoot;
    // The descriptor whose peer is asked about, with what to close afterwards.
    std::function<std::vector<int>()> make;
    bool admitted;
};

// clang-format off
const PeerCase kPeerCases[] = {
    {.label = "own user", .needsRoot = false, .make = [] {
         // Both ends were made by this process, so the peer's user is its own.
         int pair[2];
         EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
         return std::vector<int>{pair[0], pair[1]};
     }, .admitted = true},
    {.label = "another user", .needsRoot = true, .make = [] {
         // The directory and the socket file are gone when this function returns, but the open
         // descriptors keep the connection, so its peer can still be asked about.
         OpenToAllDirectory dir;
         const sockaddr_un address = addressOf(dir.socketPath());
         int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
         EXPECT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
         ::chmod(address.sun_path, 0777);
         // The kernel completes a connection into the backlog without an accept. The child can
         // therefore connect and exit before the parent accepts below.
         EXPECT_EQ(::listen(server, 1), 0);
         const int status = runAsOtherUser([&address] {
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ? 0 : 1;
         });
         EXPECT_EQ(status, 0);
         // On Linux the peer credentials of a Unix socket date from the connect, so they still
         // name the other user after the child has ended. The accepted connection comes first
         // because the test asks about the front element.
         return std::vector<int>{::accept(server, nullptr, nullptr), server};
     }, .admitted = false},
    {.label = "no credentials: a pipe", .needsRoot = false, .make = [] {
         // A pipe is not a socket, so asking for its peer's credentials fails, and a failed
         // question must count as a refusal.
         int pipe[2];
         EXPECT_EQ(::pipe(pipe), 0);
         return std::vector<int>{pipe[0], pipe[1]};
     }, .admitted = false},
    {.label = "no credentials: a socket not connected", .needsRoot = false, .make = [] {
         // Without a connection there is no peer whose user could match.
         return std::vector<int>{::socket(AF_UNIX, SOCK_STREAM, 0)};
     }, .admitted = false},
};
// clang-format on

class LinkPeerRule : public ::testing::TestWithParam<PeerCase> {};

TEST_P(LinkPeerRule, AdmitsOnlyThisUser) {
    if (GetParam().needsRoot && ::getuid() != 0) GTEST_SKIP() << "another user's process needs root to start";
    harness::ensureQtApp();
    const std::vector<int> fds = GetParam().make();
    ASSERT_FALSE(fds.empty());
    // A failed accept or socket gives -1. Without this stop the rows that expect a refusal would
    // pass on a descriptor that was never made.
    ASSERT_GE(fds.front(), 0);
    EXPECT_EQ(LinkListenerImpl::peerIsOwnUser(fds.front()), GetParam().admitted);
    for (int fd : fds) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Peers, LinkPeerRule, ::testing::ValuesIn(kPeerCases), harness::ByLabel());

// The server's side of the user check. Directory and socket are opened to all, so file permissions
// do not keep the client out and the refusal has to come from the check itself.
TEST_F(LinkHandOver, AClientOfAnotherUserIsClosedUnreadAndOpensNothing) {
    if (::getuid() != 0) GTEST_SKIP() << "another user's process needs root to start";
    OpenToAllDirectory open;
    LinkListenerImpl listener({});
    ASSERT_TRUE(listener.serve(open.socketPath()));
    ::chmod(QFile::encodeName(open.socketPath()).constData(), 0777);
    std::vector<QString> links;
    auto subscription = listener.listen([&](const QString& link) { links.push_back(link); });

    const sockaddr_un address = addressOf(open.socketPath());
    // The child sends a link and waits for the server to end the connection: 0 when it was
    // closed, 2 when the connection could not be made.
    const int status = runAsOtherUser([&address] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return 2;
        const char line[] = "quillmar://connect/123456789?password=x\n";
        // MSG_NOSIGNAL turns a connection the server has already closed into an error; without it
        // SIGPIPE would kill the child. Such an early close counts as success too.
        if (::send(fd, line, sizeof(line) - 1, MSG_NOSIGNAL) < 0) return 0;
        char answer;
        // An orderly close gives 0 and a reset a negative value, both of which mean closed. Status
        // 3 says that the server sent something back.
        return ::recv(fd, &answer, 1, 0) <= 0 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    // A link that was read after all would reach the callback through the event loop, so it gets
    // time to do so before the check.
    harness::drainEvents(100);
    EXPECT_TRUE(links.empty());

    // A link of this user still arrives.
    EXPECT_TRUE(LinkListenerImpl::handOver(open.socketPath(), QStringLiteral("quillmar://connect/1")));
    ASSERT_TRUE(harness::waitUntil([&] { return !links.empty(); }));
    EXPECT_EQ(links, std::vector<QString>{QStringLiteral("quillmar://connect/1")});
}

// The sender's side of the user check: a child of another user serves the path, and the hand-over
// must turn away before it writes the link with its password.
TEST_F(LinkHandOver, NoLinkGoesToAServerOfAnotherUser) {
    if (::getuid() != 0) GTEST_SKIP() << "another user's process needs root to start";
    OpenToAllDirectory open;
    const sockaddr_un address = addressOf(open.socketPath());
    // `ready` tells the parent that the child is listening, `heard` brings back how many bytes the
    // child received.
    int ready[2], heard[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(heard), 0);
    // Forked by hand, because runAsOtherUser returns only after the child has ended and here the
    // parent must act while the child serves.
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(90);
        int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(91);
        ::chmod(address.sun_path, 0777);
        ::listen(server, 1);
        (void)!::write(ready[1], "r", 1);
        int client = ::accept(server, nullptr, nullptr);
        char buffer[256];
        ssize_t total = 0, n;
        while ((n = ::recv(client, buffer, sizeof(buffer), 0)) > 0) total += n;
        // The number travels as a single char, so it is capped: 300 bytes would be reported as
        // 100. The test needs no more than the difference between zero and something.
        const char count = static_cast<char>(total > 100 ? 100 : total);
        (void)!::write(heard[1], &count, 1);
        ::_exit(0);
    }
    char signal;
    // Blocks until the child listens. A hand-over made too early would fail for lack of a server
    // and the test would pass for the wrong reason.
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    EXPECT_FALSE(LinkListenerImpl::handOver(open.socketPath(), QStringLiteral("quillmar://connect/1?password=x")));
    char received = -1;
    ASSERT_EQ(::read(heard[0], &received, 1), 1);
    EXPECT_EQ(received, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], heard[0], heard[1]}) ::close(fd);
}

// Takes the variable through four states: a directory of mode 0700 gives a path, while mode 0755,
// an unset variable and a relative directory each give an empty one.
TEST(LinkSocketPath, IsInAPrivateRuntimeDirectoryOrNowhere) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path());
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because the pointer from getenv may become invalid once setenv changes
    // the variable; after this `previous` serves just as a flag.
    const std::string saved = previous ? previous : "";
    ::chmod(path.constData(), 0700);
    ::setenv("XDG_RUNTIME_DIR", path.constData(), 1);
    EXPECT_EQ(LinkListenerImpl::defaultSocketPath(), dir.path() + QStringLiteral("/quillmar-links"));
    ::chmod(path.constData(), 0755);
    // With 0755 other users can list and enter the directory, so it no longer counts as private.
    EXPECT_EQ(LinkListenerImpl::defaultSocketPath(), QString());
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(LinkListenerImpl::defaultSocketPath(), QString());
    ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(LinkListenerImpl::defaultSocketPath(), QString());
    if (previous) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    // Without a path nothing is served and nothing handed over.
    LinkListenerImpl listener({});
    EXPECT_FALSE(listener.serve(QString()));
    EXPECT_FALSE(LinkListenerImpl::handOver(QString(), QStringLiteral("quillmar://connect/1")));
}

}  // namespace
