/*
 * Shows two keyboard pictures with radio buttons and stores the picked type through the session's
 * bridge. The window's `KBLayoutType` component holds the shared value that frames the picture and
 * checks the radio button. A pick does not change the widgets directly: it writes to the core,
 * reads the type back and sets the shared value, whose observers then redraw. Callbacks hold the
 * session weakly, so an open chooser does not keep it alive.
 */
#include "ui/desktop/widgets/kb_layout_type_chooser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/overlay.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::kb_layout_type_chooser {

namespace {

// The picture of one layout type, framed while it is the chosen one; a press picks it.
class KBImage : public QWidget {
  public:
    // `chosen` is kept by reference, so the observable must outlive the image.
    KBImage(const QString& type, const utils::Observable<QString>& chosen, std::function<void()> pick)
        : m_type(type), m_chosen(chosen), m_pick(std::move(pick)) {
        setObjectName(QStringLiteral("kbImage:") + type);
        // Leaves a 6 px margin around the 120 by 60 picture: 6 + 120 + 6 = 132 and 6 + 60 + 6 =
        // 72.
        setFixedSize(132, 72);
        chosen.bind(this, [this](const QString&) { update(); });
    }
    bool framed() const { return m_chosen.value() == m_type; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(QStringLiteral(":/assets/%1.svg").arg(m_type == kIso ? "kb_layout_iso" : "kb_layout_not_iso"))
            .render(&painter, QRectF(6, 6, 120, 60));
        if (framed()) {
            painter.setPen(QPen(QColor(0xFF2C8CFF), 2));
            // The 2 px pen is centred on the outline, so an inset of 1 px keeps the whole stroke
            // inside the widget.
            painter.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 6, 6);
        }
    }
    void mousePressEvent(QMouseEvent*) override { m_pick(); }

  private:
    QString m_type;
    const utils::Observable<QString>& m_chosen;
    std::function<void()> m_pick;
};

QCoro::Task<> pick(std::weak_ptr<model::FFI> weak, QString type) {
    auto ffi = weak.lock();
    if (!ffi) co_return;
    auto stored = ffi->bridge().setLocalKbLayoutType(type);
    // The strong reference is dropped before the wait, so a slow write does not prolong the
    // session's life; afterwards the session is looked up again and may be gone.
    ffi.reset();
    co_await stored;
    ffi = model::Alive(weak).lock();
    if (!ffi) co_return;
    ffi->instance().component<KBLayoutType>().value.set(ffi->bridge().getLocalKbLayoutType());
}

}  // namespace

KBLayoutType::KBLayoutType(UiInstance&) {}

QString getLocalPlatformForKBLayoutType(const QString&) { return QString(); }

void showKBLayoutTypeChooserIfNeeded(model::FFI& ffi, const QString& peerPlatform,
                                     widgets::OverlayDialogManager& dialogManager) {
    const QString localPlatform = getLocalPlatformForKBLayoutType(peerPlatform);
    if (localPlatform.isEmpty()) return;
    KBLayoutType& type = ffi.instance().component<KBLayoutType>();
    // Refreshes the shared value before testing it, so a choice stored earlier suppresses the
    // dialog. A value that is neither of the two known types counts as not chosen.
    type.value.set(ffi.bridge().getLocalKbLayoutType());
    if (type.value.value() != kIso && type.value.value() != kNotIso)
        showKBLayoutTypeChooser(ffi, localPlatform, dialogManager);
}

QWidget* makeKBLayoutTypeChooser(model::FFI& ffi) {
    UiInstance& instance = ffi.instance();
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    auto* chooser = new QWidget;
    chooser->setObjectName(QStringLiteral("kbLayoutTypeChooser"));
    auto* row = new QHBoxLayout(chooser);
    // The images and the click handlers below keep this reference, so the component must outlive
    // the chooser.
    const utils::Observable<QString>& chosen = instance.component<KBLayoutType>().value;
    for (const QString& type : {kIso, kNotIso}) {
        auto* column = new QVBoxLayout;
        auto choose = [weak, type] { utils::spawn(pick(weak, type), "keyboard layout type"); };
        column->addWidget(new KBImage(type, chosen, choose));
        auto* radio = new QRadioButton(type);
        radio->setObjectName(QStringLiteral("kbChoice:") + type);
        // Both buttons share one parent, where Qt would otherwise make them exclusive by itself
        // and refuse to uncheck the checked one. Here the shared value alone decides which is
        // checked.
        radio->setAutoExclusive(false);
        radio->setChecked(chosen.value() == type);
        chosen.bind(radio, [radio, type](const QString& value) { radio->setChecked(value == type); });
        QObject::connect(radio, &QRadioButton::clicked, radio, [radio, choose, &chosen, type] {
            // Qt has already toggled the button when `clicked` arrives, so this puts back the
            // stored state until the write is confirmed. With ISO stored, a click on "Not ISO" is
            // undone here and shows only once `pick` sets the value; a click on ISO stays checked.
            radio->setChecked(chosen.value() == type);
            choose();
        });
        column->addWidget(radio);
        row->addLayout(column);
    }
    return chooser;
}

void showKBLayoutTypeChooser(model::FFI& ffi, const QString& localPlatform,
                             widgets::OverlayDialogManager& dialogManager) {
    std::weak_ptr<model::FFI> weak = ffi.weak_from_this();
    (void)dialogManager.show<bool>([weak, localPlatform](widgets::DialogScope<bool>& scope) -> QWidget* {
        auto* title = new QLabel(scope.context.translate(QStringLiteral("Select local keyboard type")) +
                                 QStringLiteral(" (") + localPlatform + QLatin1Char(')'));
        // Keeps the label from interpreting the translated text or the platform name as rich text.
        title->setTextFormat(Qt::PlainText);
        auto close = scope.close;
        auto* button = widgets::dialogButton(scope.context, QStringLiteral("Close"), [close] { close(std::nullopt); });
        auto ffi = weak.lock();
        // If the session ended before the dialog is built, the content is blank but the Close
        // button still works.
        QWidget* content = ffi ? makeKBLayoutTypeChooser(*ffi) : new QWidget;
        return new widgets::CustomAlertDialog(scope.context, title, content, {button}, {},
                                              [close] { close(std::nullopt); });
    });
}

}  // namespace quillmar::kb_layout_type_chooser
