/*
 * Shows what the core reports about itself beside fixed texts about the maker. makeAboutTab lays
 * out a column and gives futureBuilder two things: the task from fetchAboutInfo and a function
 * that turns its finished values into aboutCard. The card is therefore made only once all three
 * answers are in. The fetch watches the window's alive token and ends without values when that
 * token expires.
 */
#include "ui/desktop/pages/settings/about_tab.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

#include "ui/common/maker_info.h"
#include "ui/common/widgets/link_button.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/pages/desktop_setting_page.h"

namespace quillmar::desktop::settings {

namespace {

// Plain text format keeps a value that holds angle brackets from being read as markup. The label
// starts without a parent; the layout it is added to later gives it one.
QLabel* selectableLine(const QString& text, const QString& name) {
    auto* line = new QLabel(text);
    line->setObjectName(name);
    line->setTextFormat(Qt::PlainText);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return line;
}

QWidget* aboutCard(common::ShellContext& context, const AboutInfo& info) {
    // Only the label goes through translation and the value is joined as it came, so "Version" and
    // "1.2" give "Version: 1.2" where the label has no translation.
    const auto line = [&context](const char* label, const QString& value) {
        return context.translate(QLatin1String(label)) + QStringLiteral(": ") + value;
    };
    QPushButton* privacy = widgets::linkButton(context, QStringLiteral("Privacy Statement"),
                                               QUrl(QString::fromUtf8(common::maker::kPrivacyStatementUrl)));
    privacy->setObjectName(QStringLiteral("aboutPrivacyLink"));
    QPushButton* website =
        widgets::linkButton(context, QStringLiteral("Website"), QUrl(QString::fromUtf8(common::maker::kWebsiteUrl)));
    website->setObjectName(QStringLiteral("aboutWebsiteLink"));
    QLabel* slogan = selectableLine(context.translate(QStringLiteral("Slogan_tip")), QStringLiteral("aboutSlogan"));
    slogan->setWordWrap(true);
    // The lines keep the indent of the card's title.
    auto* lines = new QWidget;
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(15, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(selectableLine(line("Version", info.version), QStringLiteral("aboutVersion")));
    column->addWidget(selectableLine(line("Build Date", info.buildDate), QStringLiteral("aboutBuildDate")));
    column->addWidget(selectableLine(line("Fingerprint", info.fingerprint), QStringLiteral("aboutFingerprint")));
    // The links are as wide as their text, so a click beside one opens nothing.
    column->addWidget(privacy, 0, Qt::AlignLeft);
    column->addWidget(website, 0, Qt::AlignLeft);
    column->addWidget(selectableLine(copyrightLine(), QStringLiteral("aboutCopyright")));
    column->addWidget(slogan);
    auto* card = new Card(context, QStringLiteral("About Quillmar"), {lines});
    return card;
}

}  // namespace

// The token is copied into the coroutine and can still be asked after the window is gone, whereas
// the core is only a reference. That is why each wait is followed by a check before the core is
// used again.
QCoro::Task<std::optional<AboutInfo>> fetchAboutInfo(common::ShellCore& core, std::weak_ptr<const int> alive) {
    AboutInfo info;
    info.version = co_await core.mainGetVersion();
    if (alive.expired()) {
        co_return std::nullopt;
    }
    info.buildDate = co_await core.mainGetBuildDate();
    if (alive.expired()) {
        co_return std::nullopt;
    }
    info.fingerprint = co_await core.mainGetFingerprint();
    // No core call follows here, but the check still keeps a card from being built for a window
    // that went during the last wait.
    if (alive.expired()) {
        co_return std::nullopt;
    }
    co_return info;
}

QString copyrightLine() {
    return QStringLiteral("Copyright © ") + QString::fromUtf8(common::maker::kBuildYear) + u' ' +
           QString::fromUtf8(common::maker::kCopyrightHolder);
}

QWidget* makeAboutTab(SettingsContext& context) {
    common::ShellContext& shell = context.shell();
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("aboutTab"));
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(Card::kInset, Card::kInset, 0, 15);
    std::function<QWidget*(const AboutInfo&)> build = [&shell](const AboutInfo& info) {
        return aboutCard(shell, info);
    };
    column->addWidget(widgets::futureBuilder(fetchAboutInfo(shell.core, shell.alive), std::move(build)));
    // The stretch takes the spare height, so the card stays at the top of the tab.
    column->addStretch(1);
    return tab;
}

}  // namespace quillmar::desktop::settings
