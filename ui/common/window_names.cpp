/*
 * Builds window titles and tab labels. A title is the application name, preceded by the session
 * kind where there is one; the variant with a peer id puts that peer's tab label in front. The
 * label starts from the peer's alias or, without one, its id, and may gain the host name from the
 * peer's stored JSON.
 */
#include "ui/common/window_names.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::common {

QString getWindowName(ShellCore& core, utils::WindowType ownType, std::optional<utils::WindowType> overrideType) {
    const QString name = core.mainGetAppNameSync();
    // The override replaces the window's own kind when given. Main and unknown windows show the
    // bare application name.
    switch (overrideType.value_or(ownType)) {
        case utils::WindowType::RemoteDesktop:
            return QStringLiteral("Remote Desktop - ") + name;
        case utils::WindowType::FileTransfer:
            return QStringLiteral("File Transfer - ") + name;
        case utils::WindowType::ViewCamera:
            return QStringLiteral("View Camera - ") + name;
        case utils::WindowType::PortForward:
            return QStringLiteral("Port Forward - ") + name;
        case utils::WindowType::Main:
        case utils::WindowType::Unknown:
            break;
    }
    return name;
}

QString getWindowNameWithId(ShellCore& core, const QString& peerId, utils::WindowType ownType,
                            std::optional<utils::WindowType> overrideType) {
    // A peer labelled "Desk@LAB7" in a remote desktop window gives "Desk@LAB7 - Remote Desktop - "
    // and then the application name.
    return tablabelGetter(core, peerId)->value() + QStringLiteral(" - ") + getWindowName(core, ownType, overrideType);
}

QString getDesktopTabLabel(ShellCore& core, const QString& peerId, const QString& alias) {
    const QString label = alias.isEmpty() ? peerId : alias;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(core.mainGetPeerSync(peerId).toUtf8(), &error);
    // Peer data that cannot be read costs only the host name: the failure is logged and the plain
    // label is returned.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString reason =
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
        VORN_DEBUG("ui::common", "Failed to get hostname:{}", reason.toStdString());
        return label;
    }
    // Missing or mistyped levels turn into empty objects, so the chain needs no checks of its own
    // and ends in a value that is not a string.
    const QJsonValue hostname = doc.object().value(QStringLiteral("info")).toObject().value(QStringLiteral("hostname"));
    // The host name is added only when the label does not contain it already, ignoring case:
    // "Desk" with host "LAB7" becomes "Desk@LAB7", while "Office-PC" with host "office" stays as
    // it is.
    if (hostname.isString() && !hostname.toString().isEmpty() &&
        !label.toLower().contains(hostname.toString().toLower())) {
        return label + u'@' + hostname.toString();
    }
    return label;
}

// Each call reads the alias afresh and returns a new observable; nothing here updates it when the
// alias changes later.
std::shared_ptr<utils::Observable<QString>> tablabelGetter(ShellCore& core, const QString& peerId) {
    const QString alias = core.mainGetPeerOptionSync(peerId, QStringLiteral("alias"));
    return std::make_shared<utils::Observable<QString>>(getDesktopTabLabel(core, peerId, alias));
}

}  // namespace quillmar::common
