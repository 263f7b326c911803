/*
 * Builds the confirmation dialog for an incoming print job and turns the user's answer into a
 * printer name and stored options. buildDialog loads the options into one shared
 * PrinterDialogState; the rows, radio buttons and check boxes write to its observables and follow
 * them, so they stay in step without knowing each other. The OK and Cancel handlers read the final
 * values from the same state, and the first of them to run settles the request. The state lives as
 * long as a widget or handler still holds it.
 */
#include "ui/common/widgets/printer_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include "ui/common/options.h"
#include "ui/common/printer_options.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/dialog.h"
#include "ui/utils/observable.h"
#include "ui/utils/spawn.h"

namespace quillmar::dialog {

namespace {

using widgets::DialogScope;

const QString kSelected = QStringLiteral("selected");
constexpr int kMinRows = 3;
constexpr int kMaxRows = 8;
constexpr int kRowRadius = 5;
constexpr int kRowTextSize = 14;
constexpr int kRowTextInset = 10;

// What one open dialog shows and changes; made anew each time its content is built.
struct PrinterDialogState {
    utils::Observable<bool> saveSettings;
    utils::Observable<bool> dontShowAgain{false};
    utils::Observable<QString> selectedPrinter;
    // "" (the default printer) or "selected".
    utils::Observable<QString> action;
    QStringList printerNames;
    // Set by the first OK or Cancel: one answer per request, whatever else is still queued.
    bool answered = false;
};

// One printer of the list: its name on a rounded fill that marks the selected printer.
class PrinterRow : public QWidget {
  public:
    PrinterRow(common::ShellContext& context, std::shared_ptr<PrinterDialogState> state, QString name)
        : m_context(context), m_state(std::move(state)), m_name(std::move(name)) {
        setObjectName(QStringLiteral("printerRow:") + m_name);
        setFixedHeight(kPrinterRowHeight);
        // One callback serves both observables, so it ignores the value it is handed and reads the
        // state instead. The hand cursor shows only while a click would have an effect, which
        // matches the test in mouseReleaseEvent.
        const auto repaint = [this](const QString&) {
            setCursor(m_state->action.value() == kSelected ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        };
        repaint(QString());
        m_state->action.bind(this, repaint);
        m_state->selectedPrinter.bind(this, repaint);
    }

    QColor fill() const {
        // Rows are matched by name. With the default printer in use the remembered choice stays
        // marked, at half opacity, and regains full colour once the action is "selected" again.
        if (m_state->selectedPrinter.value() != m_name) {
            return theme::toColor(m_context.themeData().cardColor);
        }
        QColor accent = theme::toColor(kPrinterAccent);
        if (m_state->action.value() != kSelected) {
            accent.setAlphaF(0.5);
        }
        return accent;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill());
        painter.drawRoundedRect(rect(), kRowRadius, kRowRadius);
        QFont text = font();
        text.setPixelSize(kRowTextSize);
        painter.setFont(text);
        painter.setPen(theme::toColor(m_context.themeData().textColor));
        const QRect area = rect().adjusted(kRowTextInset, 0, -kRowTextInset, 0);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(text).elidedText(m_name, Qt::ElideRight, area.width()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release inside the row, so dragging off before letting go leaves the choice
        // alone; so does a click while the default printer is in use.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_state->action.value() == kSelected) {
            m_state->selectedPrinter.set(m_name);
        }
    }

  private:
    common::ShellContext& m_context;
    std::shared_ptr<PrinterDialogState> m_state;
    QString m_name;
};

QWidget* printerList(common::ShellContext& context, const std::shared_ptr<PrinterDialogState>& state) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("printerList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The fixed height comes from the clamped row count: with 30-pixel rows, one printer gives 90
    // and twelve give 240, where the vertical scroll bar reaches the rest.
    scroll->setFixedSize(kPrinterListWidth, printerListHeight(static_cast<int>(state->printerNames.size())));
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const QString& name : state->printerNames) {
        column->addWidget(new PrinterRow(context, state, name));
    }
    // Takes up the spare height when there are fewer printers than visible rows, keeping the rows
    // packed at the top.
    column->addStretch(1);
    scroll->setWidget(rows);
    return scroll;
}

// The two radio buttons of the action; choosing one (by pointer, its text or the keyboard) sets
// the action, and the action decides which one is checked.
QWidget* actionRadios(common::ShellContext& context, const std::shared_ptr<PrinterDialogState>& state) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(box);
    const auto radio = [&](const QString& value, const QString& name, const QString& tip) {
        auto* button = new QRadioButton(context.translate(tip));
        button->setObjectName(QStringLiteral("printerAction:") + name);
        group->addButton(button);
        // Switching buttons emits toggled twice, once for the button going off; only the one going
        // on writes the action. Writing it leads to check, but setChecked on a checked button
        // emits nothing, so the circle ends there.
        QObject::connect(button, &QRadioButton::toggled, button, [state, value](bool on) {
            if (on) {
                state->action.set(value);
            }
        });
        column->addWidget(button);
        return button;
    };
    QRadioButton* useDefault =
        radio(QString(), QStringLiteral("default"), QStringLiteral("use-the-default-printer-tip"));
    QRadioButton* useSelected = radio(kSelected, kSelected, QStringLiteral("use-the-selected-printer-tip"));
    const auto check = [useDefault, useSelected](const QString& action) {
        (action == kSelected ? useSelected : useDefault)->setChecked(true);
    };
    // Runs with the handlers already connected, so an action that is neither empty nor "selected"
    // checks the default button, and its toggled signal resets the action to empty.
    check(state->action.value());
    state->action.bind(box, check);
    return box;
}

using Flag = utils::Observable<bool> PrinterDialogState::*;

// A box and its text that toggle one of the dialog's flags.
QCheckBox* flagBox(common::ShellContext& context, const std::shared_ptr<PrinterDialogState>& state, Flag flag,
                   const QString& tip) {
    auto* box = new QCheckBox(context.translate(tip));
    box->setObjectName(QStringLiteral("check:") + tip);
    // Set before the connection, so showing the loaded value does not write it back. Later changes
    // go both ways and stop once box and flag agree.
    box->setChecked(((*state).*flag).value());
    QObject::connect(box, &QCheckBox::toggled, box, [state, flag](bool on) { ((*state).*flag).set(on); });
    ((*state).*flag).bind(box, [box](bool on) { box->setChecked(on); });
    return box;
}

QWidget* buildDialog(DialogScope<bool>& scope, const std::function<void(const QString&)>& respond) {
    common::ShellContext& ctx = scope.context;
    common::ShellCore& core = ctx.core;
    const common::PrinterOptions options = common::PrinterOptions::load(core);
    auto state = std::make_shared<PrinterDialogState>();
    state->saveSettings.set(common::mainGetLocalBoolOptionSync(core, QLatin1String(common::kPrinterDialogSaveKey)));
    state->selectedPrinter.set(options.printerName);
    // "dismiss" is what cancel stores below; it has no radio button, so the dialog starts at the
    // default printer.
    state->action.set(options.action == QLatin1String("dismiss") ? QString() : options.action);
    state->printerNames = options.printerNames;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* tip = new QLabel(ctx.translate(QStringLiteral("print-incoming-job-confirm-tip")));
    tip->setObjectName(QStringLiteral("printerJobTip"));
    tip->setWordWrap(true);
    column->addWidget(tip);
    column->addWidget(actionRadios(ctx, state));
    column->addWidget(printerList(ctx, state));
    column->addWidget(flagBox(ctx, state, &PrinterDialogState::saveSettings, QStringLiteral("save-settings-tip")));
    column->addWidget(flagBox(ctx, state, &PrinterDialogState::dontShowAgain, QStringLiteral("dont-show-again-tip")));
    // The box stores itself at every change: the next dialog opens with it as the user left it.
    state->saveSettings.bind(content, [&core](bool on) {
        utils::spawn(common::mainSetLocalBoolOption(core, QLatin1String(common::kPrinterDialogSaveKey), on),
                     "store printer dialog save");
    });

    // Copied out of the scope, which is only borrowed for this call, while the handlers run later
    // from the buttons. They hold core by reference, so it must outlive the dialog.
    auto close = scope.close;
    auto submit = [state, &core, respond, close] {
        // exchange returns the old flag, so the first answer sees false and goes on, while a
        // queued second one, such as Enter right after a click on OK, sees true and leaves.
        if (std::exchange(state->answered, true)) {
            return;
        }
        const QString action = state->action.value();
        // The default printer is answered as an empty name even if a row is still marked, and that
        // empty name is also what gets stored.
        const QString printerName = action.isEmpty() ? QString() : state->selectedPrinter.value();
        respond(printerName);
        if (state->saveSettings.value() || state->dontShowAgain.value()) {
            utils::spawn(core.mainSetLocalOption(QLatin1String(common::kPrinterSelectedNameKey), printerName),
                         "store selected printer");
            utils::spawn(core.mainSetLocalOption(QLatin1String(common::kPrinterJobActionKey), action),
                         "store printer job action");
        }
        // Ticking this box also turns on automatic printing; the save box alone stores only the
        // printer and the action.
        if (state->dontShowAgain.value()) {
            utils::spawn(common::mainSetLocalBoolOption(core, QLatin1String(common::kPrinterAutoPrintKey), true),
                         "store printer auto print");
        }
        close(true);
    };
    auto cancel = [state, &core, close] {
        if (std::exchange(state->answered, true)) {
            return;
        }
        // The core is not told: a cancelled job simply stays unprinted.
        if (state->dontShowAgain.value()) {
            // Only the action is overwritten; the stored printer name keeps its earlier value.
            utils::spawn(
                core.mainSetLocalOption(QLatin1String(common::kPrinterJobActionKey), QStringLiteral("dismiss")),
                "store printer job action");
        }
        close(std::nullopt);
    };
    auto* title = new QLabel(ctx.translate(QStringLiteral("Incoming Print Job")));
    return new widgets::CustomAlertDialog(
        ctx, title, content,
        {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, widgets::Icon::close, true),
         widgets::dialogButton(ctx, QStringLiteral("OK"), submit, widgets::Icon::done)},
        submit, cancel, kPrinterListWidth);
}

}  // namespace

int printerListHeight(int printerCount) { return kPrinterRowHeight * std::clamp(printerCount, kMinRows, kMaxRows); }

// The callback is moved into the builder and stays there, because the content can be built more
// than once; each build copies it into its own submit handler. The dialog's result is dropped,
// since respond has already carried the answer.
void showPrinterRequestDialog(widgets::OverlayDialogManager& dialogManager,
                              std::function<void(const QString& printerName)> respond) {
    (void)dialogManager.show<bool>(
        [respond = std::move(respond)](DialogScope<bool>& scope) -> QWidget* { return buildDialog(scope, respond); });
}

}  // namespace quillmar::dialog
