#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/peer/peer_messages.h"

namespace quillmar::core::peer {

// A display of the peer's desktop, in desktop coordinates.
struct DesktopRect {
    double x = 0, y = 0;
    double width = 0, height = 0;
};

// Who holds a button or a key down: a connection of the peer (by its number), or the peer's own
// user.
using InputSource = uint64_t;
inline constexpr InputSource kOwnUser = 0;

// The peer's side of the user's input: the peer's mouse cursor, the buttons and keys held on it
// and the text typed into it, changed by the mouse, pointer and key messages of a session as the
// peer reads them. A message the peer cannot read changes nothing; each entry answers whether it
// read the message. Each button or key down is held for the source that pressed it; an up lets
// go of it whoever pressed it, and release() lets go of what one source holds, as a machine
// does when a connection ends.
class PeerInput {
  public:
    double cursorX() const { return m_x; }
    double cursorY() const { return m_y; }
    // The peer's own user put the mouse there.
    void place(double x, double y);
    // The buttons held ("left", "right", "wheel", "back", "forward").
    std::set<std::string> buttons() const { return namesOf(m_buttons); }
    // The keys held: a translated key as "hid:<USB HID usage>", a raw key as
    // "raw:<position code>", a legacy key by its name ("VK_A").
    std::set<std::string> keys() const { return namesOf(m_keys); }
    // What the keys typed, in order (a backspace takes back the last character).
    const std::string& typed() const { return m_typed; }

    // A session_send_mouse text. Moves go to the point given, kept on `displays`; buttons go
    // down and up; the wheel and the trackpad scroll, which nothing here shows.
    bool mouse(std::string_view msg, const std::vector<DesktopRect>& displays, InputSource from = kOwnUser);
    // A session_send_pointer text: a touch pan moves the cursor (its updates by the distance
    // given), a pinch zooms, which nothing here shows.
    bool pointer(std::string_view msg, const std::vector<DesktopRect>& displays);
    // Keys: they go down and up, and what they type joins the typed text.
    bool key(const request::KeyEvent& key, InputSource from = kOwnUser);
    bool rawKey(const request::RawKeyEvent& key, InputSource from = kOwnUser);
    bool inputKey(const request::InputKey& key, InputSource from = kOwnUser);
    void typeText(std::string_view text);
    // Lets go of the buttons and keys `from` holds (those another source holds stay down).
    void release(InputSource from);

  private:
    // Names held, each by the sources that pressed it.
    using Held = std::map<std::string, std::set<InputSource>>;
    static std::set<std::string> namesOf(const Held& held);
    static void press(Held& held, const std::string& name, bool down, InputSource from);

    void moveTo(double x, double y, const std::vector<DesktopRect>& displays);
    void typeOne(std::string_view text);
    void erase();

    double m_x = 0, m_y = 0;
    Held m_buttons;
    Held m_keys;
    std::string m_typed;
};

// The point of `displays` nearest to (x, y), once brought into the rectangle around them all: the
// point itself when a display holds it; the point unchanged when there is no display.
std::pair<double, double> clampToDisplays(double x, double y, const std::vector<DesktopRect>& displays);

}  // namespace quillmar::core::peer
