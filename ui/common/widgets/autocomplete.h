#pragma once

#include <QWidget>

#include <functional>

#include "ui/models/peer_model.h"

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::model {
class AbModel;
}

namespace quillmar::peer_card {
class TagDots;
}

namespace quillmar::widgets {

// One suggestion of the ID field: a row of 42 pixels with 5 pixels of space below it and 5 at
// each side. On the left a block in the peer's colour with its platform icon; on the right the
// online dot, the name (the alias followed by the id in parentheses, or the formatted id alone)
// and the user and host names, all as plain text; the tag dots in the current book's colours
// over its top-right corner, and the tags as its tooltip. A tap anywhere on it runs `onPicked`;
// it does nothing else.
class AutocompletePeerTile : public QWidget {
  public:
    static constexpr int kRowHeight = 42;
    static constexpr int kSpaceBelow = 5;
    static constexpr int kInset = 5;

    AutocompletePeerTile(common::ShellContext& context, const model::AbModel& addressBook, model::Peer peer,
                         std::function<void()> onPicked, QWidget* parent = nullptr);

    const model::Peer& peer() const { return m_peer; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    model::Peer m_peer;
    std::function<void()> m_onPicked;
    peer_card::TagDots* m_tagDots = nullptr;
    bool m_pressed = false;
};

}  // namespace quillmar::widgets
