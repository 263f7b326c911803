/*
 * Checks the toolbar's display sections: toggles, codecs, cursor, privacy mode, virtual displays,
 * view style and image quality. A test describes a peer, sets scripted core answers or model
 * fields, builds a section and compares labels, values or recorded core calls. Some builders
 * return a section whose entries arrive later and are read through complete(); the privacy and
 * virtual display builders return plain lists that can be read at once. Answers and fields are set
 * before the section is built, because its entries show the state found then.
 */
#include <gtest/gtest.h>

#include "tests/ui/widgets/toolbar_test_support.h"
#include "ui/common/shared_state.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/models/quality_monitor_model.h"

namespace quillmar::testing {
namespace {

using model::ConnType;

class DisplayMenu : public ToolbarTest {
  public:
    // Lets the queued work run, then returns the entries by value, so they outlive the section. An
    // unfinished section is reported with EXPECT, as a fatal ASSERT cannot be used in a function
    // that returns a value; the entries present at that point still come back.
    template <class Record>
    std::vector<Record> complete(const toolbar::Section<Record>& section) {
        settle();
        EXPECT_TRUE(section->complete());
        return section->entries();
    }
    QStringList displayToggles() { return labels(complete(toolbar::toolbarDisplayToggle(peerId, *ffi))); }
    QStringList codecs() { return labels(complete(toolbar::toolbarCodec(*ffi))); }
};

TEST_F(DisplayMenu, ACameraSessionGetsOnlyTheTogglesNotBoundToADesktop) {
    describe({.connType = ConnType::viewCamera, .displays = 2});
    ffi->ffiModel->pi->isSupportMultiUiSession = true;
    script.userDefaults["show_monitors_toolbar"] = "Y";
    window.screens = {QRectF(0, 0, 100, 100), QRectF(100, 0, 100, 100)};
    ffi->qualityMonitorModel->data.codecFormat = QStringLiteral("VP9");
    // The setup opens the way for the optional toggles, with two displays, two screens and a VP9
    // stream. Mute, Disable clipboard and Lock after session end, which the desktop session in the
    // next test has, must still be missing.
    EXPECT_EQ(displayToggles(), QStringList({"Show quality monitor", "Show displays as individual windows",
                                             "Use all my displays for the remote session", "True color (4:4:4)"}));
    EXPECT_TRUE(complete(toolbar::toolbarCursor(peerId, *ffi)).empty());
}

TEST_F(DisplayMenu, TheTogglesThatWaitForTheScreensFollowTheOthersAndCompleteTheSection) {
    describe({});
    ffi->ffiModel->pi->isSupportMultiUiSession = true;
    window.screens = {QRectF(0, 0, 100, 100), QRectF(100, 0, 100, 100)};
    int completed = 0;
    const auto section = toolbar::toolbarDisplayToggle(peerId, *ffi);
    // Registered before settle(), so the count shows that the callback comes once for the whole
    // section and not once per toggle.
    section->whenComplete([&] { ++completed; });
    settle();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(labels(section->entries()),
              QStringList({"Show quality monitor", "Mute", "Disable clipboard", "Lock after session end",
                           "Use all my displays for the remote session"}));
    window.screens = {QRectF(0, 0, 100, 100)};
    EXPECT_FALSE(displayToggles().contains("Use all my displays for the remote session"));
}

TEST_F(DisplayMenu, MuteIsHiddenOnlyByAnExplicitlyDeniedAudioPermission) {
    describe({});
    EXPECT_TRUE(displayToggles().contains("Mute"));
    describe({.permissions = {{"audio", false}}});
    EXPECT_FALSE(displayToggles().contains("Mute"));
}

TEST_F(DisplayMenu, ViewOnlyDisablesTheInputTogglesAndShowsTheClipboardDisabled) {
    describe({.viewOnly = true, .additions = {{"has_file_clipboard", true}}});
    script.hasFileClipboard = true;
    script.toggles["disable-clipboard"] = false;
    const auto toggles = complete(toolbar::toolbarDisplayToggle(peerId, *ffi));
    EXPECT_EQ(labels(toggles), QStringList({"Show quality monitor", "Mute", "(x) Enable file copy and paste",
                                            "(x) Disable clipboard", "(x) Lock after session end"}));
    // The scripted option is false, yet view-only shows the entry as checked and locked.
    EXPECT_EQ(entryOf(toggles, "Disable clipboard").value, true);
    EXPECT_EQ(labels(complete(toolbar::toolbarCursor(peerId, *ffi))),
              QStringList({"(x) Show remote cursor", "Zoom cursor"}));
    EXPECT_EQ(labels(toolbar::toolbarPrivacyMode(QString(), *ffi)), QStringList{"(x) Privacy mode"});
    // With a list of two implementations the entries are no longer marked (x), though the session
    // is still view-only: the lock above belongs to the single default entry.
    ffi->ffiModel->pi->platformAdditions["supported_privacy_mode_impl"] =
        QJsonArray{QJsonArray{"mag", "Magnifier"}, QJsonArray{"virt", "Virtual display"}};
    EXPECT_EQ(labels(toolbar::toolbarPrivacyMode(QString(), *ffi)), QStringList({"Magnifier", "Virtual display"}));
}

// answer is the raw text the core gives for its codecs, and logged says whether the menu is
// expected to report it as unreadable. An empty menu alone does not mean that: {} and an object of
// false values give no entries and no log line.
struct CodecCase {
    const char* name{};
    std::string answer{};
    QStringList labels{};
    bool logged = false;
};

class Codecs : public DisplayMenu, public ::testing::WithParamInterface<CodecCase> {};

// The codecs are built first, since reading the answer is what may write the log line checked
// afterwards. Auto and VP9 have no key in the answers but join as soon as another codec is true,
// so {"av1":true} gives Auto, VP9, AV1. A value of the wrong type, as in {"av1":"yes"}, leaves the
// list empty and is logged.
TEST_P(Codecs, OfferTheDecodableCodecsInTheirOrder) {
    describe({});
    script.alternativeCodecs = GetParam().answer;
    EXPECT_EQ(codecs(), GetParam().labels);
    EXPECT_EQ(loggedPart("Show Codec Preference err="), GetParam().logged);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Toolbar, Codecs, ::testing::Values(
    CodecCase{.name = "AllFalse", .answer = R"({"vp8":false,"av1":false,"h264":false,"h265":false})", .labels = {}},
    CodecCase{.name = "NoKeys", .answer = "{}", .labels = {}},
    CodecCase{.name = "Av1", .answer = R"({"av1":true})", .labels = {"Auto", "VP9", "AV1"}},
    CodecCase{.name = "Vp8AndH265", .answer = R"({"vp8":true,"av1":false,"h265":true})",
              .labels = {"Auto", "VP8", "VP9", "H265"}},
    CodecCase{.name = "All", .answer = R"({"vp8":true,"av1":true,"h264":true,"h265":true})",
              .labels = {"Auto", "VP8", "VP9", "AV1", "H264", "H265"}},
    CodecCase{.name = "NotJson", .answer = "vp8", .labels = {}, .logged = true},
    CodecCase{.name = "NotABool", .answer = R"({"av1":"yes"})", .labels = {}, .logged = true},
    CodecCase{.name = "NotAnObject", .answer = "[true]", .labels = {}, .logged = true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DisplayMenu, AutoNamesTheCodecInUseOnlyWhileChosen) {
    describe({});
    script.alternativeCodecs = R"({"h264":true})";
    ffi->qualityMonitorModel->data.codecFormat = QStringLiteral("H264");
    script.options["codec-preference"] = "auto";
    EXPECT_EQ(codecs().first(), "Auto (H264)");
    // The stream is still H264, but with vp9 chosen Auto no longer carries its name.
    script.options["codec-preference"] = "vp9";
    EXPECT_EQ(codecs().first(), "Auto");
}

TEST_F(DisplayMenu, ChoosingACodecStoresItThenAsksForIt) {
    describe({});
    script.alternativeCodecs = R"({"av1":true})";
    const auto entries = complete(toolbar::toolbarCodec(*ffi));
    entryOf(entries, "AV1").onChanged(QStringLiteral("av1"));
    settle();
    EXPECT_EQ(callsOf("session_peer_option"), QStringList{"codec-preference|av1"});
    EXPECT_EQ(script.count("session_change_prefer_codec"), 1);
}

struct TrueColorCase {
    const char* name{};
    QString version{};
    std::optional<QString> format{};
    bool shown{};
};

class TrueColor : public DisplayMenu, public ::testing::WithParamInterface<TrueColorCase> {};

// The version limit includes 1.2.4 itself: with the same VP9 stream 1.2.4 shows the toggle and
// 1.2.3 does not. Both conditions are needed, as H264 on 1.2.4 stays hidden.
TEST_P(TrueColor, NeedsAPeerOf124AndAnAv1OrVp9Stream) {
    describe({.version = GetParam().version});
    ffi->qualityMonitorModel->data.codecFormat = GetParam().format;
    EXPECT_EQ(displayToggles().contains("True color (4:4:4)"), GetParam().shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Toolbar, TrueColor, ::testing::Values(
    TrueColorCase{"Vp9", "1.2.4", "VP9", true},
    TrueColorCase{"Av1", "1.3.0", "AV1", true},
    TrueColorCase{"OldPeer", "1.2.3", "VP9", false},
    TrueColorCase{"H264", "1.2.4", "H264", false},
    TrueColorCase{"NoReport", "1.2.4", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct PrivacyCase {
    const char* name{};
    // No value and an empty array are different cases: without the key the menu falls back to one
    // Privacy mode entry, while an empty list gives no entry at all.
    std::optional<QJsonArray> impls{};
    // Key of the active implementation, empty when none is: with virt and two implementations the
    // values are false, true.
    QString state{};
    QStringList labels{};
    std::vector<std::optional<bool>> values{};
};

class PrivacyEntries : public DisplayMenu, public ::testing::WithParamInterface<PrivacyCase> {};

TEST_P(PrivacyEntries, FollowThePeersImplementations) {
    const PrivacyCase& c = GetParam();
    QJsonObject additions{};
    if (c.impls) additions["supported_privacy_mode_impl"] = *c.impls;
    describe({.additions = additions});
    const auto entries = toolbar::toolbarPrivacyMode(c.state, *ffi);
    EXPECT_EQ(labels(entries), c.labels);
    std::vector<std::optional<bool>> values{};
    for (const auto& entry : entries) values.push_back(entry.value);
    EXPECT_EQ(values, c.values);
}

const QJsonArray kTwo{QJsonArray{"mag", "Magnifier"}, QJsonArray{"virt", "Virtual display"}};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Toolbar, PrivacyEntries, ::testing::Values(
    PrivacyCase{"Absent", std::nullopt, "", {"Privacy mode"}, {false}},
    PrivacyCase{"Empty", QJsonArray{}, "", {}, {}},
    PrivacyCase{"OneOn", QJsonArray{QJsonArray{"mag", "Magnifier"}}, "mag", {"Privacy mode"}, {true}},
    PrivacyCase{"TwoSecondActive", kTwo, "virt", {"Magnifier", "Virtual display"}, {false, true}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DisplayMenu, TheDefaultPrivacyEntryTogglesTheOptionOrTheOneImplementation) {
    describe({});
    // The list returned here is a temporary that lives until the end of the statement, so the
    // callback runs in time, but whatever settle() runs later happens after the entry is gone.
    toolbar::toolbarPrivacyMode(QString(), *ffi).front().onChanged(true);
    settle();
    EXPECT_EQ(callsOf("session_toggle_option"), QStringList{"privacy-mode"});

    // With one implementation listed the label stays Privacy mode, but the press now names that
    // implementation: mag|true to switch on, mag|false to switch off.
    ffi->ffiModel->pi->platformAdditions["supported_privacy_mode_impl"] = QJsonArray{QJsonArray{"mag", "Magnifier"}};
    toolbar::toolbarPrivacyMode(QString(), *ffi).front().onChanged(true);
    toolbar::toolbarPrivacyMode(QStringLiteral("mag"), *ffi).front().onChanged(false);
    settle();
    EXPECT_EQ(callsOf("session_toggle_privacy_mode"), QStringList({"mag|true", "mag|false"}));
}

TEST_F(DisplayMenu, PrivacyModeWhileTheSecondDisplayIsShownAloneIsRefused) {
    const int64_t before = toolbar::togglePrivacyModeTime(*instance);
    EXPECT_EQ(before, timers.nowMs() - 3600 * 1000);
    describe({.currentDisplay = 1, .displays = 2});
    // Moves the clock so that a time wrongly refreshed by the refused press would differ from the
    // one read before.
    timers.advance(5000);
    toolbar::toolbarPrivacyMode(QString(), *ffi).front().onChanged(true);
    settle();
    const auto* box = window.last("msgBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->args,
              QStringList({"custom-nook-nocancel-hasclose", "info", "Please switch to Display 1 first", ""}));
    EXPECT_TRUE(callsOf("session_toggle_option").isEmpty());
    EXPECT_EQ(toolbar::togglePrivacyModeTime(*instance), before);

    // Display 0 alone and -1, all displays together, are both allowed; each press sends the
    // option, and the toggle time becomes the current one.
    for (int display : {0, -1}) {
        ffi->ffiModel->pi->currentDisplay = display;
        toolbar::toolbarPrivacyMode(QString(), *ffi).front().onChanged(true);
    }
    settle();
    EXPECT_EQ(callsOf("session_toggle_option"), QStringList({"privacy-mode", "privacy-mode"}));
    EXPECT_EQ(toolbar::togglePrivacyModeTime(*instance), timers.nowMs());
}

// Sets is_installed itself, overwriting a value the caller passed, so a peer without it has to be
// built by hand as in the NoVirtualDisplays cases.
Peer virtualDisplayPeer(QJsonObject additions) {
    additions["is_installed"] = true;
    return {.platform = "Windows", .additions = additions};
}

TEST_F(DisplayMenu, PluggedVirtualDisplaysAreCheckedAndPrivacyModeDisablesThemAll) {
    describe(virtualDisplayPeer({{"idd_impl", "quillmar_idd"}, {"quillmar_virtual_displays", QJsonArray{1, 3}}}));
    auto entries = toolbar::getVirtualDisplayMenuChildren(*ffi, peerId);
    // Four toggles for displays 1 to 4, a divider, and an entry that unplugs them all. The size
    // must hold before the indexes below are used, and std::get throws if an entry is of another
    // kind.
    ASSERT_EQ(entries.size(), 6u);
    std::vector<std::optional<bool>> checked{};
    for (int i = 0; i < 4; ++i) {
        const auto& entry = std::get<toolbar::TToggleMenu>(entries[i]);
        EXPECT_EQ(entry.child, QStringLiteral("Virtual display %1").arg(i + 1));
        EXPECT_TRUE(entry.onChanged);
        checked.push_back(entry.value);
    }
    EXPECT_EQ(checked, (std::vector<std::optional<bool>>{true, false, true, false}));
    EXPECT_TRUE(std::get<toolbar::TTextMenu>(entries[4]).divider);
    std::get<toolbar::TToggleMenu>(entries[1]).onChanged(true);
    std::get<toolbar::TTextMenu>(entries[5]).onPressed();
    settle();
    // Index 1 is display 2, sent as 2|true; the last entry sends -1|false, where -1 means all of
    // them.
    EXPECT_EQ(callsOf("session_toggle_virtual_display"), QStringList({"2|true", "-1|false"}));

    shared_state::PrivacyModeState::find(*instance, peerId).set(QStringLiteral("mag"));
    // Built again now that privacy mode is on: the entries stay in the list and are disabled by
    // having no callback.
    entries = toolbar::getVirtualDisplayMenuChildren(*ffi, peerId);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(std::get<toolbar::TToggleMenu>(entries[i]).onChanged);
    EXPECT_FALSE(std::get<toolbar::TTextMenu>(entries[5]).onPressed);
}

// The flags say which buttons have a callback at the given count. Plus and minus end at the
// limits, so 0 has no minus and 4 has no plus.
struct CountedCase {
    int count{};
    bool minus{};
    bool plus{};
    bool plugOut{};
};

class CountedVirtualDisplays : public DisplayMenu, public ::testing::WithParamInterface<CountedCase> {};

// Presses the buttons that have a callback; both send index 0, as this driver counts displays
// instead of naming them. With count 2 that gives 0|true, then 0|false and two clicks; with count
// 0 only plus is left, so one call and one click are expected.
TEST_P(CountedVirtualDisplays, StayWithinNoneAndFour) {
    const CountedCase& c = GetParam();
    describe(virtualDisplayPeer({{"idd_impl", "counted_idd"}, {"counted_virtual_displays", c.count}}));
    int clicks = 0;
    const auto entries = toolbar::getVirtualDisplayMenuChildren(*ffi, peerId, [&] { ++clicks; });
    ASSERT_EQ(entries.size(), 3u);
    const auto& row = std::get<toolbar::TCountRow>(entries[0]);
    EXPECT_EQ(row.count, c.count);
    EXPECT_EQ(bool(row.onMinus), c.minus);
    EXPECT_EQ(bool(row.onPlus), c.plus);
    EXPECT_EQ(bool(std::get<toolbar::TTextMenu>(entries[2]).onPressed), c.plugOut);
    if (row.onPlus) row.onPlus();
    if (row.onMinus) row.onMinus();
    settle();
    QStringList expected{};
    if (c.plus) expected << "0|true";
    if (c.minus) expected << "0|false";
    EXPECT_EQ(callsOf("session_toggle_virtual_display"), expected);
    EXPECT_EQ(clicks, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Toolbar, CountedVirtualDisplays,
                         ::testing::Values(CountedCase{0, false, true, false}, CountedCase{2, true, true, true},
                                           CountedCase{4, true, false, true}));

// Each case misses one condition: the Windows platform, is_installed or idd_impl.
struct NoVirtualDisplayCase {
    const char* name{};
    Peer peer{};
};

class NoVirtualDisplays : public DisplayMenu, public ::testing::WithParamInterface<NoVirtualDisplayCase> {};

TEST_P(NoVirtualDisplays, WithoutAnInstalledWindowsDriver) {
    describe(GetParam().peer);
    EXPECT_FALSE(toolbar::showVirtualDisplayMenu(*ffi));
    EXPECT_TRUE(toolbar::getVirtualDisplayMenuChildren(*ffi, peerId).empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Toolbar, NoVirtualDisplays, ::testing::Values(
    NoVirtualDisplayCase{"Mac", {.platform = "Mac OS", .additions = {{"is_installed", true}, {"idd_impl", "quillmar_idd"}}}},
    NoVirtualDisplayCase{"Linux", {.platform = "Linux", .additions = {{"is_installed", true}, {"idd_impl", "counted_idd"}}}},
    NoVirtualDisplayCase{"NotInstalled", {.platform = "Windows", .additions = {{"idd_impl", "quillmar_idd"}}}},
    NoVirtualDisplayCase{"NoDriver", {.platform = "Windows", .additions = {{"is_installed", true}}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DisplayMenu, FollowingTheRemoteCursorAlsoShowsItAndLocksItsEntry) {
    describe({.version = "1.2.4", .currentDisplay = 0, .displays = 2});
    script.toggles["follow-remote-cursor"] = true;
    script.toggles["show-remote-cursor"] = false;
    // Building the section is what has the effect here: following is on while showing is off, so
    // the builder itself turns show-remote-cursor on and locks its entry, with no press involved.
    const auto entries = complete(toolbar::toolbarCursor(peerId, *ffi));
    EXPECT_EQ(labels(entries), QStringList({"(x) Show remote cursor", "Follow remote cursor",
                                            "Follow remote window focus", "Zoom cursor"}));
    EXPECT_EQ(callsOf("session_toggle_option"), QStringList{"show-remote-cursor"});
    EXPECT_TRUE(shared_state::ShowRemoteCursorState::find(*instance, peerId).value());
    EXPECT_TRUE(shared_state::ShowRemoteCursorLockState::find(*instance, peerId).value());
}

TEST_F(DisplayMenu, ChoosingAViewStyleSetsItAndReadsTheEntriesGroupValue) {
    describe({});
    script.viewStyle = "original";
    const auto entries = complete(toolbar::toolbarViewStyle(*ffi));
    ASSERT_EQ(labels(entries), QStringList({"Scale original", "Scale adaptive"}));
    EXPECT_EQ(entries[0].selectedValue, "original");
    entries[1].onChanged(QStringLiteral("adaptive"));
    settle();
    EXPECT_EQ(callsOf("session_set_view_style"), QStringList{"adaptive"});
    const auto quality = complete(toolbar::toolbarImageQuality(peerId, *ffi));
    EXPECT_EQ(labels(quality), QStringList({"Good image quality", "Balanced", "Optimize reaction time", "Custom"}));
    // Custom does two things: it sets the quality and also opens a dialog.
    quality[3].onChanged(QStringLiteral("custom"));
    settle();
    EXPECT_EQ(callsOf("session_set_image_quality"), QStringList{"custom"});
    EXPECT_NE(window.last("customImageQualityDialog"), nullptr);
}

}  // namespace
}  // namespace quillmar::testing
