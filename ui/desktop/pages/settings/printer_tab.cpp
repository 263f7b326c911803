/*
 * Builds a page of two cards, outgoing and incoming print jobs, from values read from the core on
 * each build. A change of the print action or of the selected printer is written first; then the
 * page calls the builder again and the cards are made from the values read anew. An installation
 * reports back through an event instead: success rebuilds the page, failure puts its message into
 * the install block.
 */
#include "ui/desktop/pages/settings/printer_tab.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "ui/common/printer_options.h"
#include "ui/common/shell_context.h"
#include "ui/common/translate.h"
#include "ui/common/widgets/combo_box.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/desktop/pages/settings/rebuilt_page.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop::settings {

namespace {

constexpr int kBottomMargin = 15;
// Where the rows of a card start, as the radio and check box rows do.
constexpr int kRowInset = 10;
constexpr quint32 kErrorRed = 0xFFF44336;

QString appText(common::ShellContext& shell, const QString& key, const QString& appName) {
    return common::translateNamingApp(shell.core, shell.locale, key, appName);
}

QLabel* tipLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    // The label also shows failure messages taken from an event, so the format is fixed to plain
    // text and markup characters appear as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setContentsMargins(kRowInset, 0, 0, 0);
    return label;
}

// The block that installs the virtual printer: the not-installed tip, or the last failure in red
// instead, and the install button, which clears the failure and asks the core to install.
class InstallBlock : public QWidget {
  public:
    InstallBlock(common::ShellContext& shell, const QString& appName) {
        setObjectName(QStringLiteral("printerInstallBlock"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_tip = tipLabel(appText(shell, QStringLiteral("printer-{}-not-installed-tip"), appName),
                         QStringLiteral("printerTip"));
        column->addWidget(m_tip);
        m_error = tipLabel(QString(), QStringLiteral("printerError"));
        // The mask drops the alpha byte and the padding to six digits would keep leading zeros:
        // 0xFFF44336 becomes #f44336.
        m_error->setStyleSheet(QStringLiteral("color: #%1;").arg(kErrorRed & 0xFFFFFF, 6, 16, QLatin1Char('0')));
        m_error->hide();
        column->addWidget(m_error);
        common::ShellCore* core = &shell.core;
        column->addWidget(
            new Button(shell, appText(shell, QStringLiteral("Install {} Printer"), appName), [this, core] {
                // Clearing first brings the tip back, so an old failure is not taken for the
                // result of the new attempt. That result comes through the handler set in
                // registerResult, not from this call.
                setError(QString());
                utils::spawn(core->mainSetCommon(QStringLiteral("install-printer"), QString()), "install-printer");
            }));
    }

    // Shows one of the two labels at a time. An empty text means no failure, so a failure event
    // without a message leaves the tip in view.
    void setError(const QString& error) {
        m_error->setText(error);
        m_error->setVisible(!error.isEmpty());
        m_tip->setVisible(error.isEmpty());
    }

  private:
    QLabel* m_tip;
    QLabel* m_error;
};

// Keeps references to the shell and its core, so both must outlive the page whose build function
// shares this object. The page is held weakly, because it owns the build function and thereby the
// builder.
class PrinterTabBuilder {
  public:
    PrinterTabBuilder(common::ShellContext& shell, InstallPrinterResultHandlers handlers)
        : m_shell(shell), m_core(shell.core), m_handlers(std::move(handlers)) {}

    void attach(RebuiltPage* page) { m_page = page; }

    QWidget* build() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(Card::kInset, Card::kInset, 0, kBottomMargin);
        column->addWidget(outgoing());
        column->addWidget(incoming());
        column->addStretch(1);
        return content;
    }

  private:
    // The core answers with text; anything other than exactly "true", an empty answer included,
    // counts as false.
    bool commonIsTrue(const QString& key) { return m_core.mainGetCommonSync(key) == QLatin1String("true"); }

    QWidget* outgoing() {
        auto* card = new Card(m_shell, QStringLiteral("Outgoing Print Jobs"));
        const QString appName = m_core.mainGetAppNameSync();
        const bool supported = commonIsTrue(QStringLiteral("is-support-printer-driver"));
        // The first condition that applies decides the card's only row, so the order matters:
        // driver support, then the installed application, then the printer. The printer's state is
        // asked for only when the first two hold, and the install block is offered only when
        // nothing but the printer is absent.
        if (!supported) {
            card->addRow(tipLabel(m_shell.translate(QStringLiteral("printer-os-requirement-tip")),
                                  QStringLiteral("printerTip")));
        } else if (!m_core.mainIsInstalled()) {
            card->addRow(tipLabel(appText(m_shell, QStringLiteral("printer-requires-installed-{}-client-tip"), appName),
                                  QStringLiteral("printerTip")));
        } else if (commonIsTrue(QStringLiteral("is-printer-installed"))) {
            card->addRow(tipLabel(appText(m_shell, QStringLiteral("printer-{}-ready-tip"), appName),
                                  QStringLiteral("printerTip")));
        } else {
            auto* block = new InstallBlock(m_shell, appName);
            card->addRow(block);
            registerResult(block);
        }
        return card;
    }

    // Runs for each build that shows an install block, so the handler always refers to the newest
    // one. Without a registration function the block still works but never hears of a result.
    void registerResult(InstallBlock* block) {
        if (!m_handlers) {
            return;
        }
        QPointer<InstallBlock> weakBlock(block);
        QPointer<RebuiltPage> page = m_page;
        m_handlers([weakBlock, page](const QJsonObject& event) {
            // A rebuild deletes the block this handler was made for, and the handler itself can
            // outlive the tab, so both pointers are checked before use.
            if (!weakBlock) {
                return;
            }
            if (event.value(QStringLiteral("success")).toBool()) {
                // The rebuild asks for the printer's state again, so the ready tip replaces the
                // block once the core reports the printer as installed.
                if (page) {
                    page->rebuild();
                }
                return;
            }
            weakBlock->setError(event.value(QStringLiteral("msg")).toString());
        });
    }

    QWidget* incoming() {
        const common::PrinterOptions options = common::PrinterOptions::load(m_core);
        auto* card = new Card(m_shell, QStringLiteral("Incoming Print Jobs"));
        // The outer function fixes the option key, the inner one receives the chosen value. The
        // page and the shell's lifetime token go along as weak guards, because either may be gone
        // when the write ends.
        auto storeLocal = [this](const QString& key) {
            return [this, key](const QString& value) {
                utils::spawn(
                    RebuiltPage::writeThenRebuild(m_page, m_shell.alive, m_core.mainSetLocalOption(key, value), key),
                    "printer setting " + key.toStdString());
            };
        };
        const auto onAction = storeLocal(QString::fromLatin1(common::kPrinterJobActionKey));
        // clang-format off
        const std::pair<const char*, const char*> actions[] = {
            {"Dismiss", "dismiss"},
            {"use-the-default-printer-tip", ""},
            {"use-the-selected-printer-tip", "selected"},
        };
        // clang-format on
        for (const auto& [label, value] : actions) {
            card->addRow(
                new Radio(m_shell, QString::fromLatin1(value), options.action, QString::fromLatin1(label), onAction));
        }
        // Without printers there is no list at all. With printers it is shown for every action but
        // can be used only while the action is "selected".
        if (!options.printerNames.isEmpty()) {
            auto* printers =
                new widgets::ComboBox(m_shell, options.printerNames, options.printerNames, options.printerName,
                                      storeLocal(QString::fromLatin1(common::kPrinterSelectedNameKey)),
                                      options.action == QLatin1String("selected"));
            printers->setObjectName(QStringLiteral("printerNames"));
            card->addRow(printers);
        }
        card->addRow(new OptionCheckBox(m_shell, QStringLiteral("auto-print-tip"),
                                        QString::fromLatin1(common::kPrinterAutoPrintKey),
                                        {.enabled = options.action != QLatin1String("dismiss"), .isServer = false}));
        return card;
    }

    common::ShellContext& m_shell;
    common::ShellCore& m_core;
    InstallPrinterResultHandlers m_handlers;
    QPointer<RebuiltPage> m_page;
};

}  // namespace

QWidget* printerTab(common::ShellContext& shell, InstallPrinterResultHandlers handlers) {
    auto builder = std::make_shared<PrinterTabBuilder>(shell, std::move(handlers));
    auto* page = new RebuiltPage(QStringLiteral("printerTab"), [builder] { return builder->build(); });
    // Must come before the first rebuild: registerResult copies the page pointer while the card is
    // built, and a null copy would leave a successful installation without its rebuild.
    builder->attach(page);
    page->rebuild();
    return page;
}

QWidget* makePrinterTab(SettingsContext& context) {
    UiInstance* instance = &context.instance();
    // Adapts the plain handler to the coroutine form the event registration takes. The coroutine
    // never suspends, so `event` is not used after the call that delivered it.
    auto handlers = [instance](std::function<void(const QJsonObject&)> handler) {
        native_model::PlatformFFI::of(*instance).registerEventHandler(
            QStringLiteral("install-printer-res"), QStringLiteral("install-printer-res"),
            [handler = std::move(handler)](const QJsonObject& event) -> QCoro::Task<void> {
                handler(event);
                co_return;
            },
            true);
    };
    return printerTab(context.shell(), handlers);
}

}  // namespace quillmar::desktop::settings
