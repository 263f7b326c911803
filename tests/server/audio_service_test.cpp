/*
 * Drives the stored voice-call input device through its setter and compares the value, the restart
 * flag and the log. The setter acts just on a value that differs from the stored one, so what an
 * earlier call left behind decides whether the next one restarts.
 */
#include "src/server/audio_service.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace {

using namespace quillmar::server;
using quillmar::testing::LogCapture;
using vorn_common::log::Level;

constexpr const char* kTarget = "libquillmar::server::audio_service";
constexpr const char* kRestart = "restart the audio service, freezing now...";

TEST(VoiceCallInputDevice, IsAbsentUntilSetAndAbsentEqualsAbsent) {
    LogCapture capture;
    EXPECT_EQ(get_voice_call_input_device(), std::nullopt);
    set_voice_call_input_device(std::nullopt);
    EXPECT_TRUE(capture.lines(kTarget).empty());
    EXPECT_FALSE(audio_restart_flag().load());
}

TEST(VoiceCallInputDevice, SettingTheSameTextTwiceRestartsOnce) {
    LogCapture capture;
    set_voice_call_input_device("Built-in Microphone");
    set_voice_call_input_device("Built-in Microphone");
    EXPECT_EQ(capture.lines(kTarget, Level::Info), std::vector<std::string>{kRestart});
    EXPECT_TRUE(audio_restart_flag().load());
    EXPECT_EQ(get_voice_call_input_device(), "Built-in Microphone");
}

TEST(VoiceCallInputDevice, EveryChangeRestartsIncludingBackToAbsentAndCaseChanges) {
    LogCapture capture;
    set_voice_call_input_device("mic");
    set_voice_call_input_device("Mic");
    set_voice_call_input_device(std::nullopt);
    // The empty string is a value of its own, not absence: this is the fourth change, after absent
    // to "mic", "mic" to "Mic" and "Mic" to absent.
    set_voice_call_input_device("");
    EXPECT_EQ(capture.lines(kTarget, Level::Info).size(), 4u);
    EXPECT_EQ(get_voice_call_input_device(), "");
}

}  // namespace
