#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

// How a message box's type word decides its buttons, keys, icon and colour, and how its texts are
// translated and split into links. The dialog view (`common::msgBox`) follows these rules.
namespace quillmar::common {

enum class MsgBoxButton { JumpLink, Reconnect, Close, Cancel, OK };

struct MsgBoxOptions {
    std::optional<bool> hasCancel;
    bool hasReconnect = false;  // a reconnect action was given
    std::optional<int> reconnectTimeout;
    std::optional<int> submitTimeout;
};

struct MsgBoxLayout {
    std::vector<MsgBoxButton> buttons;  // left to right
    bool enterSubmits = false;          // OK is there
    bool escapeCancels = false;         // Cancel is there
    bool okCountsDown = false;          // OK is a countdown of `submitTimeout` seconds that presses itself
};

MsgBoxLayout msgBoxLayout(const QString& type, const QString& title, const QString& link, const MsgBoxOptions& options);

// Whether OK without its own action closes the selected session tab: not for "custom" types and
// not in a port-forward window.
bool msgBoxSubmitClosesSession(const QString& type, bool portForwardWindow);

// The tag of a message box: session id, type, title, text and link joined by "-".
QString msgBoxTag(const QString& sessionId, const QString& type, const QString& title, const QString& text,
                  const QString& link);

enum class MsgBoxIcon { None, Cancel, HourglassTop, CheckCircle, AdminPanelSettings, Info };
MsgBoxIcon msgboxIcon(const QString& type);
quint32 msgboxColor(const QString& type);

// A message text may hold several translation keys: an error text "Failed…: …" is translated
// piece by piece, and "key_tip more words" as the key and the rest.
QString translateMsgBoxText(const QString& text, const std::function<QString(const QString&)>& translate);

// A dialog text cut into plain pieces and links. A link shows the whole match; its URL loses the
// sentence punctuation at its end.
struct DialogTextPiece {
    QString text;
    bool isLink = false;
    QUrl url;

    bool operator==(const DialogTextPiece&) const = default;
};
QList<DialogTextPiece> dialogTextPieces(const QString& text);

}  // namespace quillmar::common
