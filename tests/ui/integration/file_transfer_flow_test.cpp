// File transfer as a user does it, on the real core and the App's own file-transfer window, with
// the test's home as this computer and a directory of the test as the peer's sandbox: files
// dropped on the remote pane reach the sandbox byte for byte, through the overwrite questions where
// a destination exists ("Do this for all conflicts" answers the later ones without a dialog; Skip
// keeps the peer's bytes); a directory arrives whole, hidden files and empty directories included;
// deleting, renaming and new folders change the sandbox; a hostile peer's names choose no place on
// this computer; a receive dropped midway comes back paused and resumes where it stopped; a cancel
// leaves nothing behind; a destination that cannot be written fails with its reason. Every row of
// the transfer list says how its job ended.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_harness.h"
#include "tests/ui/support/core_fixture_file.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::AppHarness;
using testing::eventually;

constexpr const char* kPeer = "700200300";
constexpr host_api::WindowId kWindow = 1;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QByteArray sha256(const fs::path& path) {
    return QCryptographicHash::hash(QByteArray::fromStdString(contentOf(path)), QCryptographicHash::Sha256).toHex();
}

void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A file of `size` pseudo-random bytes: a resume from the wrong place cannot end with its sum.
void writeNoise(const fs::path& path, size_t size) {
    std::mt19937_64 noise(size);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += sizeof(uint64_t)) {
        const uint64_t word = noise();
        std::memcpy(bytes.data() + i, &word, std::min(sizeof word, size - i));
    }
    write(path, bytes);
}

uint64_t sizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Every path below `root`, relative to it, directories with a trailing "/", sorted.
std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        tree.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    std::sort(tree.begin(), tree.end());
    return tree;
}

// The bytes a size of the transfer list stands for ("16.06 MB" of "0/1 files, 16.06 MB / 64.00 MB"),
// to the two decimals it shows.
double shownSize(const QString& status) {
    const QString shown = status.section(QStringLiteral(", "), -1).section(QStringLiteral(" / "), 0, 0);
    const double number = shown.section(' ', 0, 0).toDouble();
    const QString unit = shown.section(' ', 1, 1);
    const double scale = unit == "GB" ? 1024.0 * 1024 * 1024 : unit == "MB" ? 1024.0 * 1024 : unit == "KB" ? 1024.0 : 1;
    return number * scale;
}
constexpr double kShownPrecision = 0.01 * 1024 * 1024;

enum class Side { local, remote };

// A peer whose sandbox is a directory of the test (its home "home/me"), and files of this
// computer to send into it.
struct Sides {
    Sides() {
        fs::create_directories(remoteHome);
        fs::create_directories(outbox);
    }
    QTemporaryDir dir;
    fs::path base = dir.path().toStdString();
    fs::path sandbox = base / "sandbox";
    fs::path remoteHome = sandbox / "home" / "me";
    fs::path outbox = base / "outbox";
};

class FileTransferFlow : public Sides, public ::testing::Test {
  protected:
    // `files`: members the peer's "files" fixture takes beside its root and home ("hostile" ...).
    explicit FileTransferFlow(json files = json::object()) : fixture(fixtureOf(sandbox, std::move(files))) {}

    static json fixtureOf(const fs::path& sandbox, json files) {
        files["root"] = sandbox.string();
        files["home"] = "home/me";
        return json{{"peers", {{kPeer, {{"files", files}}}}}};
    }

    // This computer's side: the home the local pane opens.
    fs::path localHome() const { return app.home.path(); }

    // Opens a file-transfer tab of the peer from the main window and waits for the remote pane's
    // home.
    void open() {
        ASSERT_TRUE(app.waitForVisible(0));
        const auto result = app.call(0, 0, "connect", QJsonObject{{"id", kPeer}, {"isFileTransfer", true}});
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_TRUE(eventually([&] { return app.find(kWindow, QStringLiteral("remoteDropArea")) != nullptr; }))
            << app.objectNames(kWindow).join(",").toStdString();
        ASSERT_TRUE(eventually([&] { return app.log.any_contains("init remote home: "); }));
        // Wide enough that the lists show every name of these tests whole.
        app.window(kWindow)->resize(1600, 900);
    }
    // Drops `paths` of this computer on the remote pane as the operating system does.
    void drop(const std::vector<fs::path>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const fs::path& p : paths) urls.append(QUrl::fromLocalFile(QString::fromStdString(p.string())));
        data.setUrls(urls);
        QWidget* area = app.find(kWindow, QStringLiteral("remoteDropArea"));
        ASSERT_NE(area, nullptr);
        const QPoint centre = area->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &enter);
        QDropEvent dropped(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &dropped);
    }
    // The window's visible buttons of a dialog ("OK", "Skip" ...).
    QList<QPushButton*> dialogButtons(const QString& text) const {
        QList<QPushButton*> shown;
        if (QWidget* root = app.window(kWindow))
            for (QPushButton* button : root->findChildren<QPushButton*>(QStringLiteral("dialogButton:") + text))
                if (button->isVisible()) shown.append(button);
        return shown;
    }
    QCheckBox* forAllBox() const {
        if (QWidget* root = app.window(kWindow))
            for (QCheckBox* box : root->findChildren<QCheckBox*>())
                if (box->isVisible() && box->text().contains(QStringLiteral("all conflicts"))) return box;
        return nullptr;
    }
    // The status lines of the transfer list, in the window's order.
    QStringList statusLines() const {
        QStringList lines;
        if (QWidget* root = app.window(kWindow))
            for (QLabel* label : root->findChildren<QLabel*>(QStringLiteral("jobStatus")))
                if (label->isVisible()) lines.append(label->text());
        return lines;
    }
    QWidget* pane(Side side) const {
        return app.find(kWindow,
                        side == Side::local ? QStringLiteral("localFilePane") : QStringLiteral("remoteFilePane"));
    }
    // The shown row of a pane's list whose name is `name`; null while there is none.
    QWidget* row(Side side, const QString& name) const {
        if (QWidget* list = pane(side))
            for (QWidget* shown : list->findChildren<QWidget*>(QStringLiteral("fileRow"))) {
                const auto* label = shown->findChild<QLabel*>(QStringLiteral("entryName"));
                if (shown->isVisible() && label && label->text() == name) return shown;
            }
        return nullptr;
    }
    // The names a pane's list shows (for a failing test's message).
    std::string rowNames(Side side) const {
        QStringList names;
        if (QWidget* list = pane(side))
            for (QWidget* shown : list->findChildren<QWidget*>(QStringLiteral("fileRow")))
                if (const auto* label = shown->findChild<QLabel*>(QStringLiteral("entryName"));
                    shown->isVisible() && label)
                    names.append(label->text());
        return names.join(", ").toStdString();
    }
    void clickRow(Side side, const QString& name, Qt::KeyboardModifiers modifiers = {},
                  Qt::MouseButton button = Qt::LeftButton) {
        QWidget* shown = nullptr;
        ASSERT_TRUE(eventually([&] { return (shown = row(side, name)) != nullptr; }))
            << name.toStdString() << " among " << rowNames(side);
        QTest::mouseClick(shown, button, modifiers, shown->rect().center());
    }
    // Opens the directory of a row with a double click.
    void openDirectory(Side side, const QString& name) {
        ASSERT_NO_FATAL_FAILURE(clickRow(side, name));
        ASSERT_NO_FATAL_FAILURE(clickRow(side, name));
        ASSERT_TRUE(eventually([&] { return row(side, name) == nullptr; })) << rowNames(side);
    }
    // Clicks a tool button of a pane once it is enabled.
    void clickTool(Side side, const QString& name) {
        QWidget* tools = pane(side);
        ASSERT_NE(tools, nullptr);
        auto* button = tools->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(eventually([&] { return button->isEnabled(); })) << name.toStdString();
        button->click();
    }
    // Chooses the entry of the open popup menu that shows `text`.
    void chooseMenuEntry(const QString& text) {
        QPointer<QAbstractButton> entry;
        ASSERT_TRUE(eventually([&] {
            if (QWidget* root = app.window(kWindow))
                for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
                    for (const QLabel* label : button->findChildren<QLabel*>())
                        if (button->isVisible() && label->text() == text) entry = button;
            return entry != nullptr;
        })) << text.toStdString();
        entry->click();
    }
    // Types `name` into the open name question and presses OK.
    void answerName(const QString& name) {
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(eventually([&] {
            if (QWidget* root = app.window(kWindow))
                for (QWidget* field : root->findChildren<QWidget*>(QStringLiteral("nameField")))
                    if (field->isVisible()) edit = field->findChild<QLineEdit*>(QStringLiteral("fieldEdit"));
            return edit != nullptr;
        }));
        edit->setText(name);
        ASSERT_EQ(dialogButtons("OK").size(), 1);
        dialogButtons("OK").front()->click();
    }
    // Presses OK on every question until none comes; the titles of the questions answered.
    QStringList answerEveryQuestionWithOk() {
        QStringList titles;
        for (int asked = 0; asked < 10; ++asked) {
            if (!eventually([&] { return !dialogButtons("OK").isEmpty(); }, 3s)) break;
            if (QWidget* root = app.window(kWindow))
                for (const QLabel* title : root->findChildren<QLabel*>(QStringLiteral("fileQuestionTitle")))
                    if (title->isVisible()) titles.append(title->text());
            QPointer<QPushButton> ok = dialogButtons("OK").front();
            ok->click();
            eventually([&] { return ok.isNull() || !ok->isVisible(); });
        }
        return titles;
    }
    // The transfer list's cards, in the window's order.
    QList<QWidget*> jobCards() const {
        QList<QWidget*> cards;
        if (QWidget* root = app.window(kWindow))
            for (QWidget* card : root->findChildren<QWidget*>(QStringLiteral("jobCard")))
                if (card->isVisible()) cards.append(card);
        return cards;
    }
    // The failure reasons the transfer list shows.
    QStringList reasonLines() const {
        QStringList lines;
        if (QWidget* root = app.window(kWindow))
            for (QLabel* label : root->findChildren<QLabel*>(QStringLiteral("jobReason")))
                if (label->isVisible()) lines.append(label->text());
        return lines;
    }
    // The peer's side of the file jobs ({"paused", "jobs": [{"id", "file", "bytes", "paused"}]}).
    json peerFiles() const { return app.peerControl({{"cmd", "state"}, {"peer", kPeer}})["state"]["files"]; }
    void pauseTransfers(bool paused) {
        const json answer = app.peerControl({{"cmd", "pause_transfers"}, {"peer", kPeer}, {"paused", paused}});
        ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
    }
    // The arguments of the calls the peer received as `op`, in order.
    std::vector<json> peerCalls(const std::string& op) const {
        std::vector<json> found;
        const json answer = app.peerControl({{"cmd", "calls"}, {"peer", kPeer}});
        for (const json& call : answer["calls"])
            if (call.value("op", "") == op) found.push_back(call["args"]);
        return found;
    }
    int questionsAsked() const {
        int asked = 0;
        for (const std::string& line : app.log.lines("ui::models::files"))
            if (line.find("FileDialogEventLoop: consuming") != std::string::npos) ++asked;
        return asked;
    }

    testing::CoreFixtureFile fixture;
    AppHarness app;
};

TEST_F(FileTransferFlow, ThreeFilesSentOverTwoOfTheirNamesAskOnceForAllAndArriveWhole) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        write(outbox / name, std::string("new bytes of ") + name + std::string(70000, 'n'));
    write(remoteHome / "a.txt", "old a");
    write(remoteHome / "b.txt", "old b");
    ASSERT_NO_FATAL_FAILURE(open());
    drop({outbox / "a.txt", outbox / "b.txt", outbox / "c.txt"});

    ASSERT_TRUE(eventually([&] { return !dialogButtons("OK").isEmpty(); })) << statusLines().join(" | ").toStdString();
    QCheckBox* forAll = forAllBox();
    ASSERT_NE(forAll, nullptr);
    forAll->click();
    dialogButtons("OK").front()->click();

    ASSERT_TRUE(eventually([&] { return statusLines().size() == 3 && statusLines().filter("Finished").size() == 3; }))
        << statusLines().join(" | ").toStdString();
    EXPECT_TRUE(dialogButtons("OK").isEmpty()) << "the second question was answered without a dialog";
    EXPECT_EQ(questionsAsked(), 2) << "both questions were posted";
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(sha256(remoteHome / name), sha256(outbox / name)) << name;
}

TEST_F(FileTransferFlow, SkipKeepsThePeersBytesAndTheRowSaysSkipped) {
    write(outbox / "a.txt", "new a");
    write(remoteHome / "a.txt", "old a");
    ASSERT_NO_FATAL_FAILURE(open());
    drop({outbox / "a.txt"});
    ASSERT_TRUE(eventually([&] { return !dialogButtons("Skip").isEmpty(); }));
    dialogButtons("Skip").front()->click();
    ASSERT_TRUE(eventually([&] { return statusLines().filter("Skipped").size() == 1; }))
        << statusLines().join(" | ").toStdString();
    EXPECT_EQ(contentOf(remoteHome / "a.txt"), "old a");
    for (const auto& entry : fs::directory_iterator(remoteHome))
        EXPECT_EQ(entry.path().filename(), "a.txt") << "no temporary is left";
}

TEST_F(FileTransferFlow, ADirectorySentFromAPaneShowingHiddenFilesArrivesWholeInOneHidingThem) {
    const fs::path album = localHome() / "album";
    for (const char* file : {".hidden", "photo.jpg", "sub/.dot", "sub/in.txt", ".config/settings"})
        write(album / file, std::string("bytes of ") + file + std::string(20000, 'b'));
    for (const char* empty : {"empty", "sub/deeper/empty", ".cache"}) fs::create_directories(album / empty);
    write(localHome() / ".seen", "x");
    write(remoteHome / ".peer-hidden", "x");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(clickTool(Side::local, "moreButton"));
    ASSERT_NO_FATAL_FAILURE(chooseMenuEntry("Show Hidden Files"));
    ASSERT_TRUE(eventually([&] { return row(Side::local, ".seen") != nullptr; })) << rowNames(Side::local);
    ASSERT_NO_FATAL_FAILURE(clickRow(Side::local, "album"));
    ASSERT_NO_FATAL_FAILURE(clickTool(Side::local, "sendButton"));

    ASSERT_TRUE(eventually([&] { return statusLines().filter("Finished").size() == 1; }))
        << statusLines().join(" | ").toStdString();
    ASSERT_TRUE(eventually([&] { return fs::exists(remoteHome / "album" / "sub" / "deeper" / "empty"); }));
    EXPECT_EQ(treeOf(remoteHome / "album"), treeOf(album));
    for (const auto& entry : fs::recursive_directory_iterator(album)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(sha256(remoteHome / "album" / fs::relative(entry.path(), album)), sha256(entry.path()))
            << entry.path();
    }
    const auto sent = app.trace.callsOf("session_send_files");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["args"]["includeHidden"], true) << sent[0].dump();
    const auto emptyDirReads = app.trace.callsOf("session_read_local_empty_dirs_recursive_sync");
    ASSERT_FALSE(emptyDirReads.empty());
    for (const json& read : emptyDirReads) EXPECT_EQ(read["args"]["includeHidden"], true) << read.dump();
    ASSERT_TRUE(eventually([&] { return row(Side::remote, "album") != nullptr; }));
    EXPECT_EQ(row(Side::remote, ".peer-hidden"), nullptr) << "the peer's pane still hides hidden files";
}

TEST_F(FileTransferFlow, ARemoteDirectoryOfThreeFilesDeletedThroughTheQuestionsLeavesTheSandbox) {
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) write(remoteHome / "trash" / name, name);
    write(remoteHome / "keep.txt", "kept");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(clickRow(Side::remote, "trash"));
    ASSERT_NO_FATAL_FAILURE(clickTool(Side::remote, "deleteButton"));

    const QStringList asked = answerEveryQuestionWithOk();
    EXPECT_EQ(asked, (QStringList{"Not an empty directory (1/3)", "Not an empty directory (2/3)",
                                  "Not an empty directory (3/3)"}));
    ASSERT_TRUE(eventually([&] { return !fs::exists(remoteHome / "trash"); }));
    EXPECT_EQ(treeOf(remoteHome), (std::vector<std::string>{"keep.txt"}));
    ASSERT_TRUE(eventually([&] { return row(Side::remote, "trash") == nullptr; }));
    EXPECT_EQ(statusLines().size(), 1);
    EXPECT_TRUE(statusLines().value(0).startsWith("Finished")) << statusLines().join(" | ").toStdString();
}

// Rename (from a row's context menu) and Create Folder, each answered through the name question.
struct NameChange {
    const char* test;
    const char* before;  // the entry of the peer's home the action starts from; none for a new folder
    const char* typed;
    std::vector<std::string> after;  // the peer's home afterwards
    const char* moved;               // a file of `after` that keeps the bytes it had
    const char* bytes;
};

class NameChangeFlow : public FileTransferFlow, public ::testing::WithParamInterface<NameChange> {};

TEST_P(NameChangeFlow, ChangesTheSandboxAsTyped) {
    const NameChange& change = GetParam();
    write(remoteHome / "draft.txt", "words");
    write(remoteHome / "folder" / "inside.txt", "inside");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(eventually([&] { return row(Side::remote, "draft.txt") != nullptr; }));
    if (change.before) {
        ASSERT_NO_FATAL_FAILURE(clickRow(Side::remote, change.before, {}, Qt::RightButton));
        ASSERT_NO_FATAL_FAILURE(chooseMenuEntry("Rename"));
    } else {
        ASSERT_NO_FATAL_FAILURE(clickTool(Side::remote, "createFolderButton"));
    }
    ASSERT_NO_FATAL_FAILURE(answerName(change.typed));
    ASSERT_TRUE(eventually([&] { return row(Side::remote, change.typed) != nullptr; })) << rowNames(Side::remote);
    EXPECT_EQ(treeOf(remoteHome), change.after);
    EXPECT_EQ(contentOf(remoteHome / change.moved), change.bytes);
}

INSTANTIATE_TEST_SUITE_P(FileTransferFlow, NameChangeFlow,
                         ::testing::Values(NameChange{"RenameAFile",
                                                      "draft.txt",
                                                      "final.txt",
                                                      {"final.txt", "folder/", "folder/inside.txt"},
                                                      "final.txt",
                                                      "words"},
                                           NameChange{"RenameAFolder",
                                                      "folder",
                                                      "papers",
                                                      {"draft.txt", "papers/", "papers/inside.txt"},
                                                      "papers/inside.txt",
                                                      "inside"},
                                           NameChange{"CreateFolder",
                                                      nullptr,
                                                      "fresh",
                                                      {"draft.txt", "folder/", "folder/inside.txt", "fresh/"},
                                                      "draft.txt",
                                                      "words"}),
                         [](const ::testing::TestParamInfo<NameChange>& info) { return std::string(info.param.test); });

// A peer that lists names of its own making in every directory and adds an inner path that climbs
// out of every directory it sends.
class HostilePeerFlow : public FileTransferFlow {
  protected:
    HostilePeerFlow()
        : FileTransferFlow(
              {{"hostile",
                {{"names", {"../outside", "/etc/x"}}, {"inner_paths", {"../../x"}}, {"bytes", "hostile bytes"}}}}) {}
};

TEST_F(HostilePeerFlow, ItsNamesGetErrorRowsAndNothingIsWrittenOutsideTheChosenDestination) {
    write(remoteHome / "box" / "real.txt", "real");
    // The destination lies two levels down, so that the places the peer's names climb to are the
    // test's own: "../outside" of it and "../../x" of its "box" both land in "in".
    const fs::path destination = localHome() / "in" / "to";
    fs::create_directories(destination);
    ASSERT_FALSE(fs::exists("/etc/x"));
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(openDirectory(Side::local, "in"));
    ASSERT_NO_FATAL_FAILURE(openDirectory(Side::local, "to"));
    ASSERT_TRUE(eventually([&] { return app.trace.text().find(destination.string()) != std::string::npos; }));
    ASSERT_NO_FATAL_FAILURE(clickRow(Side::remote, "../outside"));
    ASSERT_NO_FATAL_FAILURE(clickRow(Side::remote, "/etc/x", Qt::ControlModifier));
    ASSERT_NO_FATAL_FAILURE(clickRow(Side::remote, "box", Qt::ControlModifier));
    ASSERT_NO_FATAL_FAILURE(clickTool(Side::remote, "receiveButton"));

    ASSERT_TRUE(eventually([&] { return statusLines().size() == 3 && statusLines().filter("Error").size() == 3; }))
        << statusLines().join(" | ").toStdString();
    const auto sent = app.trace.callsOf("session_send_files");
    ASSERT_EQ(sent.size(), 1u) << "only the directory is asked for";
    EXPECT_EQ(sent[0]["args"]["path"], (remoteHome / "box").string()) << sent[0].dump();
    EXPECT_EQ(sent[0]["args"]["to"], (destination / "box").string()) << sent[0].dump();
    const QStringList reasons = reasonLines();
    ASSERT_EQ(reasons.size(), 3) << reasons.join(" | ").toStdString();
    EXPECT_EQ(reasons.filter("invalid name").size(), 2) << reasons.join(" | ").toStdString();
    EXPECT_EQ(reasons.filter("../../x").size(), 1)
        << "the directory's failure names its inner path: " << reasons.join(" | ").toStdString();
    EXPECT_FALSE(fs::exists("/etc/x"));
    EXPECT_EQ(treeOf(localHome() / "in"), std::vector<std::string>{"to/"})
        << "the failed directory left nothing either";
}

// A receive of a file large enough to be caught midway, held there by the peer.
class HeldReceiveFlow : public FileTransferFlow {
  protected:
    // A pause after each chunk spreads the job over progress reports (at most one each 100 ms).
    HeldReceiveFlow() : FileTransferFlow({{"chunk_delay_ms", 2}}) {}

    static constexpr uint64_t kSize = 64u << 20;

    // Starts receiving "big.bin" into the local home and holds it once `atLeast` bytes are in its
    // temporary; answers what the temporary then holds, all that the peer moved.
    uint64_t receiveAndHold(uint64_t atLeast) {
        writeNoise(remoteHome / "big.bin", kSize);
        [&] {
            ASSERT_NO_FATAL_FAILURE(open());
            ASSERT_NO_FATAL_FAILURE(clickRow(Side::remote, "big.bin"));
            ASSERT_NO_FATAL_FAILURE(clickTool(Side::remote, "receiveButton"));
        }();
        if (::testing::Test::HasFatalFailure()) return 0;
        EXPECT_TRUE(eventually([&] { return sizeOf(temporary) >= atLeast; }, 60s)) << sizeOf(temporary);
        pauseTransfers(true);
        // Held after its current chunk: once the temporary has what the peer moved, it stays.
        uint64_t had = 0;
        EXPECT_TRUE(eventually([&] {
            const json jobs = peerFiles()["jobs"];
            if (jobs.size() != 1) return false;
            had = jobs[0].value("bytes", uint64_t{0});
            return had > 0 && sizeOf(temporary) == had;
        })) << peerFiles().dump();
        EXPECT_LT(had, kSize);
        return had;
    }
    int receiveJobId() const {
        const auto sent = app.trace.callsOf("session_send_files");
        return sent.empty() ? -1 : sent.back()["args"].value("actId", -1);
    }
    // The listings read since the test began: a "job_done" of a job the table no longer has still
    // makes both panes read theirs again.
    size_t listingReads() const {
        return app.trace.callsOf("session_read_local_dir_sync").size() +
               app.trace.callsOf("session_read_remote_dir").size();
    }

    const fs::path temporary = localHome() / ".big.bin.part";
};

TEST_F(HeldReceiveFlow, ACancelMidwayLeavesNoTemporaryAndNothingMoreOfItsJob) {
    ASSERT_GT(receiveAndHold(1u << 20), 0u);
    const int id = receiveJobId();
    ASSERT_GT(id, 0);
    ASSERT_EQ(jobCards().size(), 1);
    const size_t readsBefore = listingReads();
    jobCards().front()->findChild<QToolButton*>(QStringLiteral("deleteButton"))->click();

    ASSERT_TRUE(eventually([&] {
        const auto cancels = app.trace.callsOf("session_cancel_job");
        return cancels.size() == 1 && cancels[0]["args"].value("actId", -1) == id;
    }));
    ASSERT_TRUE(eventually([&] { return !fs::exists(temporary); })) << "the temporary goes with the job";
    // Let go of the peer: a job that still ran would now go on and be heard of.
    ASSERT_NO_FATAL_FAILURE(pauseTransfers(false));
    ASSERT_TRUE(eventually([&] { return peerFiles()["jobs"].empty(); })) << peerFiles().dump();
    app.settle(500ms);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(localHome() / "big.bin"));
    EXPECT_TRUE(jobCards().isEmpty());
    EXPECT_FALSE(app.log.any_contains("jobError")) << "no failure was reported for it";
    EXPECT_EQ(listingReads(), readsBefore) << "no job_done came for it";
}

TEST_F(FileTransferFlow, ADestinationThatCannotBeWrittenFailsWithItsReasonAndChangesNothingElse) {
    write(remoteHome / "docs" / "a.txt", "a");
    write(remoteHome / "docs" / "b.txt", "b");
    // A file where the received directory should go: no permission bits, which root ignores.
    write(localHome() / "docs", "a file of this computer");
    const std::vector<std::string> sandboxBefore = treeOf(sandbox);
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(clickRow(Side::remote, "docs"));
    ASSERT_NO_FATAL_FAILURE(clickTool(Side::remote, "receiveButton"));

    ASSERT_TRUE(eventually([&] { return statusLines().filter("Error").size() == 1; }))
        << statusLines().join(" | ").toStdString();
    const QStringList reasons = reasonLines();
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(app.log.any_contains("jobError") && app.log.any_contains(reasons[0].toStdString()))
        << "the row shows the core's reason: " << reasons[0].toStdString();
    EXPECT_TRUE(reasons[0].contains(QString::fromStdString((localHome() / "docs").string())))
        << reasons[0].toStdString();
    EXPECT_EQ(contentOf(localHome() / "docs"), "a file of this computer");
    for (const auto& entry : fs::recursive_directory_iterator(localHome()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
    EXPECT_EQ(treeOf(sandbox), sandboxBefore);
}

TEST_F(HeldReceiveFlow, AReceiveDroppedMidwayComesBackPausedAndResumesWhereItStopped) {
    const uint64_t had = receiveAndHold(kSize / 4);
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray sum = sha256(remoteHome / "big.bin");
    app.peerControl({{"cmd", "drop"}, {"peer", kPeer}});

    // The session connects again ("Reconnect"), and the job it had left comes back paused.
    ASSERT_TRUE(eventually([&] { return !app.trace.callsOf("session_add_job").empty(); }, 20s))
        << statusLines().join(" | ").toStdString();
    const json added = app.trace.callsOf("session_add_job").front()["args"];
    EXPECT_EQ(added["path"], (remoteHome / "big.bin").string()) << added.dump();
    EXPECT_EQ(added["to"], (localHome() / "big.bin").string()) << added.dump();
    const int resumed = added.value("actId", -1);
    QWidget* card = nullptr;
    ASSERT_TRUE(eventually([&] {
        for (QWidget* shown : jobCards())
            if (shown->property("jobId").toInt() == resumed) card = shown;
        return card && card->findChild<QToolButton*>(QStringLiteral("resumeButton"))->isVisible();
    })) << statusLines().join(" | ").toStdString();
    EXPECT_EQ(sizeOf(temporary), had) << "the dropped job's bytes wait in its temporary";
    ASSERT_NO_FATAL_FAILURE(pauseTransfers(false));
    card->findChild<QToolButton*>(QStringLiteral("resumeButton"))->click();

    // The first progress the row shows, and the rest of the job.
    std::optional<double> firstShown;
    auto* status = card->findChild<QLabel*>(QStringLiteral("jobStatus"));
    ASSERT_TRUE(eventually(
        [&] {
            if (!firstShown && status->text().contains(" / ")) firstShown = shownSize(status->text());
            return status->text().startsWith("Finished");
        },
        60s))
        << status->text().toStdString();
    ASSERT_TRUE(firstShown.has_value()) << "no progress was shown";
    EXPECT_GE(*firstShown, static_cast<double>(had) - kShownPrecision) << "it went on from " << had << " bytes";
    const auto reads = peerCalls("session_read_chunks");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].value("offset", uint64_t{0}), had) << reads[1].dump();
    EXPECT_EQ(sha256(localHome() / "big.bin"), sum);
    EXPECT_FALSE(fs::exists(temporary));
}

}  // namespace
}  // namespace quillmar
