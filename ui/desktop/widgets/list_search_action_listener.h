#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "ui/utils/timer.h"

namespace quillmar::desktop {

enum class ListSearchAction { search, next };

// The search text of a list typed so far. A character more than 1500 ms after the previous one
// starts a new search; the same character as the whole text moves to the next match; any other
// character extends the search. Characters are compared in lower case.
class TimeoutStringBuffer {
  public:
    static constexpr std::int64_t kTimeoutMs = 1500;

    explicit TimeoutStringBuffer(utils::Timers& clock = utils::Timers::process());

    ListSearchAction input(const QString& character);
    const QString& buffer() const { return m_buffer; }

  private:
    utils::Timers& m_clock;
    QString m_buffer;
    std::int64_t m_duration;  // when the last character came
};

// Around a list: takes the keyboard focus when shown and turns every typed character into a
// search of the list (`onSearch`) or a step to its next match (`onNext`), with the buffer's text.
class ListSearchActionListener : public QWidget {
  public:
    using Callback = std::function<void(const QString& text)>;

    ListSearchActionListener(TimeoutStringBuffer& searchBuffer, QWidget* child, Callback onNext, Callback onSearch,
                             QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    TimeoutStringBuffer& m_buffer;
    Callback m_onNext;
    Callback m_onSearch;
};

}  // namespace quillmar::desktop
