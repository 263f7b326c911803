#pragma once

// The records of the remote toolbar's menu entries and the builders that make them from a
// session's state. The builders return data only: a menu view turns each record into its entry
// and runs the record's callback when the entry is chosen. A null callback is a disabled entry;
// an entry that is not shown has no record at all. Records hold no state of their own: a builder
// makes fresh ones, with the values of that moment, every time it is called.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::toolbar {

// An on/off entry; `onChanged` gets the new state.
struct TToggleMenu {
    QString child{};
    std::optional<bool> value{};
    std::function<void(std::optional<bool>)> onChanged{};
};

// One entry of a group of choices, shown selected when `value` equals `selectedValue`;
// `onChanged` gets the value chosen.
template <class T>
struct TRadioMenu {
    QString child{};
    T value{};
    T selectedValue{};
    std::function<void(std::optional<T>)> onChanged{};
};

// The small button at the end of an action entry.
struct TEndControl {
    std::function<void()> onPressed{};
};

// An action entry, or with `divider` a separator line whose other fields are not shown.
struct TTextMenu {
    QString child{};
    std::function<void()> onPressed{};
    std::optional<TEndControl> endControl{};
    bool divider = false;
};

// A row of a minus button, a count and a plus button.
struct TCountRow {
    int count = 0;
    std::function<void()> onMinus{};
    std::function<void()> onPlus{};
};

// The entries of a section that has to ask the core before it knows them. The builder returns at
// once with the entries it could make without waiting; the ones it waits for are appended when
// the core answers, and then the section is complete. A menu view keeps the section while the
// menu is open and rebuilds its entries from `whenComplete`, so an open menu may grow just after
// it opened. A failed read completes the section with what it had.
template <class Record>
class MenuSection {
  public:
    const std::vector<Record>& entries() const { return m_entries; }
    bool complete() const { return m_complete; }
    // Runs `watcher` once the section is complete: at once when it is already.
    void whenComplete(std::function<void()> watcher) {
        if (m_complete)
            watcher();
        else
            m_watchers.push_back(std::move(watcher));
    }

    void append(Record record) { m_entries.push_back(std::move(record)); }
    // Appends `more` and completes the section; a second completion appends nothing.
    void finish(std::vector<Record> more = {}) {
        if (m_complete) return;
        for (Record& record : more) m_entries.push_back(std::move(record));
        m_complete = true;
        auto watchers = std::move(m_watchers);
        for (auto& watcher : watchers) watcher();
    }

  private:
    std::vector<Record> m_entries;
    bool m_complete = false;
    std::vector<std::function<void()>> m_watchers;
};

template <class Record>
using Section = std::shared_ptr<MenuSection<Record>>;

// What the toolbar keeps for its window, whatever session it shows: the time of the last
// privacy-mode request (one hour before the window started, so the first overlay renewal of a
// page is not held back), and the raised flag of the OS-password dialog opened for editing.
struct ToolbarWindowState {
    explicit ToolbarWindowState(UiInstance& instance);

    std::int64_t togglePrivacyModeTimeMs;
    bool osPasswordEditing = false;
};

// Milliseconds since the epoch of the window's last privacy-mode request.
std::int64_t togglePrivacyModeTime(UiInstance& instance);

// The "Control Actions" entries of session `id`.
std::vector<TTextMenu> toolbarControls(const QString& id, model::FFI& ffi);
// A press on the OS-password entry: types the stored password, else asks for one (typed on OK);
// while the editing dialog is open, it only lowers the editing flag.
void handleOsPasswordAction(model::FFI& ffi);
// A press on the entry's edit button: the dialog of the stored password, which types nothing.
void handleOsPasswordEditIcon(model::FFI& ffi);

// The display menu's sections.
Section<TRadioMenu<QString>> toolbarViewStyle(model::FFI& ffi);
Section<TRadioMenu<QString>> toolbarImageQuality(const QString& id, model::FFI& ffi);
// Empty when the session offers no codec choice.
Section<TRadioMenu<QString>> toolbarCodec(model::FFI& ffi);
Section<TToggleMenu> toolbarDisplayToggle(const QString& id, model::FFI& ffi);
Section<TToggleMenu> toolbarCursor(const QString& id, model::FFI& ffi);
// `privacyModeState`: the key of the privacy mode in force, empty while it is off.
std::vector<TToggleMenu> toolbarPrivacyMode(const QString& privacyModeState, model::FFI& ffi);

bool showVirtualDisplayMenu(model::FFI& ffi);
using VirtualDisplayEntry = std::variant<TToggleMenu, TTextMenu, TCountRow>;
// `onClick` runs after each request it sends.
std::vector<VirtualDisplayEntry> getVirtualDisplayMenuChildren(model::FFI& ffi, const QString& id,
                                                               std::function<void()> onClick = {});

// The keyboard menu's check entries.
std::vector<TToggleMenu> toolbarKeyboardToggles(model::FFI& ffi);

}  // namespace quillmar::toolbar
