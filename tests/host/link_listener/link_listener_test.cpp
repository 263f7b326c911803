// The link listener: the opening link and links handed over by a later start.

#include "host/link_listener/link_listener.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "tests/ui/support/bridge_harness.h"

namespace {

using namespace quillmar;
namespace harness = quillmar::testing;
using host::LinkListenerImpl;

TEST(LinkListener, TheOpeningLinkIsTheFirstArgumentThatIsALink) {
    EXPECT_EQ(LinkListenerImpl({QStringLiteral("--connect"), QStringLiteral("123")}).initialLink(), QString());
    EXPECT_EQ(LinkListenerImpl({QStringLiteral("x"), QStringLiteral("quillmar://connect/1"), QStringLiteral("b://c")})
                  .initialLink(),
              QStringLiteral("quillmar://connect/1"));
}

class LinkHandOver : public ::testing::Test {
  protected:
    void SetUp() override {
        harness::ensureQtApp();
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
    ASSERT_TRUE(harness::waitUntil([&] { return first.size() == 1 && second.size() == 1; }));
    EXPECT_EQ(first[0], QStringLiteral("quillmar://connect/123?password=x"));
    // A dropped subscription hears nothing more.
    b.reset();
    EXPECT_TRUE(LinkListenerImpl::handOver(path, QStringLiteral("quillmar://play/9")));
    ASSERT_TRUE(harness::waitUntil([&] { return first.size() == 2; }));
    EXPECT_EQ(second.size(), 1u);
}

TEST_F(LinkHandOver, NoRunningProcessMeansNoHandOver) {
    EXPECT_FALSE(LinkListenerImpl::handOver(path, QStringLiteral("quillmar://connect/1")));
}

TEST_F(LinkHandOver, ASecondServerOnTheSamePathIsRefusedAndAStaleSocketIsReplaced) {
    {
        LinkListenerImpl first({});
        ASSERT_TRUE(first.serve(path));
        LinkListenerImpl second({});
        EXPECT_FALSE(second.serve(path));
    }
    LinkListenerImpl again({});
    EXPECT_TRUE(again.serve(path));
}

TEST_F(LinkHandOver, AnOversizedLinkIsDropped) {
    LinkListenerImpl listener({});
    ASSERT_TRUE(listener.serve(path));
    std::vector<QString> links;
    auto subscription = listener.listen([&](const QString& link) { links.push_back(link); });
    LinkListenerImpl::handOver(path, QString(LinkListenerImpl::kMaxLinkBytes * 2, QLatin1Char('a')));
    LinkListenerImpl::handOver(path, QStringLiteral("quillmar://connect/2"));
    ASSERT_TRUE(harness::waitUntil([&] { return !links.empty(); }));
    harness::drainEvents(100);
    EXPECT_EQ(links, std::vector<QString>{QStringLiteral("quillmar://connect/2")});
}

}  // namespace
