// File transfer as a user does it, on the real core and the App's own file-transfer window: files
// of this computer dropped on the remote pane reach the peer's sandbox byte for byte, through the
// overwrite questions where a destination exists ("Do this for all conflicts" answers the later
// ones without a dialog; Skip keeps the peer's bytes), and every row of the transfer list says how
// its job ended.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <string>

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
    return QCryptographicHash::hash(QByteArray::fromStdString(contentOf(path)), QCryptographicHash::Sha256);
}

void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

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
    FileTransferFlow()
        : fixture(json{{"peers", {{kPeer, {{"files", {{"root", sandbox.string()}, {"home", "home/me"}}}}}}}}) {}

    // Opens a file-transfer tab of the peer from the main window and waits for the remote pane's
    // home.
    void open() {
        ASSERT_TRUE(app.waitForVisible(0));
        const auto result = app.call(0, 0, "connect", QJsonObject{{"id", kPeer}, {"isFileTransfer", true}});
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_TRUE(eventually([&] { return app.find(kWindow, QStringLiteral("remoteDropArea")) != nullptr; }))
            << app.objectNames(kWindow).join(",").toStdString();
        ASSERT_TRUE(eventually([&] { return app.log.any_contains("init remote home: "); }));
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

}  // namespace
}  // namespace quillmar
