// The text form of what a moved session tab hands to its new window.

#include "ui/models/cached_peer_data.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/support/bridge_harness.h"

namespace {

using quillmar::model::CachedPeerData;

// Pins the exact text, including the order of the keys. A QJsonObject sorts its keys by name, so
// writing the record as one such object would put "cursorDataList" first and fail here.
TEST(CachedPeerData, AFreshRecordHasEveryKeyInOrder) {
    EXPECT_EQ(CachedPeerData().toString().toStdString(),
              R"({"updatePrivacyMode":{},"peerInfo":{},"cursorDataList":[],"lastCursorId":{},"permissions":{},)"
              R"("secure":false,"direct":false})");
}

// The two flags differ, and so do the two permissions, so a reader that mixed them up or fell back
// to one default would be noticed.
TEST(CachedPeerData, ReadsBackWhatItWrote) {
    CachedPeerData data;
    data.peerInfo.insert("version", "1.3.0");
    data.cursorDataList.append(QJsonObject{{"id", "7"}, {"hotx", "1"}});
    data.cursorDataList.append(QJsonObject{{"id", "8"}});
    data.lastCursorId.insert("id", "8");
    data.permissions->insert("keyboard", false);
    data.permissions->insert("clipboard", true);
    data.secure = true;
    const auto read = CachedPeerData::fromString(data.toString());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->peerInfo, data.peerInfo);
    ASSERT_EQ(read->cursorDataList.size(), 2);
    EXPECT_EQ(read->cursorDataList[1], data.cursorDataList[1]);
    EXPECT_EQ(read->lastCursorId, data.lastCursorId);
    // Compares what the two records refer to, hence the dereference on both sides.
    EXPECT_EQ(*read->permissions, *data.permissions);
    EXPECT_TRUE(read->secure);
    EXPECT_FALSE(read->direct);
}

// The label names the case in the test's output; the text is what the parser has to refuse.
struct BadText {
    std::string label;
    std::string text;
};

class CachedPeerDataRefuses : public ::testing::TestWithParam<BadText> {};

// Apart from the first two, each text is a fresh record with a single thing wrong, so the refusal
// can only come from that key. One bad value is enough to refuse the whole text; nothing is read
// in part.
TEST_P(CachedPeerDataRefuses, ATextOfAnotherShape) {
    EXPECT_FALSE(CachedPeerData::fromString(QString::fromStdString(GetParam().text)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CachedPeerDataRefuses, ::testing::Values(
    BadText{"not json", "{"},
    BadText{"a list", "[]"},
    BadText{"missing direct",
            R"({"updatePrivacyMode":{},"peerInfo":{},"cursorDataList":[],"lastCursorId":{},"permissions":{},"secure":false})"},
    BadText{"peer info a text",
            R"({"updatePrivacyMode":{},"peerInfo":"x","cursorDataList":[],"lastCursorId":{},"permissions":{},"secure":false,"direct":false})"},
    BadText{"cursor not an object",
            R"({"updatePrivacyMode":{},"peerInfo":{},"cursorDataList":[1],"lastCursorId":{},"permissions":{},"secure":false,"direct":false})"},
    BadText{"permission a text",
            R"({"updatePrivacyMode":{},"peerInfo":{},"cursorDataList":[],"lastCursorId":{},"permissions":{"keyboard":"true"},"secure":false,"direct":false})"},
    BadText{"secure a text",
            R"({"updatePrivacyMode":{},"peerInfo":{},"cursorDataList":[],"lastCursorId":{},"permissions":{},"secure":"false","direct":false})"}),
    quillmar::testing::ByLabel());
// clang-format on

}  // namespace
