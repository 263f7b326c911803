#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

#include "ui/models/job_controller.h"
#include "ui/utils/observable.h"

class QScrollArea;
class QVBoxLayout;

namespace quillmar {
class UiInstance;
}

namespace quillmar::desktop {

// `text` as it fits into `width`: whole when it fits, else its end led by "..." (as much of the
// end as fits after the dots; only the dots when nothing does).
QString elideStart(const QString& text, const QFontMetrics& metrics, int width);

// The share of a transfer shown as done, from 0 to 1: its finished bytes over its total, 0
// without a total, 1 once the finished bytes reach the total.
double transferFraction(const model::JobProgress& job);

// A label that shows its text on one line, plain, led by "..." when its end is all that fits.
class StartElidedLabel : public QLabel {
  public:
    explicit StartElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString m_full;
};

class JobCard;

// The third column of a file-transfer page: one card per job of the session's job table, in
// its order, redrawn on every change of the table; a placeholder while the table is empty.
// A card (object name "jobCard", its job's ID in the property "jobId") shows the job's kind (removal, sending,
// receiving), its path and status line, a progress bar while a transfer runs, Resume while the job is paused, and
// Delete, which takes the row out of the table and cancels the job in the core (also for a finished job).
class TransferListView : public QWidget {
  public:
    TransferListView(UiInstance& instance, model::JobController& jobs, QWidget* parent = nullptr);
    ~TransferListView() override;

  private:
    void rebuild(const QList<model::JobProgress>& table);
    void applyTheme();

    UiInstance& m_instance;
    model::JobController& m_jobs;
    QWidget* m_placeholder = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    std::vector<JobCard*> m_cards;
    utils::Observable<QList<model::JobProgress>>::Subscription m_tableSubscription;
};

}  // namespace quillmar::desktop
