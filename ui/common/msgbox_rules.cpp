/*
 * Decides what a message box offers and how it looks from its type word, and prepares its texts
 * for display. The functions keep no state between calls and do not call each other, so each can
 * be changed separately. Type words are matched partly as whole words and partly by substring, so
 * a new type can pick up buttons, an icon or a colour just by containing "error", "success",
 * "info" or "nook".
 */
#include "ui/common/msgbox_rules.h"

#include <QRegularExpression>
#include <QStringList>

namespace quillmar::common {

MsgBoxLayout msgBoxLayout(const QString& type, const QString& title, const QString& link,
                          const MsgBoxOptions& options) {
    MsgBoxLayout layout;
    // Each button goes in at the front, so the steps below build the row from right to left: OK is
    // added first and ends up rightmost. Reordering the steps reorders the buttons.
    auto prepend = [&layout](MsgBoxButton button) { layout.buttons.insert(layout.buttons.begin(), button); };

    // "connecting" and "success" must match exactly, while "nook" may stand anywhere, as in
    // "wait-remote-accept-nook".
    const bool hasOk = !(type == QLatin1String("connecting") || type == QLatin1String("success") ||
                         type.contains(QLatin1String("nook")));
    if (hasOk) {
        prepend(MsgBoxButton::OK);
        layout.enterSubmits = true;
        layout.okCountsDown = options.submitTimeout.has_value();
    }
    // An explicit hasCancel wins in both directions; the type decides only when it is unset. An
    // "error" box thus has no Cancel by default, and Escape does not cancel it.
    const bool hasCancel =
        options.hasCancel.value_or(!(type.contains(QLatin1String("error")) ||
                                     type.contains(QLatin1String("nocancel")) || type == QLatin1String("restarting")));
    if (hasCancel) {
        prepend(MsgBoxButton::Cancel);
        layout.escapeCancels = true;
    }
    if (type.contains(QLatin1String("hasclose"))) {
        prepend(MsgBoxButton::Close);
    }
    // Needs a reconnect action, a timeout and this exact English title, so the title has to arrive
    // here untranslated.
    if (options.hasReconnect && title == QLatin1String("Connection Error") && options.reconnectTimeout) {
        prepend(MsgBoxButton::Reconnect);
    }
    if (!link.isEmpty()) {
        prepend(MsgBoxButton::JumpLink);
    }
    return layout;
}

bool msgBoxSubmitClosesSession(const QString& type, bool portForwardWindow) {
    return !type.contains(QLatin1String("custom")) && !portForwardWindow;
}

QString msgBoxTag(const QString& sessionId, const QString& type, const QString& title, const QString& text,
                  const QString& link) {
    return QStringList{sessionId, type, title, text, link}.join(u'-');
}

// Later tests overwrite earlier ones, so the order is the priority: a type containing both "error"
// and "info" ends with Info.
MsgBoxIcon msgboxIcon(const QString& type) {
    MsgBoxIcon icon = MsgBoxIcon::None;
    if (type.contains(QLatin1String("error")) || type == QLatin1String("re-input-password")) {
        icon = MsgBoxIcon::Cancel;
    }
    if (type == QLatin1String("wait-uac") || type == QLatin1String("wait-remote-accept-nook")) {
        icon = MsgBoxIcon::HourglassTop;
    } else if (type.contains(QLatin1String("success"))) {
        icon = MsgBoxIcon::CheckCircle;
    }
    if (type == QLatin1String("on-uac") || type == QLatin1String("on-foreground-elevated")) {
        icon = MsgBoxIcon::AdminPanelSettings;
    }
    if (type.contains(QLatin1String("info"))) {
        icon = MsgBoxIcon::Info;
    }
    return icon;
}

// Here the first match returns, so "success" wins over "error". An "info" type has no test of its
// own and gets the last value.
quint32 msgboxColor(const QString& type) {
    if (type == QLatin1String("input-password") || type == QLatin1String("custom-os-password")) {
        return 0xFFAD448E;
    }
    if (type.contains(QLatin1String("success"))) {
        return 0xFF32BEA6;
    }
    if (type.contains(QLatin1String("error")) || type == QLatin1String("re-input-password")) {
        return 0xFFE04F5F;
    }
    return 0xFF2C8CFF;
}

QString translateMsgBoxText(const QString& text, const std::function<QString(const QString&)>& translate) {
    const QString separator = QStringLiteral(": ");
    // The text is split at every ": " and joined again with the same separator: "Failed to open:
    // No such file" looks up "Failed to open" and "No such file" separately.
    if (text.startsWith(QLatin1String("Failed")) && text.indexOf(separator) > 0) {
        QStringList pieces = text.split(separator);
        for (QString& piece : pieces) {
            piece = translate(piece);
        }
        return pieces.join(separator);
    }
    const qsizetype blank = text.indexOf(u' ');
    if (blank >= 0) {
        const QString first = text.left(blank);
        // Only a first word ending in "_tip" is split off; any other text with blanks is looked up
        // whole below.
        if (first.endsWith(QLatin1String("_tip"))) {
            return translate(first) + u' ' + translate(text.mid(blank + 1));
        }
    }
    return translate(text);
}

QList<DialogTextPiece> dialogTextPieces(const QString& text) {
    static const QRegularExpression kUrl(QStringLiteral("(https?://[^\\s]+)"));
    static const QRegularExpression kTrailingPunctuation(QStringLiteral("[.,;!?]+$"));
    QList<DialogTextPiece> pieces;
    // End of the previous link. The pieces cover the input without gaps, so joining their texts
    // gives the input back, and an empty text gives an empty list.
    qsizetype last = 0;
    for (auto it = kUrl.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Skips the plain piece when a link starts right at the current position, so no empty
        // pieces are produced.
        if (match.capturedStart() > last) {
            pieces.append({text.mid(last, match.capturedStart() - last), false, {}});
        }
        QString url = match.captured(0);
        // The match runs up to the next white space and so takes in a closing full stop. Only the
        // target loses it; the shown text keeps it.
        url.remove(kTrailingPunctuation);
        pieces.append({match.captured(0), true, QUrl(url)});
        last = match.capturedEnd();
    }
    if (last < text.size()) {
        pieces.append({text.mid(last), false, {}});
    }
    return pieces;
}

}  // namespace quillmar::common
