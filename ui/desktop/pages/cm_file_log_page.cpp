/*
 * Turns the shown job table into a column of cards, or into one placeholder card when the table is
 * empty. A table or brightness change leads to rebuild, which throws away the old content and
 * makes it afresh, so no widget has to be matched to a row. cmFileLogRowTexts first decides which
 * texts a row has; rebuild then leaves out a total, speed or status that is empty, and the bar
 * when the fraction is negative. m_content points to the content now in the layout and is null
 * until the first rebuild.
 */
#include "ui/desktop/pages/cm_file_log_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTransform>
#include <QVBoxLayout>

#include <cmath>

#include "ui/common/common_utils.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/small_views.h"

namespace quillmar::desktop::cm_detail {

namespace {

constexpr int kIconColumnWidth = 50;
constexpr int kEmptyIconHeight = 40;
constexpr int kRowIconSize = 20;

// The label is the untranslated text and goes through the scope's tr before it is shown. With
// `turned` set the icon is rotated by half a turn, so both transfer directions share one arrow
// image.
struct ActionLook {
    const char* icon;
    const char* label;
    bool turned;
};

std::optional<ActionLook> actionLook(model::CmFileAction action) {
    switch (action) {
        case model::CmFileAction::none:
            return std::nullopt;
        case model::CmFileAction::remoteToLocal:
            return ActionLook{":/assets/arrow.svg", "Send", false};
        case model::CmFileAction::localToRemote:
            return ActionLook{":/assets/arrow.svg", "Receive", true};
        case model::CmFileAction::remove:
            return ActionLook{":/assets/cm_delete.svg", "Delete", false};
        case model::CmFileAction::createDir:
            return ActionLook{":/assets/cm_new_folder.svg", "Create Folder", false};
        case model::CmFileAction::rename:
            return ActionLook{":/assets/cm_move.svg", "Rename", false};
    }
    // The switch has no default, so a compiler can warn when an enumerator is added; a value
    // outside the enumerators ends here and is treated like a row without action.
    return std::nullopt;
}

// The plain text format matters because QLabel otherwise detects markup by itself, and a file name
// that looks like HTML would be rendered instead of shown literally.
QLabel* plain(const QString& objectName, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The style is tied to the object name so that it does not spread to the labels inside. A caller
// that renames the frame has to set a sheet with the new name, as rebuild does for the empty card.
QFrame* card(const theme::ThemeData& theme) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("cmFileLogCard"));
    frame->setStyleSheet(QStringLiteral("QFrame#cmFileLogCard { background: %1; border-radius: 8px; }")
                             .arg(theme::toColor(theme.cardColor).name(QColor::HexArgb)));
    return frame;
}

}  // namespace

CmFileLogRowTexts cmFileLogRowTexts(const model::CmFileLog& row, const CmScope& scope) {
    CmFileLogRowTexts texts;
    if (const std::optional<ActionLook> look = actionLook(row.action)) {
        texts.actionLabel = scope.tr(QString::fromLatin1(look->label));
    }
    texts.fileName = row.fileName;
    // A total of 0 counts as unknown, which also keeps the division below from dividing by zero.
    const bool sized = row.totalSize > 0;
    const bool running = row.state == model::JobState::inProgress;
    if (sized) {
        texts.total = scope.tr(QStringLiteral("Total")) + QStringLiteral(" ") +
                      common::readableFileSize(static_cast<double>(row.totalSize));
    }
    if (sized && running) {
        texts.speed = scope.tr(QStringLiteral("Speed")) + QStringLiteral(" ") + common::readableFileSize(row.speed) +
                      QStringLiteral("/s");
        // With 512 of 2048 done, the fraction is 0.25 and the text "25%".
        texts.fraction = static_cast<double>(row.finishedSize) / static_cast<double>(row.totalSize);
        texts.progress = QString::number(std::lround(texts.fraction * 100)) + QStringLiteral("%");
    }
    // Only the two transfer directions have a status, and only when they are not running. A
    // running transfer of unknown size therefore shows neither speed nor status.
    const bool transfer =
        row.action == model::CmFileAction::remoteToLocal || row.action == model::CmFileAction::localToRemote;
    if (transfer && !running) {
        texts.status = row.display([&scope](const QString& t) { return scope.tr(t); });
    }
    return texts;
}

FileTransferLogPage::FileTransferLogPage(const CmScope& scope, QWidget* parent) : QWidget(parent), m_scope(scope) {
    setObjectName(QStringLiteral("cmFileTransferLogPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    scope.files().shownJobTable.bind(this, [this](const QList<model::CmFileLog>& rows) { rebuild(rows); });
    // Colours are fixed in the style sheets and pixmaps when these are built, so a brightness
    // change needs a rebuild from the current rows.
    scope.context.brightness.bind(this, [this](theme::Brightness) { rebuild(m_scope.files().shownJobTable.value()); });
    rebuild(scope.files().shownJobTable.value());
}

void FileTransferLogPage::rebuild(const QList<model::CmFileLog>& rows) {
    const theme::ThemeData& theme = m_scope.context.themeData();
    int scrolled = 0;
    // The position has to be read before the old content is dropped. The cast gives null on the
    // first run and for the empty card, which is a plain QFrame, and the position then stays 0.
    if (auto* old = qobject_cast<QScrollArea*>(m_content)) {
        scrolled = old->verticalScrollBar()->value();
    }
    if (m_content != nullptr) {
        // Deletion waits for the event loop, so the old content is taken out of the layout and
        // hidden now; otherwise it could still be seen beside the new one.
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    if (rows.isEmpty()) {
        QFrame* empty = card(theme);
        empty->setObjectName(QStringLiteral("cmFileLogEmpty"));
        empty->setStyleSheet(QStringLiteral("QFrame#cmFileLogEmpty { background: %1; border-radius: 8px; }")
                                 .arg(theme::toColor(theme.cardColor).name(QColor::HexArgb)));
        auto* inner = new QVBoxLayout(empty);
        inner->addStretch(1);
        auto* icon = new QLabel;
        icon->setPixmap(widgets::svgPixmap(QStringLiteral(":/assets/transfer.svg"), kEmptyIconHeight,
                                           theme::toColor(theme.tabLabelColor)));
        icon->setAlignment(Qt::AlignCenter);
        inner->addWidget(icon);
        QLabel* text =
            plain(QStringLiteral("cmFileLogEmptyText"), m_scope.tr(QStringLiteral("No transfers in progress")));
        QFont font = text->font();
        font.setPointSizeF(font.pointSizeF() * 1.2);
        text->setFont(font);
        text->setAlignment(Qt::AlignCenter);
        inner->addWidget(text);
        inner->addStretch(1);
        m_content = empty;
        layout()->addWidget(empty);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("cmFileLogList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#cmFileLogList { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("cmFileLogRows"));
    list->setStyleSheet(QStringLiteral("QWidget#cmFileLogRows { background: transparent; }"));
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(6);
    const QColor iconColour = theme::toColor(theme.textColor);
    for (const model::CmFileLog& row : rows) {
        const CmFileLogRowTexts texts = cmFileLogRowTexts(row, m_scope);
        QFrame* frame = card(theme);
        frame->setProperty("logRow", row.id);
        auto* line = new QHBoxLayout(frame);
        auto* iconLabel = new QWidget;
        iconLabel->setObjectName(QStringLiteral("cmFileLogAction"));
        iconLabel->setFixedWidth(kIconColumnWidth);
        auto* iconColumn = new QVBoxLayout(iconLabel);
        iconColumn->setContentsMargins(0, 0, 0, 0);
        // A row without action still gets the empty fixed-width column, so the file names line up
        // across rows.
        if (const std::optional<ActionLook> look = actionLook(row.action)) {
            QPixmap pixmap = widgets::svgPixmap(QString::fromLatin1(look->icon), kRowIconSize, iconColour);
            if (look->turned) {
                pixmap = pixmap.transformed(QTransform().rotate(180));
            }
            auto* icon = new QLabel;
            icon->setPixmap(pixmap);
            icon->setAlignment(Qt::AlignCenter);
            iconColumn->addWidget(icon);
            QLabel* label = plain(QStringLiteral("cmFileLogActionLabel"), texts.actionLabel);
            label->setAlignment(Qt::AlignCenter);
            QFont small = label->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            label->setFont(small);
            iconColumn->addWidget(label);
        }
        line->addWidget(iconLabel);
        auto* details = new QVBoxLayout;
        details->addWidget(plain(QStringLiteral("cmFileLogName"), texts.fileName));
        for (const auto& [name, text] :
             {std::pair{"cmFileLogTotal", texts.total}, std::pair{"cmFileLogSpeed", texts.speed},
              std::pair{"cmFileLogStatus", texts.status}}) {
            if (!text.isEmpty()) {
                details->addWidget(plain(QString::fromLatin1(name), text));
            }
        }
        // The default of -1 means no bar, while a sized transfer that has just begun has 0.0 and
        // gets an empty one.
        if (texts.fraction >= 0) {
            auto* bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("cmFileLogProgress"));
            bar->setRange(0, 1000);
            // QProgressBar ignores a value outside its range, so the fraction is clamped first;
            // 0.256 becomes 256 of 1000, a finer step than whole percents.
            bar->setValue(static_cast<int>(std::lround(std::clamp(texts.fraction, 0.0, 1.0) * 1000)));
            bar->setTextVisible(false);
            bar->setFixedHeight(8);
            auto* progress = new QHBoxLayout;
            progress->addWidget(bar, 1);
            progress->addWidget(plain(QStringLiteral("cmFileLogPercent"), texts.progress));
            details->addLayout(progress);
        }
        line->addLayout(details, 1);
        listColumn->addWidget(frame);
    }
    listColumn->addStretch(1);
    scroll->setWidget(list);
    scroll->verticalScrollBar()->setValue(scrolled);
    m_content = scroll;
    layout()->addWidget(scroll);
}

}  // namespace quillmar::desktop::cm_detail
