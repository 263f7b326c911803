#pragma once

#include <QWidget>

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::peer_card {

// A filled circle of radius 3, green when online and orange otherwise, then `spaceRight` of room.
// Its tooltip, "Online" or "Offline", shows after the pointer rested on it for a second.
class OnlineDot : public QWidget {
  public:
    static constexpr int kTooltipDelayMs = 1000;

    OnlineDot(common::ShellContext& context, bool online, int spaceRight, QWidget* parent = nullptr);
    bool online() const { return m_online; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_online;
};

}  // namespace quillmar::peer_card
