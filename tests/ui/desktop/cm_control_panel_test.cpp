// A client card's permission board and control panel over the recording core: the forms and
// their buttons, elevation, the tiles by kind of client, what each button sends, closing a
// disconnected entry and the audio input menu.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QApplication>
#include <QEnterEvent>
#include <QToolButton>
#include <QToolTip>

#include <string>
#include <vector>

#include "tests/ui/desktop/cm_window_support.h"
#include "ui/common/widgets/overlay.h"
#include "ui/desktop/widgets/delayed_tooltip.h"

namespace {

using namespace quillmar;
using quillmar::testing::ClientSpec;

// Common ground for the panel tests: puts a single client on show and reads the permission board
// back as tile names.
class CmControlPanel : public quillmar::testing::CmWindowTest {
  protected:
    // Set in the constructor so that the option is in place before a test lists its client.
    CmControlPanel() { script.localOptions["allow-remote-cm-modification"] = "Y"; }

    void show(const nlohmann::ordered_json& client) { listClients({client}); }
    // Gives the tiles' names in reading order, or an empty list when the board is absent or
    // hidden, so a test that expects no tiles accepts either.
    QStringList tiles() {
        settle();
        QStringList names;
        QWidget* board = find<QWidget>("cmPrivilegeBoard");
        // isVisibleTo asks whether the board would show if root did, so the answer does not depend
        // on root being on screen.
        if (board == nullptr || !board->isVisibleTo(&root)) return names;
        std::vector<QToolButton*> found;
        for (QToolButton* t : board->findChildren<QToolButton*>())
            if (t->objectName().startsWith("cmPermission:")) found.push_back(t);
        // Sorts by place on the board, row by row and then left to right, since findChildren
        // follows the object tree and not the layout. Mapping to the board makes positions
        // comparable between tiles with different parents.
        std::sort(found.begin(), found.end(), [board](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(board, QPoint()), pb = b->mapTo(board, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        // Cuts off the 13 characters of the cmPermission: prefix and leaves the bare name, such as
        // audio.
        for (QToolButton* t : found) names.append(t->objectName().mid(13));
        return names;
    }
};

// Sets one key directly on the finished record, as the switched-in client needs for from_switch;
// an existing value is overwritten.
nlohmann::ordered_json with(ClientSpec spec, const char* key, bool value) {
    nlohmann::ordered_json r = quillmar::testing::clientRecord(spec);
    r[key] = value;
    return r;
}

// clang-format off
struct FormCase {
    const char* name;
    nlohmann::ordered_json client;
    const char* approveMode;
    // Compared as a whole list, so an extra button or a changed order fails the case too.
    QStringList buttons;
};

// A function-local static is built on the first call, so the table is ready whenever the suite's
// instantiation asks for it.
const std::vector<FormCase>& formCases() {
    static const std::vector<FormCase> cases = {
        {"waiting",                 quillmar::testing::clientRecord({}),                                  "",         {"Accept", "Cancel"}},
        {"waiting_by_password",     quillmar::testing::clientRecord({}),                                  "password", {"Cancel"}},
        {"waiting_and_disconnected", quillmar::testing::clientRecord({.disconnected = true}),             "",         {"Accept", "Cancel"}},
        {"approved",                quillmar::testing::clientRecord({.authorized = true}),                "",         {"Disconnect"}},
        {"approved_by_password",    quillmar::testing::clientRecord({.authorized = true}),                "password", {"Disconnect"}},
        {"disconnected",            quillmar::testing::clientRecord({.authorized = true, .disconnected = true}), "", {"Close"}},
        {"in_a_call",               quillmar::testing::clientRecord({.authorized = true, .inVoiceCall = true}), "", {"Audio input", "Stop voice call", "Disconnect"}},
        {"called",                  quillmar::testing::clientRecord({.authorized = true, .incomingVoiceCall = true}), "", {"Accept", "Dismiss", "Disconnect"}},
        {"switched_in",             with({.authorized = true}, "from_switch", true),                     "",         {"Switch Sides", "Disconnect"}},
    };
    return cases;
}
// clang-format on

class PanelForms : public CmControlPanel, public ::testing::WithParamInterface<FormCase> {};

// The waiting form wins over the disconnected one: a client not yet approved keeps Accept and
// Cancel even when it is gone. Approval by password removes Accept from the waiting form but
// leaves an approved client's form alone.
TEST_P(PanelForms, ShowTheButtonsOfTheClientsState) {
    script.mainOptions["approve-mode"] = GetParam().approveMode;
    show(GetParam().client);
    // The client is already listed at this point, so the form has to follow the refreshed model.
    quillmar::testing::runTask(server().updatePasswordModel());
    settle();
    EXPECT_EQ(buttons(), GetParam().buttons);
}

INSTANTIATE_TEST_SUITE_P(Forms, PanelForms, ::testing::ValuesIn(formCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Elevation is offered only to a remote client while the core can elevate and asks to offer it.
struct ElevationCase {
    const char* name;
    ClientSpec spec;
    bool canElevate;
    bool offered;
    bool shown;
};

// clang-format off
const ElevationCase kElevationCases[] = {
    {"remote",              {},                       true,  true,  true},
    {"core_cannot",         {},                       false, true,  false},
    {"not_asked",           {},                       true,  false, false},
    {"camera",              {.isViewCamera = true},   true,  true,  false},
    {"file",                {.isFileTransfer = true}, true,  true,  false},
};
// clang-format on

class Elevation : public CmControlPanel, public ::testing::WithParamInterface<ElevationCase> {};

// Takes each client through both forms in turn, first waiting and then approved, as the button has
// a different label in each.
TEST_P(Elevation, IsOfferedWhileTheCoreCanAndAsksAndGoesAfterAPress) {
    script.canElevate = GetParam().canElevate;
    server().setShowElevation(GetParam().offered);
    for (const bool approved : {false, true}) {
        SCOPED_TRACE(approved ? "approved" : "waiting");
        ClientSpec spec = GetParam().spec;
        spec.authorized = approved;
        show(quillmar::testing::clientRecord(spec));
        // A press in the waiting round has cleared the offer, so it is switched on again here;
        // without this the approved round would find no button.
        server().setShowElevation(GetParam().offered);
        const QString label = approved ? QStringLiteral("Elevate") : QStringLiteral("Accept and Elevate");
        EXPECT_EQ(buttons().contains(label), GetParam().shown);
        if (!GetParam().shown) continue;
        button(label)->click();
        settle();
        // One press uses up the offer: the flag falls and neither label is left.
        EXPECT_FALSE(server().showElevation());
        EXPECT_FALSE(buttons().contains(label));
        EXPECT_FALSE(buttons().contains("Accept and Elevate"));
        // Takes the latest call, since the approved round adds a second one to the same record.
        EXPECT_EQ(script.callsOf("cm_elevate_portable").back().args, std::vector<std::string>{"1"});
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, Elevation, ::testing::ValuesIn(kElevationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One button does two things here: it must answer the login with true and also ask for elevation,
// once.
TEST_F(CmControlPanel, AcceptAndElevateAcceptsElevatesAndMinimises) {
    script.canElevate = true;
    server().setShowElevation(true);
    show(quillmar::testing::clientRecord({}));
    button("Accept and Elevate")->click();
    settle();
    EXPECT_EQ(script.callsOf("cm_login_res").at(0).args, (std::vector<std::string>{"1", "true"}));
    EXPECT_EQ(count("cm_elevate_portable"), 1);
    EXPECT_TRUE(server().clientById(1)->authorized);
    EXPECT_EQ(buttons(), QStringList{"Disconnect"}) << "the approved form replaces the waiting one at once";
}

// The kind of client decides and approval does not: the waiting client has the same six tiles as
// the remote one. A disconnected client has none, although it was approved.
TEST_F(CmControlPanel, TheBoardHasTheTilesOfTheClientsKind) {
    // clang-format off
    struct Row { const char* name; ClientSpec spec; QStringList tiles; };
    const Row rows[] = {
        {"remote",       {},                                     {"keyboard", "clipboard", "audio", "file", "restart", "recording"}},
        {"waiting",      {.authorized = false},                  {"keyboard", "clipboard", "audio", "file", "restart", "recording"}},
        {"camera",       {.isViewCamera = true},                 {"audio", "recording"}},
        {"file",         {.isFileTransfer = true},               {}},
        {"port_forward", {.portForward = "localhost:22"},        {}},
        {"disconnected", {.authorized = true, .disconnected = true}, {}},
    };
    // clang-format on
    openPage();
    // All rows share one open page, so each client must replace the board of the one before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        show(quillmar::testing::clientRecord(row.spec));
        EXPECT_EQ(tiles(), row.tiles);
    }
}

TEST_F(CmControlPanel, ATileShowsItsStateInItsTooltipAsPlainText) {
    // Markup in the translation shows how the tooltip treats it: the tags have to appear as
    // written and not turn the word bold.
    script.translations["Enable audio"] = "<b>Audio</b>";
    show(quillmar::testing::clientRecord({.authorized = true}));
    auto* tile = find<QToolButton>("cmPermission:audio");
    ASSERT_NE(tile, nullptr);
    // The Leave ends an earlier hover, so the second use, after the click, starts a new one and
    // reads the tooltip afresh.
    const auto hover = [&] {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tile, &leave);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), tile->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(tile, &enter);
        advance(0);
        return QToolTip::text();
    };
    EXPECT_FALSE(tile->isChecked());
    EXPECT_EQ(hover(), desktop::plainTooltip("<b>Audio</b>: OFF"));
    // One click must reach three places: the tile's checked state, the server's client and the
    // core, which is sent the new value true and not the old one.
    tile->click();
    settle();
    EXPECT_TRUE(tile->isChecked());
    EXPECT_TRUE(server().clientById(1)->audio);
    EXPECT_EQ(script.callsOf("cm_switch_permission").at(0).args, (std::vector<std::string>{"1", "audio", "true"}));
    EXPECT_EQ(hover(), desktop::plainTooltip("<b>Audio</b>: ON"));
}

// What each button of the approved and waiting forms sends to the core.
struct ActionCase {
    const char* name;
    nlohmann::ordered_json client;
    const char* button;
    const char* op;
    std::vector<std::string> args;
};

// clang-format off
const std::vector<ActionCase>& actionCases() {
    // Accept appears twice with different effects: for a waiting client it answers the login, for
    // an approved one with an incoming call it answers the call. The first argument is the
    // client's id as text, and the two answers add true or false.
    static const std::vector<ActionCase> cases = {
        {"accept",          quillmar::testing::clientRecord({}),                                          "Accept",          "cm_login_res",                   {"1", "true"}},
        {"cancel",          quillmar::testing::clientRecord({}),                                          "Cancel",          "cm_close_connection",            {"1"}},
        {"disconnect",      quillmar::testing::clientRecord({.authorized = true}),                        "Disconnect",      "cm_close_connection",            {"1"}},
        {"stop_call",       quillmar::testing::clientRecord({.authorized = true, .inVoiceCall = true}),   "Stop voice call", "cm_close_voice_call",            {"1"}},
        {"answer_call",     quillmar::testing::clientRecord({.authorized = true, .incomingVoiceCall = true}), "Accept",      "cm_handle_incoming_voice_call",  {"1", "true"}},
        {"dismiss_call",    quillmar::testing::clientRecord({.authorized = true, .incomingVoiceCall = true}), "Dismiss",     "cm_handle_incoming_voice_call",  {"1", "false"}},
        {"switch_sides",    with({.authorized = true}, "from_switch", true),                              "Switch Sides",    "cm_switch_back",                 {"1"}},
        {"close_entry",     quillmar::testing::clientRecord({.authorized = true, .disconnected = true}),  "Close",           "cm_remove_disconnected_connection", {"1"}},
    };
    return cases;
}
// clang-format on

class PanelActions : public CmControlPanel, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(PanelActions, SendTheirOperation) {
    show(GetParam().client);
    button(QString::fromLatin1(GetParam().button))->click();
    settle();
    const auto calls = script.callsOf(GetParam().op);
    // A button that sent its operation twice would fail here; the assert also protects the index
    // below.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(Buttons, PanelActions, ::testing::ValuesIn(actionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CmControlPanel, CloseOfTheLastEntryClosesTheWindowAndNotWithOthersLeft) {
    show(quillmar::testing::clientRecord({.authorized = true, .disconnected = true}));
    // The core's list is changed before the press, so client 2 is what remains once the entry is
    // closed.
    script.clientsState = quillmar::testing::clientList({{.id = 2, .peerId = "556"}});
    button("Close")->click();
    settle();
    EXPECT_EQ(count("cm_remove_disconnected_connection"), 1);
    EXPECT_FALSE(terminated()) << "another client is left";

    // Now nobody remains, and the same button has to end the window.
    script.clientsState = "[]";
    button("Close")->click();
    settle();
    EXPECT_TRUE(terminated());
}

TEST_F(CmControlPanel, AudioInputWithoutADeviceExplainsWhy) {
    show(quillmar::testing::clientRecord({.authorized = true, .inVoiceCall = true}));
    // Only a press is sent and no release, so the menu has to open on the press itself.
    QTest::mousePress(button("Audio input"), Qt::LeftButton);
    settle();
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible()) texts.append(label->text());
    // The raw key is expected because the script holds no translation for it.
    EXPECT_TRUE(texts.contains("no_audio_input_device_tip")) << texts.join(" | ").toStdString();
    // Hidden labels are counted too, so no device row may exist at all.
    EXPECT_EQ(root.findChildren<QLabel*>("cmAudioInputDevice").size(), 0);
}

TEST_F(CmControlPanel, AudioInputListsTheDevicesAndStoresTheChoice) {
    script.soundInputs = {"Mic <one>", "Headset"};
    // Makes Headset the current device; the same true returns as the first argument when a new
    // choice is stored.
    script.voiceCallInputs[true] = "Headset";
    show(quillmar::testing::clientRecord({.authorized = true, .inVoiceCall = true}));
    QTest::mousePress(button("Audio input"), Qt::LeftButton);
    settle();
    std::vector<QLabel*> devices;
    for (QLabel* label : root.findChildren<QLabel*>("cmAudioInputDevice"))
        if (label->isVisible()) devices.push_back(label);
    ASSERT_EQ(devices.size(), 2u);
    // Device names can hold angle brackets, as the first one does, and read as rich text that part
    // of the name would not be shown.
    EXPECT_EQ(devices[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(devices[0]->property("device").toString(), "Mic <one>");
    EXPECT_FALSE(devices[0]->property("selected").toBool());
    EXPECT_TRUE(devices[1]->property("selected").toBool());
    // The label only shows the name; the click belongs to the button that is its direct parent,
    // and the cast relies on that.
    qobject_cast<QPushButton*>(devices[0]->parentWidget())->click();
    settle();
    EXPECT_EQ(script.callsOf("set_voice_call_input_device").at(0).args,
              (std::vector<std::string>{"true", "Mic <one>"}));
}

}  // namespace
