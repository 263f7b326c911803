/*
 * Builds the display settings from the core's current values and builds them again after most
 * changes. displayTab ties a DisplayTabBuilder to a RebuiltPage: the page calls build for its
 * content, and the builder's store passes each radio's write to the page, which rebuilds
 * afterwards. The builder keeps no copy of any option, so each build reads the core afresh. The
 * trackpad speed and the check boxes write without asking for a rebuild.
 */
#include "ui/desktop/pages/settings/display_tab.h"

#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

#include "ui/common/options.h"
#include "ui/common/shell_context.h"
#include "ui/common/widgets/setting_widgets.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/desktop/pages/settings/display_rules.h"
#include "ui/desktop/pages/settings/rebuilt_page.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop::settings {

namespace {

constexpr int kBottomMargin = 15;
// Where the rows of a card start, as the radio and check box rows do.
constexpr int kRowInset = 10;

// The page's build function shares ownership of the builder, which is what lets the radio
// callbacks capture "this".
class DisplayTabBuilder {
  public:
    explicit DisplayTabBuilder(common::ShellContext& shell) : m_shell(shell), m_core(shell.core) {}

    // Must be called before a radio can be used, because store hands this page to the write.
    void attach(RebuiltPage* page) { m_page = page; }

    QWidget* build() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(Card::kInset, Card::kInset, 0, kBottomMargin);
        const std::vector<display::RadioCard> cards = display::radioCards(m_core.mainSupportedHwdecodings());
        for (const display::RadioCard& card : cards) {
            column->addWidget(radioCard(card));
        }
        column->addWidget(trackpadSpeed());
        // Null means that there is no real choice of implementation, and the column then simply
        // has no such card.
        if (QWidget* privacy = privacyModeImpl()) {
            column->addWidget(privacy);
        }
        column->addWidget(other());
        column->addStretch(1);
        return content;
    }

  private:
    // The page pointer and the alive token travel with the write, since the tab or the window may
    // be gone by the time the core has answered.
    void store(QCoro::Task<> write, const QString& key) {
        utils::spawn(RebuiltPage::writeThenRebuild(m_page, m_shell.alive, std::move(write), key),
                     "display setting " + key.toStdString());
    }

    QWidget* radioCard(const display::RadioCard& card) {
        const QString stored = m_core.mainGetUserDefaultOption(card.key);
        std::function<void(const QString&)> onChanged;
        // For a fixed option the callback stays empty, which is how the radios learn that they
        // cannot be changed.
        if (!common::isOptionFixed(m_core, card.key)) {
            onChanged = [this, key = card.key](const QString& value) {
                store(m_core.mainSetUserDefaultOption(key, value), key);
            };
        }
        auto* frame = new Card(m_shell, card.title);
        for (const display::Choice& choice : card.choices) {
            frame->addRow(new Radio(m_shell, choice.value, stored, choice.label, onChanged));
        }
        // The sliders depend on the stored value, not on a click: choosing "custom" stores it, and
        // the rebuild that follows makes them appear.
        if (card.key == QLatin1String("image_quality") && stored == QLatin1String("custom")) {
            QWidget* sliders = setting_widgets::customImageQualitySetting(m_shell);
            sliders->setContentsMargins(kRowInset, 0, 0, 0);
            frame->addRow(sliders);
        }
        return frame;
    }

    QWidget* trackpadSpeed() {
        const QString key = QStringLiteral("trackpad-speed");
        // The speed lives in a shared wrapper, so the widget and its owner refer to one number
        // rather than to copies.
        auto value = std::make_shared<widgets::SimpleWrapper<int>>(
            widgets::SimpleWrapper<int>{display::trackpadSpeed(m_core.mainGetUserDefaultOption(key))});
        // Stored without a rebuild, also when the tab went before the speed settled.
        auto storeSpeed = [core = &m_core, alive = std::weak_ptr<const int>(m_shell.alive), key](int speed) {
            if (!alive.expired()) {
                utils::spawn(core->mainSetUserDefaultOption(key, QString::number(speed)), "trackpad speed");
            }
        };
        auto* card = new Card(m_shell, QStringLiteral("Default trackpad speed"));
        auto* speed = new setting_widgets::TrackpadSpeedWidget(m_shell, value, storeSpeed);
        speed->setContentsMargins(kRowInset, 0, 0, 0);
        card->addRow(speed);
        return card;
    }

    QWidget* privacyModeImpl() {
        const std::optional<std::vector<display::Choice>> offered =
            display::privacyModeChoices(m_core.mainSupportedPrivacyModeImpls());
        if (!offered) {
            return nullptr;
        }
        const QString key = QStringLiteral("privacy-mode-impl-key");
        QString current = m_core.mainGetOptionSync(key);
        // With nothing stored, the core's default is marked as chosen; it is only shown and not
        // written back.
        if (current.isEmpty()) {
            current = m_core.mainDefaultPrivacyModeImpl();
        }
        // This goes to the machine's own options, unlike the radio cards above, which write the
        // user defaults for sessions.
        auto onChanged = [this, key](const QString& value) { store(m_core.mainSetOption(key, value), key); };
        auto* card = new Card(m_shell, QStringLiteral("Privacy mode"));
        for (const display::Choice& choice : *offered) {
            card->addRow(new Radio(m_shell, choice.value, current, choice.label, onChanged));
        }
        return card;
    }

    QWidget* other() {
        auto* card = new Card(m_shell, QStringLiteral("Other Default Options"));
        for (const setting_widgets::DefaultSetting& setting : setting_widgets::otherDefaultSettings()) {
            card->addRow(otherRow(QString::fromLatin1(setting.label), QString::fromLatin1(setting.key)));
        }
        return card;
    }

    // The box reads the option back after each write, so it shows what the core then holds.
    QWidget* otherRow(const QString& label, const QString& key) {
        common::ShellCore* core = &m_core;
        const bool customClient = m_core.isCustomClient();
        OptionCheckBoxOptions options;
        options.optGetter = [core, key] { return display::otherOptionChecked(core->mainGetUserDefaultOption(key)); };
        // The box passes its key in, so one rule serves all rows: for a key other than the
        // file-copy one, unticking stores an empty text in a standard build and "N" in a custom
        // client.
        options.optSetter = [core, customClient](QString option, bool on) {
            return core->mainSetUserDefaultOption(option, display::otherOptionValue(option, on, customClient));
        };
        return new OptionCheckBox(m_shell, label, key, std::move(options));
    }

    common::ShellContext& m_shell;
    common::ShellCore& m_core;
    // A weak pointer, because the page already holds the builder through its build function; it
    // becomes null when the page is deleted.
    QPointer<RebuiltPage> m_page;
};

}  // namespace

QWidget* displayTab(common::ShellContext& shell) {
    // The order matters: the page needs the builder for its build function, the builder needs the
    // page for its writes, and only then may the first rebuild create controls that use both.
    auto builder = std::make_shared<DisplayTabBuilder>(shell);
    auto* page = new RebuiltPage(QStringLiteral("displayTab"), [builder] { return builder->build(); });
    builder->attach(page);
    page->rebuild();
    return page;
}

QWidget* makeDisplayTab(SettingsContext& context) { return displayTab(context.shell()); }

}  // namespace quillmar::desktop::settings
