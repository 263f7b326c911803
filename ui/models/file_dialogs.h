#pragma once

#include <QJsonObject>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/utils/event_loop/base_event_loop.h"

namespace quillmar::model {

class FFI;

// The kinds of queued file dialogs.
enum class FileDialogType { overwrite };

// One queued overwrite question: the whole "override_file_confirm" event. Consuming it answers
// it through its session's FileModel, with the "for all conflicts" state the loop hands over
// just before; nothing when the session is gone.
class FileDialogEvent : public event_loop::BaseEvent<FileDialogType, QJsonObject> {
  public:
    FileDialogEvent(QJsonObject data, std::weak_ptr<FFI> owner)
        : BaseEvent(FileDialogType::overwrite, std::move(data)), m_owner(std::move(owner)) {}

    Callback findCallback(const FileDialogType& type) const override;

    // Handed over by the loop before the event is consumed.
    mutable std::optional<bool> overrideConfirm;
    mutable bool skip = false;

  private:
    std::weak_ptr<FFI> m_owner;
};

// Puts the overwrite questions to the user one at a time, in the order they came. An answer
// given "for all conflicts" holds for the later questions of the same run of the queue (those
// arriving meanwhile included) and ends when the queue has run empty.
class FileDialogEventLoop : public event_loop::BaseEventLoop<FileDialogType, QJsonObject> {
  public:
    explicit FileDialogEventLoop(
        std::unique_ptr<event_loop::Ticker> ticker = std::make_unique<event_loop::TimersTicker>())
        : BaseEventLoop(std::move(ticker)) {}

    // The answer chosen for all conflicts: true OK, false Cancel, none when none stands.
    std::optional<bool> overrideConfirm;
    // Skip was chosen for all conflicts.
    bool skip = false;

  protected:
    QCoro::Task<void> onPreConsume(const Event& event) override;
    QCoro::Task<void> onEventsClear() override;
};

}  // namespace quillmar::model
