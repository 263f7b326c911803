/*
 * Shows a job table as a column of cards and keeps it in step with the table. Each table change
 * reaches TransferListView::rebuild(), which matches the number of cards to the number of jobs and
 * then has every card redraw itself through showJob(). Buttons go the other way: a card calls the
 * JobController with the ID it currently shows, and the result comes back as a table change.
 * Colours take a separate path, from the brightness observable through applyTheme() to one style
 * sheet and to the icons, which are painted as pixmaps.
 */
#include "ui/desktop/pages/transfer_list_view.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/common/common_utils.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/theme/theme_colors.h"
#include "ui/common/widgets/icons.h"
#include "ui/desktop/widgets/delayed_tooltip.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr int kTooltipDelayMs = 500;
constexpr int kJobIconSize = 26;
constexpr int kButtonIconSize = 18;
constexpr int kPlaceholderIconSize = 40;
const QString kDots = QStringLiteral("...");

// Written as #AARRGGBB, the form with alpha that Qt style sheets read.
QString css(quint32 argb) { return theme::toColor(argb).name(QColor::HexArgb); }

// What a card's icon shows.
widgets::Icon jobIcon(const model::JobProgress& job) {
    // The direction counts for transfers only; a job of another type shows the delete icon
    // whatever isRemote says.
    if (job.type != model::JobType::transfer) return widgets::Icon::deleteIcon;
    return job.isRemote ? widgets::Icon::arrowBack : widgets::Icon::arrowForward;
}

// Makes the same choice as jobIcon(), as a name for the card icon's "glyph" property. Change the
// two together.
const char* jobGlyphName(const model::JobProgress& job) {
    if (job.type != model::JobType::transfer) return "delete";
    return job.isRemote ? "receive" : "send";
}

QToolButton* iconButton(const QString& name, const QString& tooltip) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The relative luminance of an opaque colour, from 0 (black) to 1 (white).
double luminance(const QColor& colour) {
    // Undoes the sRGB transfer curve, because the weights below hold for linear light only. A
    // channel of 0.5 becomes about 0.214.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// How far apart two luminances are to the eye: from 1 (the same) to 21 (black and white).
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The colour of the percentage drawn on a progress bar, which lies over its track or its filled
// part: black or white, whichever stands out more against the less different of the two.
QColor progressTextColor(const QColor& track, const QColor& chunk) {
    // With a track of luminance 0.8 and a chunk of 0.2, black has contrasts of 17 and 5, white
    // about 1.24 and 4.2. The worst cases are 5 against 1.24, so black is chosen; a tie also goes
    // to black.
    const double behind[] = {luminance(track), luminance(chunk)};
    const auto worst = [&](double text) { return std::min(contrast(text, behind[0]), contrast(text, behind[1])); };
    return worst(0.0) >= worst(1.0) ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace

QString elideStart(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    // The longest end that fits after the dots: the widths of ends grow with their length.
    qsizetype low = 0;
    // Binary search over the number of trailing characters kept. An end of `low` characters is
    // known to fit, or low is 0, and anything longer than `high` is taken not to fit.
    qsizetype high = text.size();
    while (low < high) {
        // Rounded up so that the range shrinks at every step. With low 3 and high 4, rounding down
        // would try 3 again, set low to 3 and never finish.
        const qsizetype keep = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(kDots + text.right(keep)) <= width)
            low = keep;
        else
            high = keep - 1;
    }
    QString end = text.right(low);
    // Never half a character.
    if (!end.isEmpty() && end.front().isLowSurrogate()) end.remove(0, 1);
    // With nothing kept this is the dots alone, even where they are wider than the given width.
    return kDots + end;
}

double transferFraction(const model::JobProgress& job) {
    // Also keeps the division below from a zero total. Otherwise 150 of 200 bytes gives 0.75, and
    // 250 of 200 is held at 1.
    if (job.totalSize <= 0) return 0;
    return std::clamp(static_cast<double>(job.finishedSize) / static_cast<double>(job.totalSize), 0.0, 1.0);
}

QString failureReason(const model::JobProgress& job) {
    // Empty for a cancelled job even when its state is an error; showJob() hides the reason line
    // on an empty result.
    if (job.state != model::JobState::error || job.cancelled()) return {};
    return job.err;
}

StartElidedLabel::StartElidedLabel(QWidget* parent) : QLabel(parent) {
    // Paths are shown literally: one that contains "<b>" must not be taken for rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The text follows the width it is given, never the other way round.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
}

// The whole text is kept apart from the label's own text(), which holds the shortened form. Each
// resize elides from m_full again, so widening the label brings back what was cut.
void StartElidedLabel::setFullText(const QString& text) {
    m_full = text;
    elide();
}

void StartElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

// Measures with the label's present font and the width inside its margins. The ignored horizontal
// size policy keeps the new text from asking for another width.
void StartElidedLabel::elide() { setText(elideStart(m_full, fontMetrics(), contentsRect().width())); }

// One job's card; a card is reused for whichever job its place in the list shows.
class JobCard : public QFrame {
  public:
    // Builds the widgets once and leaves them blank; showJob() fills them in and applyTheme()
    // supplies the icon colours.
    JobCard(UiInstance& instance, model::JobController& jobs) : m_instance(instance), m_jobs(jobs) {
        setObjectName(QStringLiteral("jobCard"));
        setAttribute(Qt::WA_StyledBackground, true);
        utils::Timers& timers = common::ShellWindow::of(instance).context().timers;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 6, 8);
        row->setSpacing(8);

        m_icon = new QLabel;
        m_icon->setObjectName(QStringLiteral("jobIcon"));
        m_icon->setFixedSize(kJobIconSize, kJobIconSize);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);

        auto* details = new QVBoxLayout;
        details->setSpacing(3);
        m_path = new StartElidedLabel;
        m_path->setObjectName(QStringLiteral("jobPath"));
        // The text is fetched through the callback and not fixed here, so a reused card gives the
        // path of the job it shows now, in full.
        new DelayedTooltip(m_path, timers, kTooltipDelayMs, [this] { return plainTooltip(m_path->fullText()); });
        details->addWidget(m_path);
        m_status = new QLabel;
        m_status->setObjectName(QStringLiteral("jobStatus"));
        m_status->setTextFormat(Qt::PlainText);
        QFont small = m_status->font();
        // Relative to the label's own font, so 10 pt becomes 8.5 pt. The reason line below uses
        // the same font.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        m_status->setFont(small);
        // A long status must not widen the card; its tooltip carries the whole text.
        m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        new DelayedTooltip(m_status, timers, kTooltipDelayMs, [this] { return plainTooltip(m_status->text()); });
        details->addWidget(m_status);
        m_reason = new QLabel;
        m_reason->setObjectName(QStringLiteral("jobReason"));
        m_reason->setTextFormat(Qt::PlainText);
        m_reason->setWordWrap(true);
        m_reason->setFont(small);
        m_reason->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        details->addWidget(m_reason);
        m_progress = new QProgressBar;
        m_progress->setObjectName(QStringLiteral("jobProgress"));
        m_progress->setRange(0, 100);
        m_progress->setTextVisible(true);
        m_progress->setFixedHeight(14);
        details->addWidget(m_progress);
        row->addLayout(details, 1);

        m_resume = iconButton(QStringLiteral("resumeButton"), common::translate(instance, QStringLiteral("Resume")));
        // Reads m_id when clicked, not when connected, because the card may have passed to another
        // job since.
        connect(m_resume, &QToolButton::clicked, this, [this] { m_jobs.resumeJob(m_id); });
        row->addWidget(m_resume, 0, Qt::AlignVCenter);
        m_delete = iconButton(QStringLiteral("deleteButton"), common::translate(instance, QStringLiteral("Delete")));
        connect(m_delete, &QToolButton::clicked, this, [this] { remove(); });
        row->addWidget(m_delete, 0, Qt::AlignVCenter);
    }

    // Must set or hide everything that depends on the job, as the card may still carry the state
    // of the one it showed before.
    void showJob(const model::JobProgress& job) {
        m_id = job.id;
        m_job = job;
        setProperty("jobId", job.id);
        m_icon->setProperty("glyph", QString::fromLatin1(jobGlyphName(job)));
        m_path->setFullText(job.path);
        m_status->setText(job.getStatus([this](const QString& key) { return common::translate(m_instance, key); }));
        const QString reason = failureReason(job);
        m_reason->setText(reason.isEmpty() ? QString() : common::translate(m_instance, reason));
        m_reason->setVisible(!reason.isEmpty());
        const bool running = job.type == model::JobType::transfer && job.state == model::JobState::inProgress;
        if (running) {
            // Rounded to the nearest whole, so one byte of three reads 33% and a transfer at 99.6%
            // already reads 100%.
            const int percent = static_cast<int>(std::lround(transferFraction(job) * 100));
            m_progress->setValue(percent);
            m_progress->setFormat(QString::number(percent) + QStringLiteral("%"));
        }
        // Set outside the branch so that a card last used for a running transfer loses its bar.
        m_progress->setVisible(running);
        m_resume->setVisible(job.state == model::JobState::paused);
        paintIcons();
    }

    void applyTheme(const theme::ThemeData& data) {
        // Keeps the address, not a copy: the theme data has to stay in place until the next call
        // hands over another.
        m_theme = &data;
        paintIcons();
    }

  private:
    // Delete: the row leaves the table first, then the core cancels the job, whatever its state.
    void remove() {
        // Copied first because removing the job can rebuild the list at once and give this card
        // the next job. With jobs 4 and 5 listed, deleting 4 would leave m_id at 5, and the wrong
        // job would be cancelled.
        const int id = m_id;
        m_jobs.removeJob(id);
        utils::spawn(m_jobs.cancelJob(id), "cancel job");
    }

    void paintIcons() {
        // showJob() and applyTheme() both end here, in whichever order they come; until a theme is
        // set there are no colours to paint with.
        if (m_theme == nullptr) return;
        const QColor text = theme::toColor(m_theme->textColor);
        m_icon->setPixmap(widgets::iconPixmap(jobIcon(m_job), kJobIconSize, text, devicePixelRatioF()));
        const QColor hint = theme::toColor(m_theme->hintColor);
        m_resume->setIcon(QIcon(widgets::iconPixmap(widgets::Icon::refresh, kButtonIconSize, hint)));
        m_delete->setIcon(QIcon(widgets::iconPixmap(widgets::Icon::close, kButtonIconSize, hint)));
    }

    UiInstance& m_instance;
    model::JobController& m_jobs;
    // Borrowed, and null until the first applyTheme().
    const theme::ThemeData* m_theme = nullptr;
    // A copy of the job last shown, which lets a theme change repaint the icon without the table.
    model::JobProgress m_job;
    int m_id = 0;
    QLabel* m_icon = nullptr;
    StartElidedLabel* m_path = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_reason = nullptr;
    QProgressBar* m_progress = nullptr;
    QToolButton* m_resume = nullptr;
    QToolButton* m_delete = nullptr;
};

// The layouts have to stand before the first rebuild(), which inserts cards and switches between
// placeholder and scroll area.
TransferListView::TransferListView(UiInstance& instance, model::JobController& jobs, QWidget* parent)
    : QWidget(parent), m_instance(instance), m_jobs(jobs) {
    setObjectName(QStringLiteral("transferList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_placeholder = new QFrame;
    m_placeholder->setObjectName(QStringLiteral("noTransfers"));
    m_placeholder->setAttribute(Qt::WA_StyledBackground, true);
    auto* centred = new QVBoxLayout(m_placeholder);
    centred->addStretch(1);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("noTransfersIcon"));
    icon->setAlignment(Qt::AlignCenter);
    centred->addWidget(icon);
    auto* text = new QLabel(common::translate(instance, QStringLiteral("No transfers in progress")));
    text->setObjectName(QStringLiteral("noTransfersText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    centred->addWidget(text);
    centred->addStretch(1);
    column->addWidget(m_placeholder, 1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("transferScroll"));
    // The content takes the viewport's width. As there is no horizontal scroll bar either, long
    // paths are elided and don't run out of view.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("transferCards"));
    m_cardLayout = new QVBoxLayout(content);
    m_cardLayout->setContentsMargins(6, 6, 6, 6);
    m_cardLayout->setSpacing(6);
    // This stretch stays the last item and holds the cards at the top; rebuild() inserts in front
    // of it.
    m_cardLayout->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    m_tableSubscription = jobs.jobTable.subscribe([this](const QList<model::JobProgress>& table) { rebuild(table); });
    applyTheme();
    common::ShellWindow::of(instance).context().brightness.bind(this, [this](theme::Brightness) { applyTheme(); });
    // Shows the jobs that are already in the table when the view is made.
    rebuild(jobs.jobTable.value());
}

// Ends the subscription before the child widgets go, so that no table change can reach rebuild()
// with its cards half destroyed.
TransferListView::~TransferListView() { m_tableSubscription.reset(); }

// Cards belong to positions, not to jobs. When the table shrinks from three jobs to two, the last
// card goes and the other two are filled anew, whichever job was removed.
void TransferListView::rebuild(const QList<model::JobProgress>& table) {
    const auto count = static_cast<std::size_t>(table.size());
    // A card that goes may be the one whose button is being handled: it goes on the next turn.
    while (m_cards.size() > count) {
        JobCard* card = m_cards.back();
        m_cards.pop_back();
        // Hidden and taken out of the layout now, since the card remains a child of the content
        // widget until its deferred deletion.
        card->hide();
        m_cardLayout->removeWidget(card);
        card->deleteLater();
    }
    const theme::ThemeData& data = common::ShellWindow::of(m_instance).context().themeData();
    while (m_cards.size() < count) {
        auto* card = new JobCard(m_instance, m_jobs);
        card->applyTheme(data);
        // The index equals the number of cards so far, which is the place just before the stretch.
        m_cardLayout->insertWidget(static_cast<int>(m_cards.size()), card);
        m_cards.push_back(card);
    }
    // Runs once the counts match, so each index is valid in both lists.
    for (std::size_t i = 0; i < count; ++i) m_cards[i]->showJob(table[static_cast<qsizetype>(i)]);
    m_placeholder->setVisible(table.isEmpty());
    m_scroll->setVisible(!table.isEmpty());
}

void TransferListView::applyTheme() {
    const theme::ThemeData& data = common::ShellWindow::of(m_instance).context().themeData();
    // The selectors go by object name, so renaming a widget drops its colours. The border colour
    // (%5) doubles as the progress track, and %7 is the percentage's colour worked out from that
    // track and the chunk (%6).
    setStyleSheet(QStringLiteral("#transferList, #transferScroll, #transferCards { background: %1; }"
                                 "#noTransfers, #jobCard { background: %2; border-radius: 8px; }"
                                 "#noTransfersText, #jobPath { color: %3; }"
                                 "#jobStatus, #jobReason { color: %4; }"
                                 "#jobProgress { background: %5; border: none; border-radius: 3px; color: %7;"
                                 " text-align: center; }"
                                 "#jobProgress::chunk { background: %6; border-radius: 3px; }")
                      .arg(css(data.scaffoldBackground), css(data.cardColor), css(data.textColor), css(data.hintColor),
                           css(data.colors.border), css(data.primary),
                           progressTextColor(theme::toColor(data.colors.border), theme::toColor(data.primary))
                               .name(QColor::HexArgb)));
    // Pixmaps don't follow the style sheet, so the placeholder's icon is painted again here and
    // the cards repaint their own below.
    if (auto* icon = findChild<QLabel*>(QStringLiteral("noTransfersIcon")))
        icon->setPixmap(widgets::iconPixmap(widgets::Icon::transfer, kPlaceholderIconSize,
                                            theme::toColor(data.hintColor), devicePixelRatioF()));
    for (JobCard* card : m_cards) card->applyTheme(data);
}

}  // namespace quillmar::desktop
