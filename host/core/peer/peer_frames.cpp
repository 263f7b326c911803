/*
 * Draws test pictures of the peer's displays and hands them to the links that view them, along
 * with the display, cursor and quality events around them. A stream per link and display owns a
 * small pool of buffers: sendFrame takes one, draws into it and gives it away, and release puts it
 * back. Two things keep pictures coming: a timer chain in tick when frames are paced, and release
 * itself when they are not. A refresh that finds no buffer is remembered and served by a later
 * release. Codec, quality, cursor and pause are shared by all links, while the viewed displays,
 * fps and texture mode belong to one link. Nothing here takes a lock, so calls must come from the
 * thread that runs the timers.
 */
#include "host/core/peer/peer_frames.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace quillmar::core::peer {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using std::chrono::milliseconds;

// Frames a stream keeps in flight: one with the user interface, one ready behind it.
constexpr int kBuffersPerStream = 2;
// The rate of texture frames when pictures come as fast as they are taken back: textures are
// not taken back, so they are paced.
constexpr int64_t kTextureUnthrottledFps = 60;

bool views(const Link& link, int64_t display) {
    return std::find(link.viewed.begin(), link.viewed.end(), display) != link.viewed.end();
}

}  // namespace

PeerFrames::PeerFrames(PeerContext& context, PeerDisplays& displays, PeerInput& input)
    : m_context(context), m_displays(displays), m_input(input) {
    m_cursorId = context.fixture().cursorId;
    m_unthrottled = context.fixture().unthrottled;
}

// Safe to call on a link that is already running: the old timers are cancelled first, otherwise
// two tick chains would run for one display and double its rate.
void PeerFrames::start(Link& link) {
    if (!m_context.connectedWithPictures(link)) return;
    for (int64_t d : link.viewed) {
        auto& stream = link.streams[d];
        m_context.loop().cancel(stream.timer);
        stream.timer = 0;
        tick(link, d, link.generation);
        // Frames that come as fast as they are taken back start with a full pipeline.
        if (m_unthrottled && !link.textures) sendFrame(link, d);
    }
    m_context.loop().cancel(link.qualityTimer);
    scheduleQuality(link);
}

// Buffers that are out, their send times and the frame counters stay as they are, so a frame
// released after the stop still finds its way back to the pool.
void PeerFrames::stop(Link& link) {
    for (auto& [d, stream] : link.streams) {
        m_context.loop().cancel(stream.timer);
        stream.timer = 0;
        stream.refreshPending = false;
    }
    m_context.loop().cancel(link.qualityTimer);
    link.qualityTimer = 0;
}

void PeerFrames::refreshViewed(Link& link) {
    for (int64_t d : link.viewed) refreshDisplay(link, d);
}

// The generation is the one the link had when the chain began. Once it differs, or the display is
// no longer viewed, the tick returns without arming another timer, and that ends the chain.
void PeerFrames::tick(Link& link, int64_t display, uint64_t generation) {
    if (link.generation != generation || !m_context.connectedWithPictures(link) || !views(link, display)) return;
    sendFrame(link, display);
    bool paced = !m_unthrottled || link.textures;
    if (!paced) return;
    // The lower bound keeps the division below from dividing by zero. The interval is cut to whole
    // milliseconds: 30 fps gives 33 ms, 120 fps gives 8 ms. A tick that finds no free buffer
    // simply skips its picture and the chain goes on.
    int64_t fps = m_unthrottled ? kTextureUnthrottledFps : std::clamp<int64_t>(link.fps, 1, 120);
    link.streams[display].timer = m_context.later(
        link, milliseconds(1000 / fps), false, [this, display, generation](Link& l) { tick(l, display, generation); });
}

// Returns false when paused, when the display is gone or when the stream's buffers are all out;
// nothing is drawn or counted then. Callers that must not lose the picture have to remember it
// themselves, as refreshDisplay does.
bool PeerFrames::sendFrame(Link& link, int64_t display) {
    if (m_paused || !m_displays.has(display)) return false;
    auto& stream = link.streams[display];
    std::unique_ptr<FrameBuffer> frame;
    if (!stream.free.empty()) {
        frame = std::move(stream.free.back());
        stream.free.pop_back();
    } else if (stream.owned < kBuffersPerStream) {
        frame = std::make_unique<FrameBuffer>();
        ++stream.owned;
    } else {
        return false;
    }
    const auto& d = m_displays.at(display);
    drawPattern(*frame, d.width, d.height, d.colour, ++stream.counter, cursorOn(display));
    // Keyed by the counter the frame carries, because release gets just the frame back and looks
    // its send time up by that number. This must come before deliver, which takes the frame away.
    stream.sentAt[frame->counter] = m_context.now();
    link.conn->deliver(event::Frame{display, std::move(frame)});
    return true;
}

// Takes the buffer back even when the display is no longer viewed, since the pool never grows past
// its limit and a lost buffer would leave the stream short. A frame with no recorded send time is
// pooled but not counted in the statistics.
void PeerFrames::release(Link& link, request::ReleaseFrame& r) {
    auto it = link.streams.find(r.display);
    if (it == link.streams.end() || !r.frame) return;
    auto& stream = it->second;
    if (auto sent = stream.sentAt.find(r.frame->counter); sent != stream.sentAt.end()) {
        stream.outMs += (m_context.now() - sent->second).count();
        stream.sentAt.erase(sent);
        ++stream.released;
        stream.releasedBytes += r.frame->bytes.size();
    }
    // The buffer goes back before the sends below, so that they find at least one free. A pending
    // refresh goes first and stays pending if the send fails, for instance during a pause.
    stream.free.push_back(std::move(r.frame));
    if (!m_context.connectedWithPictures(link) || !views(link, r.display)) return;
    if (stream.refreshPending) {
        stream.refreshPending = !sendFrame(link, r.display);
    } else if (m_unthrottled && !link.textures) {
        sendFrame(link, r.display);
    }
}

// Several refreshes that find no buffer collapse into one flag, so a single picture answers them
// all.
void PeerFrames::refreshDisplay(Link& link, int64_t display) {
    if (!m_context.connectedWithPictures(link) || !views(link, display)) return;
    if (!sendFrame(link, display)) link.streams[display].refreshPending = true;
}

// Answers the request with the error itself when the display is missing; the caller must then
// return without answering again.
bool PeerFrames::hasDisplay(int64_t display, const Done& done) const {
    if (m_displays.has(display)) return true;
    answer(done, noDisplay(display));
    return false;
}

void PeerFrames::refresh(Link& link, request::Refresh& r) {
    if (!hasDisplay(r.display, r.done)) return;
    answer(r.done, "");
    refreshDisplay(link, r.display);
}

// The display's details and the cursors go out ahead of the picture. The picture is sent just when
// the link views the display, whereas the events do not depend on that.
void PeerFrames::requestDisplayInit(Link& link, request::RequestDisplayInit& r) {
    if (!hasDisplay(r.display, r.done)) return;
    answer(r.done, "");
    m_context.send(link, m_displays.switchDisplayEvent(r.display));
    sendCursors(link);
    refreshDisplay(link, r.display);
}

void PeerFrames::scheduleQuality(Link& link) {
    uint64_t generation = link.generation;
    link.qualityTimer =
        m_context.later(link, milliseconds(1000), false, [this, generation](Link& l) { reportQuality(l, generation); });
}

// Covers the time since the last report: the counters are zeroed as they are read, then the
// one-shot timer is armed again. Frames count when they are released, not when they are sent, so a
// slow receiver shows as a low fps.
void PeerFrames::reportQuality(Link& link, uint64_t generation) {
    if (link.generation != generation || !m_context.connectedWithPictures(link)) return;
    json fps = json::object();
    uint64_t bytes = 0;
    int64_t released = 0, outMs = 0;
    for (int64_t d : link.viewed) {
        auto& stream = link.streams[d];
        fps[std::to_string(d)] = stream.released;
        bytes += stream.releasedBytes;
        released += stream.released;
        outMs += stream.outMs;
        stream.released = 0;
        stream.releasedBytes = 0;
        stream.outMs = 0;
    }
    char speed[48];
    // The report period is one second, so the byte count is already a rate: 1536 bytes give
    // "1.50kB/s".
    std::snprintf(speed, sizeof speed, "%.2fkB/s", double(bytes) / 1024.0);
    // A custom quality of 50 gives 2000, the same as the fallback for other names. The figure is
    // just reported; it does not change the pictures.
    int64_t bitrate = m_quality == "best"     ? 4000
                      : m_quality == "low"    ? 1000
                      : m_quality == "custom" ? m_customQuality * 40
                                              : 2000;
    auto event = eventNamed("update_quality_status");
    event["speed"] = speed;
    // The per-display counts travel as JSON text inside a string, such as {"0":30}.
    event["fps"] = fps.dump();
    // The mean time a frame was out, in whole units: 100 over 3 frames gives 33. With no frame
    // released it is 0, which also avoids a division by zero.
    event["delay"] = std::to_string(released ? outMs / released : 0);
    event["target_bitrate"] = std::to_string(bitrate);
    event["codec_format"] = m_codec;
    event["chroma"] = m_i444 ? "4:4:4" : "4:2:0";
    m_context.send(link, event);
    scheduleQuality(link);
}

// The receiver is told of the mode before start sends a picture in it.
void PeerFrames::setTextures(Link& link, bool on) {
    if (link.textures == on) return;
    link.textures = on;
    link.conn->deliver(event::TextureMode{on});
    auto event = eventNamed("use_texture_render");
    event["v"] = on ? "Y" : "N";
    m_context.send(link, event);
    // The new renderer needs a picture of its own; the pacing changes with the mode.
    start(link);
}

void PeerFrames::screenshot(Link& link, request::TakeScreenshot& r) {
    const auto& fixture = m_context.fixture();
    if (fixture.screenshotNever) return;
    // Copied because the request is a reference that may be gone when the delayed call runs. The
    // display is looked up again there, as it can disappear during the delay.
    int64_t display = r.display;
    m_context.later(link, milliseconds(fixture.screenshotDelayMs), true, [this, display](Link& l) {
        const auto& fixture = m_context.fixture();
        auto event = eventNamed("screenshot");
        if (!fixture.screenshotError.empty() || !m_displays.has(display)) {
            event["msg"] = fixture.screenshotError.empty() ? "No such display" : fixture.screenshotError;
            return m_context.send(l, event);
        }
        // A buffer of its own, outside the stream's pool, so a screenshot neither uses up a frame
        // in flight nor advances the counter. It shows the pattern of the latest frame, without
        // the cursor.
        auto picture = std::make_unique<FrameBuffer>();
        const auto& d = m_displays.at(display);
        drawPattern(*picture, d.width, d.height, d.colour, l.streams[display].counter);
        l.conn->deliver(event::Screenshot{std::move(picture)});
        event["msg"] = "";
        m_context.send(l, event);
    });
}

// The whole list is checked before anything changes, so one unknown display leaves the link
// viewing what it did. Repeats are dropped in order, [1, 0, 1] becoming [1, 0], because start
// would otherwise serve a display twice. Before the link is connected the choice is just stored.
void PeerFrames::switchDisplay(Link& link, request::SwitchDisplay& r) {
    if (r.displays.empty()) return answer(r.done, "no display given");
    std::vector<int64_t> viewed;
    for (int32_t d : r.displays) {
        if (!hasDisplay(d, r.done)) return;
        if (std::find(viewed.begin(), viewed.end(), d) == viewed.end()) viewed.push_back(d);
    }
    answer(r.done, "");
    stop(link);
    link.viewed = std::move(viewed);
    if (link.phase != Phase::Connected) return;
    m_context.send(link, m_displays.switchDisplayEvent(link.viewed.front()));
    start(link);
}

// Every link learns the new size, but the switch event and a fresh picture go to those viewing the
// display. The size is delivered before that picture.
void PeerFrames::changeResolution(request::ChangeResolution& r) {
    auto error = m_displays.changeResolution(r.display, r.width, r.height);
    answer(r.done, error);
    if (!error.empty()) return;
    for (const auto& link : m_context.links()) {
        link->conn->deliver(event::DisplaySize{r.display, r.width, r.height});
        if (!m_context.connectedWithPictures(*link) || !views(*link, r.display)) continue;
        m_context.send(*link, m_displays.switchDisplayEvent(r.display));
        refreshDisplay(*link, r.display);
    }
}

void PeerFrames::toggleVirtualDisplay(request::ToggleVirtualDisplay& r) {
    auto error = m_displays.toggleVirtual(r.index, r.on);
    answer(r.done, error);
    if (error.empty()) displaysChanged();
}

// An entry that does not parse is left out, and those after it move up: with the second of three
// bad, the third takes the second place in the new list.
void PeerFrames::replaceDisplays(const json& list) {
    std::vector<DisplayState> displays;
    for (const auto& d : list)
        if (auto parsed = state::parsePeerDisplay(d, "displays"); parsed.ok())
            displays.push_back(m_displays.fromFixture(parsed.value()));
    m_displays.replace(std::move(displays));
    displaysChanged();
}

// Call after any change to the set of displays. Removing a display from the viewed list is enough
// to end its tick chain, as the next tick finds it unviewed. The list may become empty.
void PeerFrames::displaysChanged() {
    const auto& displays = m_displays.all();
    for (const auto& link : m_context.links()) {
        for (size_t d = 0; d < displays.size(); ++d)
            link->conn->deliver(event::DisplaySize{int64_t(d), displays[d].width, displays[d].height});
        // A display that went away is no longer shown; the user interface picks another one.
        std::erase_if(link->viewed, [&](int64_t d) { return !m_displays.has(d); });
    }
    auto peerInfo = eventNamed("sync_peer_info");
    peerInfo["displays"] = m_displays.displaysJson();
    m_context.sendToConnected(peerInfo, true);
    auto additions = eventNamed("sync_platform_additions");
    additions["platform_additions"] = m_displays.platformAdditionsJson();
    m_context.sendToConnected(additions, true);
}

void PeerFrames::setViewSize(request::SetViewSize& r) {
    if (!hasDisplay(r.display, r.done)) return;
    answer(r.done, "");
    m_viewSizes[r.display] = {r.width, r.height};
}

// Anything not offered falls back to vp9. The name is stored in capitals for the quality report
// and the state, so an offered "av1" is shown as "AV1".
void PeerFrames::setCodec(request::SetCodec& r) {
    const auto& codecs = m_context.fixture().codecs;
    bool offered = r.codec == "vp9" || (codecs.contains(r.codec) && codecs.at(r.codec));
    m_codec = offered ? r.codec : "vp9";
    std::transform(m_codec.begin(), m_codec.end(), m_codec.begin(), ::toupper);
    m_i444 = r.i444;
}

// A request without a custom value keeps the earlier one.
void PeerFrames::setImageQuality(request::SetImageQuality& r) {
    m_quality = r.quality;
    if (r.customQuality) m_customQuality = *r.customQuality;
}

// Stored as given; tick limits it when it arms the next timer, so a wait already running keeps its
// old length.
void PeerFrames::setFps(Link& link, request::SetFps& r) { link.fps = r.fps; }

void PeerFrames::followDisplay(int64_t display) {
    if (!m_displays.has(display)) return;
    m_displays.setCurrent(display);
    auto event = eventNamed("follow_current_display");
    event["display_idx"] = std::to_string(display);
    m_context.sendToConnected(event, true);
}

void PeerFrames::textureMode(bool on) {
    for (const auto& link : m_context.links())
        if (m_context.connectedWithPictures(*link)) setTextures(*link, on);
}

// Timers keep running during a pause and sendFrame refuses. Unpaced streams have no timer and
// stall once their frames are back, so the refresh here is what sets them going again.
void PeerFrames::pause(bool paused) {
    m_paused = paused;
    if (m_paused) return;
    for (const auto& link : m_context.links())
        if (m_context.connectedWithPictures(*link)) refreshViewed(*link);
}

// A missing coordinate keeps its present value, so {"x": 5} moves the cursor sideways only.
void PeerFrames::placeCursor(const json& position) {
    // The peer's own user moves the mouse: the one move the sessions are told of.
    m_input.place(position.value("x", m_input.cursorX()), position.value("y", m_input.cursorY()));
    auto event = eventNamed("cursor_position");
    event["x"] = numberText(m_input.cursorX());
    event["y"] = numberText(m_input.cursorY());
    m_context.sendToConnected(event, true);
}

void PeerFrames::showCursor(const std::string& id) {
    m_cursorId = id;
    auto event = eventNamed("cursor_id");
    event["id"] = m_cursorId;
    m_context.sendToConnected(event, true);
}

// Gives the cursor's pixel within the display, or nothing when it is elsewhere. On a display at x
// 1920 and 1280 wide, a cursor at 2000.6 is at 80, and one at 3200 is just outside. The display
// must exist.
std::optional<std::pair<int64_t, int64_t>> PeerFrames::cursorOn(int64_t display) const {
    const auto& d = m_displays.at(display);
    double x = std::floor(m_input.cursorX() - d.x), y = std::floor(m_input.cursorY() - d.y);
    // Written as a negated test so that a NaN position counts as outside; it must not reach the
    // integer conversion below.
    if (!(x >= 0 && y >= 0 && x < double(d.width) && y < double(d.height))) return std::nullopt;
    return std::pair(int64_t(x), int64_t(y));
}

// The cursor pictures go first, then the id of the one in use, so the id refers to something the
// receiver already has.
void PeerFrames::sendCursors(Link& link) {
    for (const auto& cursor : m_context.fixture().cursors) {
        json colors = json::array();
        if (cursor.colors) {
            for (int64_t c : *cursor.colors) colors.push_back(c);
        } else {
            // A filled square of the cursor's colour, RGBA row by row.
            uint64_t pixels = uint64_t(cursor.width) * uint64_t(cursor.height);
            for (uint64_t i = 0; i < pixels; ++i)
                for (int shift : {24, 16, 8, 0}) colors.push_back(int(cursor.colour >> shift & 0xff));
        }
        auto event = eventNamed("cursor_data");
        event["id"] = cursor.id;
        event["hotx"] = numberText(cursor.hotx);
        event["hoty"] = numberText(cursor.hoty);
        event["width"] = std::to_string(cursor.width);
        event["height"] = std::to_string(cursor.height);
        event["colors"] = colors.dump();
        m_context.send(link, event);
    }
    if (!m_cursorId.empty()) {
        auto event = eventNamed("cursor_id");
        event["id"] = m_cursorId;
        m_context.send(link, event);
    }
}

void PeerFrames::writeState(json& state) const {
    m_displays.writeState(state);
    state["cursor"] = {{"x", m_input.cursorX()}, {"y", m_input.cursorY()}, {"id", m_cursorId}};
    // JSON object keys are strings, hence the display numbers as text.
    json sizes = json::object();
    for (const auto& [d, size] : m_viewSizes) sizes[std::to_string(d)] = {size.first, size.second};
    state["view_sizes"] = sizes;
    state["paused"] = m_paused;
    state["unthrottled"] = m_unthrottled;
    state["codec"] = m_codec;
    state["chroma"] = m_i444 ? "4:4:4" : "4:2:0";
    state["quality"] = m_quality;
}

// "sent" is the stream's running frame counter and "out" the frames not yet released. Streams the
// link has stopped viewing are listed too, as stop leaves them in place.
json PeerFrames::linkState(const Link& link) const {
    json frames = json::object();
    for (const auto& [d, stream] : link.streams)
        frames[std::to_string(d)] = {{"sent", stream.counter}, {"out", stream.sentAt.size()}};
    return {{"viewed", link.viewed}, {"textures", link.textures}, {"fps", link.fps}, {"frames", frames}};
}

}  // namespace quillmar::core::peer
