#pragma once

#include <QWidget>

#include "ui/desktop/pages/cm_scope.h"
#include "ui/models/cm_file_model.h"

namespace quillmar::desktop::cm_detail {

// The texts of one row of the transfer log as the page shows them.
struct CmFileLogRowTexts {
    QString actionLabel;  // empty for a row without action
    QString fileName;
    QString total;         // "Total <size>" while the size is known
    QString speed;         // "Speed <size>/s" while a transfer with a size runs
    QString status;        // the state word of a transfer that is not running
    QString progress;      // "<n>%" while a transfer with a size runs
    double fraction = -1;  // the progress bar's value, or -1 without a bar
};
CmFileLogRowTexts cmFileLogRowTexts(const model::CmFileLog& row, const CmScope& scope);

// The side page of a file client: the log of what the peer did with this machine's files, the
// selected connection's rows in order, or a card saying that nothing is being transferred. It
// follows the shown table of the window's transfer-log model.
class FileTransferLogPage : public QWidget {
  public:
    explicit FileTransferLogPage(const CmScope& scope, QWidget* parent = nullptr);

  private:
    void rebuild(const QList<model::CmFileLog>& rows);

    const CmScope& m_scope;
    QWidget* m_content = nullptr;
};

}  // namespace quillmar::desktop::cm_detail
