/*
 * Checks the event layer's free functions together with the two backends behind them: the null one
 * a process starts with and the recording one that tests install. The functions forward to
 * whichever backend is current, so the fixture puts its own in place first and restores the null
 * one afterwards. The tests cover what the other suites build on: chosen creations fail, requests
 * and pointer reads are counted, live sources are tracked, and posted events are kept in order.
 */
#include "platform/events/backend.h"
#include "platform/events/double_click.h"
#include "platform/events/event.h"
#include "platform/events/input_source.h"
#include "platform/events/recording_backend.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// Names the enumeration's values by number in test names.
namespace platform::events {
void PrintTo(Creation value, std::ostream* os) { *os << static_cast<int>(value); }
}  // namespace platform::events

namespace {

namespace ev = platform::events;
using ev::Creation;

class RecordedEvents : public ::testing::Test {
  protected:
    void SetUp() override { ev::install_backend(rec); }
    // The current backend is shared by the whole process, and the null backend tests rely on no
    // recording backend being left behind.
    void TearDown() override { ev::install_backend(nullptr); }

    std::shared_ptr<ev::RecordingBackend> rec = std::make_shared<ev::RecordingBackend>();
};

TEST(NullBackend, IsWhatAProcessStartsWith) {
    auto source = ev::create_source(ev::SourceState::CombinedSession);
    ASSERT_NE(source, nullptr);
    // The null backend still creates sources and events, so callers can run against it; it just
    // has no flags, input source or event class to offer.
    auto event = ev::create_keyboard_event(source.get(), 0x24, true);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->flags, 0u);
    EXPECT_EQ(ev::copy_input_source(ev::SourceQuery::CurrentKeyboard), nullptr);
    EXPECT_FALSE(ev::event_class_available());
    ev::post_event(ev::Tap::Hid, std::move(event));  // dropped
}

TEST(NullBackend, InstallingNullRestoresIt) {
    auto rec = std::make_shared<ev::RecordingBackend>();
    // This failure tells the two backends apart: a null source means the recording one is
    // answering, and a real source means the null one is.
    rec->set_failing(Creation::CombinedSessionSource);
    EXPECT_NE(ev::install_backend(rec), nullptr);
    EXPECT_EQ(ev::create_source(ev::SourceState::CombinedSession), nullptr);
    // Installing returns the backend that was replaced, which here has to be the recording one.
    EXPECT_EQ(ev::install_backend(nullptr), rec);
    EXPECT_NE(ev::create_source(ev::SourceState::CombinedSession), nullptr);
}

// Makes one object of the given kind; true when the platform created it.
bool create(Creation what) {
    switch (what) {
        case Creation::CombinedSessionSource:
            return ev::create_source(ev::SourceState::CombinedSession) != nullptr;
        case Creation::HidSystemSource:
            return ev::create_source(ev::SourceState::HidSystem) != nullptr;
        case Creation::EmptyEvent:
            return ev::create_event(nullptr) != nullptr;
        case Creation::KeyboardEvent:
            // Events can be made without a source, so a failing source kind does not disturb the
            // event kinds.
            return ev::create_keyboard_event(nullptr, 0, false) != nullptr;
        case Creation::MouseEvent:
            return ev::create_mouse_event(nullptr, ev::EventType::MouseMoved, {}, 0) != nullptr;
        case Creation::ScrollEvent:
            // The wheel count must be valid here, since a count of 0 is refused for a reason other
            // than the failure being tested.
            return ev::create_scroll_event(nullptr, ev::ScrollUnit::Pixel, 1, 1, 0, 0) != nullptr;
    }
    // The cases above return for the six kinds; this line is for a value outside them.
    return false;
}

class FailingCreation : public RecordedEvents, public ::testing::WithParamInterface<Creation> {};

TEST_P(FailingCreation, FailsOnlyThatKindAndCountsTheRequest) {
    const Creation failing = GetParam();
    rec->set_failing(failing);
    for (Creation what : {Creation::CombinedSessionSource, Creation::HidSystemSource, Creation::EmptyEvent,
                          Creation::KeyboardEvent, Creation::MouseEvent, Creation::ScrollEvent}) {
        // The kinds are tried one by one, so exactly one of the six may come back empty.
        EXPECT_EQ(create(what), what != failing) << static_cast<int>(what);
    }
    rec->set_failing(failing, false);
    EXPECT_TRUE(create(failing));
    // One request was refused in the loop and one was granted after it. Reaching 2 therefore shows
    // that refused requests are counted as well.
    EXPECT_GE(rec->creation_requests(failing), 2u);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FailingCreation,
                         ::testing::Values(Creation::CombinedSessionSource, Creation::HidSystemSource,
                                           Creation::EmptyEvent, Creation::KeyboardEvent, Creation::MouseEvent,
                                           Creation::ScrollEvent),
                         [](const auto& info) { return "kind" + std::to_string(static_cast<int>(info.param)); });

TEST_F(RecordedEvents, SourcesAreCountedWhileAnyReferenceIsHeld) {
    ASSERT_EQ(ev::live_sources(), 0u);
    auto a = ev::create_source(ev::SourceState::CombinedSession);
    auto b = ev::create_source(ev::SourceState::HidSystem);
    // A second reference to the same source, which must not count as another source.
    auto a2 = a;
    rec->set_failing(Creation::HidSystemSource);
    EXPECT_EQ(ev::create_source(ev::SourceState::HidSystem), nullptr);
    // Two sources are alive: the copy adds nothing, and the refused creation leaves nothing
    // behind.
    EXPECT_EQ(ev::live_sources(), 2u);
    a.reset();
    b.reset();
    // The second source is gone, but the first one lives on through a2 until that is reset too.
    EXPECT_EQ(ev::live_sources(), 1u);
    a2.reset();
    EXPECT_EQ(ev::live_sources(), 0u);
}

TEST_F(RecordedEvents, NewEventsCarryThePlatformFlagsAndTheirSourceState) {
    rec->set_initial_flags(ev::flag::shift | ev::flag::secondary_fn);
    auto source = ev::create_source(ev::SourceState::CombinedSession);
    // The last argument tells whether the key is down, so false gives a key-up event. Its flags
    // arrive unmasked, because masking is not part of creation.
    auto key = ev::create_keyboard_event(source.get(), 0x7B, false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->type, ev::EventType::KeyUp);
    EXPECT_EQ(key->keycode, 0x7B);
    EXPECT_EQ(key->flags, ev::flag::shift | ev::flag::secondary_fn);
    EXPECT_EQ(key->source, ev::SourceState::CombinedSession);
    auto sourceless = ev::create_keyboard_event(nullptr, 1, true);
    EXPECT_EQ(sourceless->type, ev::EventType::KeyDown);
    // A missing source is recorded as no value and not as some default state.
    EXPECT_EQ(sourceless->source, std::nullopt);
}

TEST_F(RecordedEvents, TheEmptyEventStandsAtThePointerAndReadsItOnce) {
    rec->set_pointer_location({140.5, -20});
    auto hid = ev::create_source(ev::SourceState::HidSystem);
    // Making the empty event is itself the pointer read: it takes over the current location and
    // raises the count.
    auto empty = ev::create_event(hid.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->type, ev::EventType::Null);
    EXPECT_EQ(empty->location, (ev::Point{140.5, -20}));
    EXPECT_EQ(rec->pointer_reads(), 1u);
    rec->set_failing(Creation::EmptyEvent);
    EXPECT_EQ(ev::create_event(hid.get()), nullptr);
    // The count stays at 1, so a refused empty event does not count as a read.
    EXPECT_EQ(rec->pointer_reads(), 1u);
}

TEST_F(RecordedEvents, MouseAndScrollEventsKeepTheirFields) {
    auto mouse = ev::create_mouse_event(nullptr, ev::EventType::RightMouseUp, {3, 4}, 0);
    EXPECT_EQ(mouse->type, ev::EventType::RightMouseUp);
    EXPECT_EQ(mouse->location, (ev::Point{3, 4}));
    // The location was given by the caller, so the pointer is not consulted.
    EXPECT_EQ(rec->pointer_reads(), 0u);
    auto scroll = ev::create_scroll_event(nullptr, ev::ScrollUnit::Pixel, 2, -3, 5, 9);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->wheel_count, 2u);
    EXPECT_EQ(scroll->wheels, (std::array<int32_t, 3>{-3, 5, 0}));  // the third wheel is not in use
    // Counts just outside the three wheels an event can hold, 0 and 4, give no event.
    EXPECT_EQ(ev::create_scroll_event(nullptr, ev::ScrollUnit::Pixel, 0, 1, 1, 1), nullptr);
    EXPECT_EQ(ev::create_scroll_event(nullptr, ev::ScrollUnit::Pixel, 4, 1, 1, 1), nullptr);
}

TEST_F(RecordedEvents, PostingKeepsEachEventWithItsTapInOrder) {
    auto a = ev::create_keyboard_event(nullptr, 1, true);
    // Changing a field after creation shows that posting records the event as it stands then, not
    // as it was created.
    a->source_user_data = 100;
    // Posting takes ownership of the event, so its value is copied first for the comparison below.
    const ev::Event a_value = *a;
    ev::post_event(ev::Tap::Session, std::move(a));
    // A null event is ignored and leaves no gap, so the three calls give two records.
    ev::post_event(ev::Tap::Hid, nullptr);
    ev::post_event(ev::Tap::AnnotatedSession, ev::create_keyboard_event(nullptr, 2, false));
    auto posted = rec->posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (ev::PostedEvent{ev::Tap::Session, a_value}));
    EXPECT_EQ(posted[1].tap, ev::Tap::AnnotatedSession);
    EXPECT_EQ(posted[1].event.keycode, 2);
}

TEST_F(RecordedEvents, DoubleClickAnswersAreThoseTheTestSets) {
    EXPECT_FALSE(ev::event_class_available());
    // Setting an interval also makes the event class available, which it was not before.
    rec->set_double_click_seconds(0.25);
    EXPECT_TRUE(ev::event_class_available());
    EXPECT_EQ(ev::double_click_interval_seconds(), 0.25);
    // The interval of 0.25 is still set, so the throw shows that the exception takes precedence
    // over it.
    rec->set_double_click_exception({});
    EXPECT_THROW(ev::double_click_interval_seconds(), platform::guard::PlatformException);
}

}  // namespace
