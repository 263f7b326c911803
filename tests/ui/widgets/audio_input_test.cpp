// The sound-input choice as views show it: the devices handed to the view's builder, the choice
// stored, and the connection manager's voice-call input with its box when there is no device.

#include "ui/common/widgets/audio_input.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ui/support/run_task.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/models/native_model/platform_ffi.h"

namespace quillmar::testing {
namespace {

// Tests fill the inherited script before building anything, because makeView lets the view load
// before it returns. What the builder received then stays in the fields below for the
// expectations.
class AudioInput : public SessionWindowTest {
  public:
    model::audio_input::Context context() {
        return {.core = native_model::PlatformFFI::of(*instance).ffiBind(), .translate = {}};
    }
    // A view whose builder records what it was given and shows a label.
    widgets::AudioInput* makeView(model::audio_input::Choice choice) {
        // The builder captures the fixture rather than locals of makeView, so it can still run
        // after this function has returned.
        auto* view = new widgets::AudioInput(
            context(), choice,
            [this](const QStringList& devices, const QString& current, widgets::AudioInputSetter setDevice) {
                shownDevices = devices;
                shownCurrent = current;
                setter = std::move(setDevice);
                return new QLabel(QStringLiteral("devices"));
            },
            &root);
        // The tests read the recorded values right after makeView, so pending work has to finish
        // here.
        settle();
        return view;
    }

    // Unset means the builder never ran, which an empty list could not tell apart from a call with
    // no devices.
    std::optional<QStringList> shownDevices;
    QString shownCurrent;
    // Filled only when the builder runs, so a test that calls it has to script a device first.
    widgets::AudioInputSetter setter;
};

struct DevicesCase {
    const char* name{};
    std::vector<std::string> soundInputs{};
    bool loopback = false;
    std::string stored{};
    // What the builder got; none: it was never called.
    std::optional<QStringList> devices{};
    QString current{};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DevicesCase. Failures then print the case name instead of raw bytes.
void PrintTo(const DevicesCase& c, std::ostream* os) { *os << c.name; }

class AudioInputDevices : public AudioInput, public ::testing::WithParamInterface<DevicesCase> {};

// Loopback puts "System Sound" ahead of the real inputs: Mic and Line become three entries, with
// the stored "Line" in use. With nothing stored, "System Sound" is in use under loopback, and the
// current text is empty without it.
TEST_P(AudioInputDevices, TheBuilderGetsTheDevicesAndTheOneInUse) {
    const DevicesCase& c = GetParam();
    script.soundInputs = c.soundInputs;
    script.audioLoopback = c.loopback;
    script.mainOptions["audio-input"] = c.stored;
    widgets::AudioInput* view = makeView({.isCm = false, .forVoiceCall = false});
    EXPECT_EQ(shownDevices, c.devices);
    // If the builder never ran, shownCurrent holds just its default and says nothing about the
    // view.
    if (c.devices) {
        EXPECT_EQ(shownCurrent, c.current);
    }
    // The label comes from the builder, so finding it under the view shows that the returned
    // widget was really put in place. The NoDevice case expects none.
    EXPECT_EQ(view->findChild<QLabel*>() != nullptr, c.devices.has_value());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AudioInput, AudioInputDevices, ::testing::Values(
    DevicesCase{.name = "NoDevice"},
    DevicesCase{.name = "SystemSoundFirstWithLoopback", .soundInputs = {"Mic"}, .loopback = true,
                .devices = QStringList{"System Sound", "Mic"}, .current = "System Sound"},
    DevicesCase{.name = "Stored", .soundInputs = {"Mic", "Line"}, .loopback = true, .stored = "Line",
                .devices = QStringList{"System Sound", "Mic", "Line"}, .current = "Line"},
    DevicesCase{.name = "NothingInUseWithoutLoopback", .soundInputs = {"Mic"}, .devices = QStringList{"Mic"},
                .current = ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(AudioInput, ChoosingSystemSoundStoresTheEmptyText) {
    script.soundInputs = {"Mic"};
    script.audioLoopback = true;
    makeView({.isCm = false, .forVoiceCall = false});
    ASSERT_TRUE(setter);
    setter("Mic");
    settle();
    // This intermediate check matters: without it, the empty value expected at the end could also
    // mean that nothing was ever written.
    EXPECT_EQ(script.mainOptions["audio-input"], "Mic");
    setter("System Sound");
    settle();
    EXPECT_EQ(script.mainOptions["audio-input"], "");
}

TEST_F(AudioInput, AVoiceCallViewStoresTheSidesCallDevice) {
    script.soundInputs = {"Mic"};
    // The key is the side, matching isCm, and comes back as the text "false" in the recorded call.
    script.voiceCallInputs[false] = "Mic";
    makeView({.isCm = false, .forVoiceCall = true});
    EXPECT_EQ(shownCurrent, "Mic");
    setter("Mic");
    settle();
    // Exactly one call shows that building the view stores nothing by itself, and that choosing
    // the device already in use is still sent. It also guards the index below.
    ASSERT_EQ(script.callsOf("set_voice_call_input_device").size(), 1u);
    EXPECT_EQ(script.callsOf("set_voice_call_input_device")[0].args, (std::vector<std::string>{"false", "Mic"}));
}

TEST_F(AudioInput, TheConnectionManagersInputWithoutADeviceShowsTheTip) {
    int shown = 0;
    // No inputs are scripted here, so the tip dialog has to appear in place of the builder. The
    // lambda refers to a local, so the work must settle within this test.
    runTask(widgets::chooseCmVoiceCallInput(
        ffi, [&](const QStringList&, const QString&, widgets::AudioInputSetter) { ++shown; }));
    settle();
    EXPECT_EQ(shown, 0);
    const QStringList tags = dialogTags();
    ASSERT_EQ(tags.size(), 1);
    // Only the end of the tag is compared, which leaves its leading part free to vary.
    EXPECT_TRUE(tags[0].endsWith("-custom-nocancel-info-Prompt-no_audio_input_device_tip-")) << tags[0].toStdString();
}

TEST_F(AudioInput, TheConnectionManagersInputOffersItsDevicesAndStoresTheChoice) {
    script.soundInputs = {"Mic", "Line"};
    // The connection manager's side has the key true, so "Line" is offered as current although
    // "Mic" comes first in the list.
    script.voiceCallInputs[true] = "Line";
    QStringList devices;
    QString current;
    widgets::AudioInputSetter setDevice;
    runTask(
        widgets::chooseCmVoiceCallInput(ffi, [&](const QStringList& d, const QString& c, widgets::AudioInputSetter s) {
            devices = d;
            current = c;
            setDevice = std::move(s);
        }));
    settle();
    EXPECT_EQ(devices, (QStringList{"Mic", "Line"}));
    EXPECT_EQ(current, "Line");
    EXPECT_TRUE(dialogTags().isEmpty());
    // The setter outlives the builder call that handed it over, and is used here after the chooser
    // has settled.
    ASSERT_TRUE(setDevice);
    setDevice("Mic");
    settle();
    EXPECT_EQ(script.callsOf("set_voice_call_input_device").at(0).args, (std::vector<std::string>{"true", "Mic"}));
}

}  // namespace
}  // namespace quillmar::testing
