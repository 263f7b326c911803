/*
 * Builds the toolbar button whose submenu sets how the remote picture is scaled, encoded and
 * shown. makeDisplayMenu creates the button with two helpers that outlive single openings, and at
 * an opening displayMenuChildren turns the toolbar's records into entries in a fixed order.
 * Sections whose records depend on an answer from the core are handed over as tasks, together with
 * a builder that runs on the records received. The builders and callbacks written here capture the
 * session weakly and lock it when they run, so they do not extend its life and yield nothing once
 * it is gone.
 */
#include "ui/desktop/widgets/toolbar_menus/display_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <variant>

#include "ui/common/shared_state.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/common/widgets/toolbar_support.h"
#include "ui/desktop/widgets/remote_toolbar_entries.h"
#include "ui/desktop/widgets/toolbar_menus/resolutions_menu.h"
#include "ui/desktop/widgets/toolbar_menus/screen_adjustor.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/peer_info.h"
#include "ui/models/session_shell.h"
#include "ui/utils/spawn.h"

namespace quillmar::remote_toolbar {

namespace {

using Radio = toolbar::TRadioMenu<QString>;

// Ties the divider to the records: two records give two entries and a divider, while an empty list
// gives nothing, so a section that does not apply leaves no stray line in the menu.
template <class Record>
Entries withDividerAfter(model::FFI& ffi, const std::vector<Record>& records) {
    Entries out = entriesOf(ffi, records);
    if (!out.empty()) out.push_back(Divider());
    return out;
}

// The scroll-style entries, shown while the view style is "original", enabled while the image
// does not fit the view.
QCoro::Task<std::vector<Radio>> readScrollStyle(std::weak_ptr<model::FFI> weak) {
    auto ffi = weak.lock();
    if (!ffi) co_return {};
    // Both reads are started before the first await, while the session is still held. The strong
    // reference is then dropped, so that a slow answer does not keep a closed session alive.
    auto viewStyle = ffi->bridge().sessionGetViewStyle(ffi->sessionId);
    auto scrollStyle = ffi->bridge().sessionGetScrollStyle(ffi->sessionId);
    ffi.reset();
    const QString view = (co_await viewStyle).value_or(QString());
    const QString scroll = (co_await scrollStyle).value_or(QString());
    ffi = weak.lock();
    // The session has to be locked again after the awaits, as it may have closed meanwhile. A
    // failed view-style read becomes an empty string, which differs from "original" and therefore
    // hides the section as well.
    if (!ffi || view != QLatin1String("original")) co_return {};
    // The overflow is sampled once here, so entries already built keep their enabled state even if
    // the image later starts or stops fitting.
    const bool enabled = ffi->canvasModel->imageOverflow.value();
    std::vector<Radio> v;
    for (const auto& [label, value] : {std::pair{QStringLiteral("ScrollAuto"), QStringLiteral("scrollauto")},
                                       std::pair{QStringLiteral("Scrollbar"), QStringLiteral("scrollbar")}}) {
        Radio radio{.child = ffi->shell().translate(label), .value = value, .selectedValue = scroll};
        if (enabled) {
            // A radio without this callback is shown but disabled, which still lets the user see
            // the selected style.
            radio.onChanged = [weak](std::optional<QString> chosen) {
                auto session = weak.lock();
                if (!session || !chosen) return;
                // The value is first stored in the session and the canvas model updates
                // afterwards; in the reverse order the canvas would work from the old style. The
                // value is copied into the closure because the choice is gone when this handler
                // returns.
                toolbar::detail::runThenTask(
                    *session,
                    [value = *chosen](model::FFI& s) { return s.bridge().sessionSetScrollStyle(s.sessionId, value); },
                    [](model::FFI& s) { return s.canvasModel->updateScrollStyle(); }, "scroll style");
            };
        }
        v.push_back(std::move(radio));
    }
    co_return v;
}

// Makes a row of minus button, number and plus button from one record. The number is fixed text
// taken from the record: nothing updates it in place, and a click closes the menu, so a changed
// count shows when the entries are next built.
QWidget* countRow(model::FFI& ffi, const toolbar::TCountRow& row, const std::shared_ptr<desktop::MenuHost>& host) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("toolbarCountRow"));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(12, 0, 12, 0);
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    const auto button = [&](const QString& name, const QString& text, const std::function<void()>& action) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText(text);
        // An empty action disables the button. This is also what protects the click handler, which
        // calls the action unchecked: a disabled button emits no click, and calling an empty
        // std::function would throw.
        b->setEnabled(static_cast<bool>(action));
        QObject::connect(b, &QToolButton::clicked, b, [weak, action, host] {
            // The menu is closed before the action runs. The action runs even if the session is
            // gone, since only the dismiss callback needs the session here.
            if (host->canPop()) host->pop();
            if (auto s = weak.lock()) menuDismissCallback(*s);
            action();
        });
        return b;
    };
    layout->addWidget(button(QStringLiteral("toolbarCountMinus"), QStringLiteral("-"), row.onMinus));
    auto* count = new QLabel(QString::number(row.count));
    count->setObjectName(QStringLiteral("toolbarCount"));
    layout->addWidget(count);
    layout->addWidget(button(QStringLiteral("toolbarCountPlus"), QStringLiteral("+"), row.onPlus));
    return widget;
}

// Maps the three kinds of record that the variant may hold to entries, keeping their order.
// Toggles and texts become entries at once, while a count row waits for the menu that will host
// it.
Entries virtualDisplayEntries(model::FFI& ffi) {
    Entries out;
    for (const toolbar::VirtualDisplayEntry& entry : toolbar::getVirtualDisplayMenuChildren(ffi, ffi.id)) {
        if (const auto* toggle = std::get_if<toolbar::TToggleMenu>(&entry)) {
            out.push_back(entryOf(ffi, *toggle));
        } else if (const auto* text = std::get_if<toolbar::TTextMenu>(&entry)) {
            out.push_back(entryOf(ffi, *text));
        } else if (const auto* row = std::get_if<toolbar::TCountRow>(&entry)) {
            std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
            // The record is copied because the list being looped over is a temporary that dies
            // before the menu asks for the widget. An empty widget stands in when the session has
            // gone, so the menu never receives a null pointer from this builder.
            out.push_back(WidgetEntry([weak, row = *row](const std::shared_ptr<desktop::MenuHost>& host) -> QWidget* {
                auto session = weak.lock();
                return session ? countRow(*session, row, host) : new QWidget;
            }));
        }
    }
    return out;
}

// Lays out the menu from top to bottom. Entries that depend only on present state are decided
// here, and the others are sections filled from their tasks, so the order of the push_back calls
// fixes each section's place whichever answer comes first.
Entries displayMenuChildren(model::FFI& ffi, ScreenAdjustor& adjustor, ResolutionsMenu& resolutionsMenu,
                            const PluginItemBuilder& pluginItem) {
    model::SessionShell& shell = ffi.shell();
    const bool desktop = ffi.connType == model::ConnType::defaultConn;
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    Entries out;
    out.push_back(adjustor.adjustWindow());
    out.push_back(sectionEntry<Radio>(ffi, toolbar::toolbarViewStyle(ffi), [weak](const std::vector<Radio>& records) {
        auto session = weak.lock();
        return session ? withDividerAfter(*session, records) : Entries{};
    }));
    // The section starts with no records, since the scroll styles are unknown until both reads in
    // readScrollStyle have finished.
    out.push_back(sectionEntry<Radio>(ffi, toolbar::detail::sectionOf<Radio>({}, readScrollStyle(weak), "scroll style"),
                                      [weak](const std::vector<Radio>& records) {
                                          auto session = weak.lock();
                                          return session ? withDividerAfter(*session, records) : Entries{};
                                      }));
    // The quality records are requested inside the submenu's builder, so nothing is asked for them
    // until that submenu is built.
    out.push_back(SubmenuButton(ffi, shell.translate(QStringLiteral("Image Quality")), [weak]() -> Entries {
        auto session = weak.lock();
        if (!session) return {};
        return {sectionEntry<Radio>(*session, toolbar::toolbarImageQuality(session->id, *session),
                                    [weak](const std::vector<Radio>& records) {
                                        auto s = weak.lock();
                                        return s ? entriesOf(*s, records) : Entries{};
                                    })};
    }));
    // The whole submenu button comes from the section's builder, not just its contents. With no
    // codec records there is then no "Codec" button at all, instead of one that opens an empty
    // submenu.
    out.push_back(sectionEntry<Radio>(ffi, toolbar::toolbarCodec(ffi), [weak](const std::vector<Radio>& records) {
        auto session = weak.lock();
        if (!session || records.empty()) return Entries{};
        // The records are copied into the inner builder, which runs later, when the list passed to
        // this one may no longer exist.
        return Entries{SubmenuButton(*session, session->shell().translate(QStringLiteral("Codec")), [weak, records] {
            auto s = weak.lock();
            return s ? entriesOf(*s, records) : Entries{};
        })};
    }));
    // Resolutions, virtual displays and cursor options are offered for the default connection type
    // only; other sessions go straight on to the display toggles.
    if (desktop) {
        // The helper may return a null entry, which must not reach the list.
        if (Entry resolutions = resolutionsMenu.build()) out.push_back(resolutions);
        if (toolbar::showVirtualDisplayMenu(ffi)) {
            out.push_back(SubmenuButton(ffi, shell.translate(QStringLiteral("Virtual display")), [weak]() -> Entries {
                auto session = weak.lock();
                return session ? virtualDisplayEntries(*session) : Entries{};
            }));
        }
        out.push_back(sectionEntry<toolbar::TToggleMenu>(ffi, toolbar::toolbarCursor(ffi.id, ffi),
                                                         [weak](const std::vector<toolbar::TToggleMenu>& records) {
                                                             auto session = weak.lock();
                                                             if (!session || records.empty()) return Entries{};
                                                             // Here the divider leads the section, so it has to
                                                             // be created together with the records: adding it
                                                             // outside would draw a line even when no cursor
                                                             // option applies.
                                                             Entries entries{Divider()};
                                                             for (Entry& entry : entriesOf(*session, records))
                                                                 entries.push_back(std::move(entry));
                                                             return entries;
                                                         }));
    }
    out.push_back(Divider());
    out.push_back(sectionEntry<toolbar::TToggleMenu>(ffi, toolbar::toolbarDisplayToggle(ffi.id, ffi),
                                                     [weak](const std::vector<toolbar::TToggleMenu>& records) {
                                                         auto session = weak.lock();
                                                         return session ? entriesOf(*session, records) : Entries{};
                                                     }));
    // Privacy mode needs both the peer's keyboard permission and its support for the feature. Both
    // are read while the menu is built, so a change shows at the next build.
    if (desktop && ffi.ffiModel->keyboard() && ffi.ffiModel->pi->features.privacyMode) {
        const QString privacy = shared_state::PrivacyModeState::find(ffi.instance(), ffi.id).value();
        const std::vector<toolbar::TToggleMenu> records = toolbar::toolbarPrivacyMode(privacy, ffi);
        // A single way to enter privacy mode is put directly in the menu, and two or more go into
        // a submenu behind a divider. With no records neither branch runs and nothing is added.
        if (records.size() == 1) {
            out.push_back(entryOf(ffi, records.front()));
        } else if (records.size() > 1) {
            out.push_back(Divider());
            out.push_back(SubmenuButton(ffi, shell.translate(QStringLiteral("Privacy mode")), [weak, records] {
                auto s = weak.lock();
                return s ? entriesOf(*s, records) : Entries{};
            }));
        }
    }
    // An empty std::function means there is no plugin element, and is tested here because calling
    // it would throw.
    if (desktop && pluginItem) out.push_back(WidgetEntry(pluginItem));
    return out;
}

}  // namespace

// Creates the button once per toolbar. An empty setFullscreen is accepted, as the adjustor's
// callback checks it before asking to leave full screen.
QWidget* makeDisplayMenu(const std::shared_ptr<model::FFI>& ffi, std::function<void(bool)> setFullscreen,
                         PluginItemBuilder pluginItem) {
    std::weak_ptr<model::FFI> weak = ffi;
    auto adjustor = std::make_shared<ScreenAdjustor>(ffi, [setFullscreen] {
        if (setFullscreen) setFullscreen(false);
    });
    // The resolutions helper works with the same adjustor as the menu. The builder below owns a
    // share of both, so they last as long as the button and are reused from one opening to the
    // next.
    auto resolutions = std::make_shared<ResolutionsMenu>(ffi, *adjustor);
    auto* button = new IconSubmenuButton(
        ffi,
        [weak, adjustor, resolutions, pluginItem = std::move(pluginItem)]() -> Entries {
            auto session = weak.lock();
            if (!session) return {};
            return displayMenuChildren(*session, *adjustor, *resolutions, pluginItem);
        },
        QStringLiteral("Display Settings"), IconSubmenuButtonOptions{.svg = QStringLiteral("assets/display.svg")});
    button->setObjectName(QStringLiteral("toolbarDisplayMenu"));
    return button;
}

}  // namespace quillmar::remote_toolbar
