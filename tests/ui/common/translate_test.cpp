/*
 * Runs translate against a fake core that holds a small dictionary and logs each lookup, so both
 * the result and the lookups behind it are pinned.
 */
#include "ui/common/translate.h"

#include <gtest/gtest.h>

#include "tests/ui/support/fake_shell_core.h"

namespace quillmar::common {
namespace {

TEST(Translate, ErrorTextsAreTranslatedPieceByPiece) {
    testing::FakeShellCore core;
    core.translations = {{"Failed to connect", "Verbindung fehlgeschlagen"}, {"timeout", "Zeitüberschreitung"}};
    EXPECT_EQ(translate(core, "de_DE", "Failed to connect: timeout"),
              QStringLiteral("Verbindung fehlgeschlagen: Zeitüberschreitung"));
    EXPECT_EQ(core.translated, QStringList({"translate(Failed to connect, de_DE)", "translate(timeout, de_DE)"}));
}

TEST(Translate, OtherTextsAreTranslatedWhole) {
    testing::FakeShellCore core;
    core.translations = {{"Status: ok", "whole"}};
    EXPECT_EQ(translate(core, "en_US", "Status: ok"), QStringLiteral("whole"));
    // Starting with "Failed" is not enough to split a text: without a colon it is one lookup, and
    // an unknown key comes back unchanged.
    EXPECT_EQ(translate(core, "en_US", "Failed to start"), QStringLiteral("Failed to start"));
    EXPECT_EQ(core.translated, QStringList({"translate(Status: ok, en_US)", "translate(Failed to start, en_US)"}));
}

}  // namespace
}  // namespace quillmar::common
