#include "ui/common/widgets/common_views.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>

#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/small_views.h"
#include "ui/common/widgets/toast.h"

namespace quillmar::common {

namespace {

constexpr quint32 kBadgeRed = 0xFFF44336;

// The hard-drive symbol as an indexed-colour PNG.
constexpr const char* kHardDrivePng =
    "iVBORw0KGgoAAAANSUhEUgAAAMgAAADICAMAAACahl6sAAADAFBMVEUAAAAAADMAAGYAAJkAAMwAAP8AMwAAMzMAM2YAM5kAM8wAM/"
    "8AZgAAZjMAZmYAZpkAZswAZv8AmQAAmTMAmWYAmZkAmcwAmf8AzAAAzDMAzGYAzJkAzMwAzP8A/wAA/zMA/2YA/5kA/8wA//"
    "8zAAAzADMzAGYzAJkzAMwzAP8zMwAzMzMzM2YzM5kzM8wzM/"
    "8zZgAzZjMzZmYzZpkzZswzZv8zmQAzmTMzmWYzmZkzmcwzmf8zzAAzzDMzzGYzzJkzzMwzzP8z/wAz/zMz/2Yz/5kz/8wz//"
    "9mAABmADNmAGZmAJlmAMxmAP9mMwBmMzNmM2ZmM5lmM8xmM/"
    "9mZgBmZjNmZmZmZplmZsxmZv9mmQBmmTNmmWZmmZlmmcxmmf9mzABmzDNmzGZmzJlmzMxmzP9m/wBm/zNm/2Zm/5lm/8xm//"
    "+ZAACZADOZAGaZAJmZAMyZAP+ZMwCZMzOZM2aZM5mZM8yZM/"
    "+ZZgCZZjOZZmaZZpmZZsyZZv+ZmQCZmTOZmWaZmZmZmcyZmf+ZzACZzDOZzGaZzJmZzMyZzP+Z/wCZ/zOZ/2aZ/5mZ/8yZ///"
    "MAADMADPMAGbMAJnMAMzMAP/MMwDMMzPMM2bMM5nMM8zMM//MZgDMZjPMZmbMZpnMZszMZv/MmQDMmTPMmWbMmZnMmczMmf/"
    "MzADMzDPMzGbMzJnMzMzMzP/M/wDM/zPM/2bM/5nM/8zM////AAD/ADP/AGb/AJn/AMz/AP//MwD/MzP/M2b/M5n/M8z/M///ZgD/ZjP/Zmb/Zpn/"
    "Zsz/Zv//mQD/mTP/mWb/mZn/mcz/mf//zAD/zDP/zGb/zJn/zMz/zP///wD//zP//2b//5n//8z///"
    "8AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABlenwdAAABAHRSTlP///////////////////////////////////////////////////"
    "//////////////////////////////////////////////////////////////////////////////////////////////////////////////////"
    "//////////////////////////////////////////////////////////////////////////////////////////////////////////////////"
    "////////"
    "8AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAG8mZagAAAAlwSFlzAAAOxAAADsQBlSsOGwAAAUFJREFUeNrt3EEOwyAMBMD9"
    "/wv7nL6gbRSIhLfjcw6MQsCWHOdVEgEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEB2QzJAbEOyTGxBMlRcRuS4+"
    "IeJJkkySjHF0lmOT5LMszxUdIOSaZJyiHJOAnICEgyTwICAgICAgICAgICAgICAgICAgICAqIXBQQEpAniHgEBAQEBAQEB6YX8WsUQyO91rEM2ZdyX"
    "981DkI3Fw9Vt8whkaxl09Z0/ANlc0JVDrj24BNleY4OAlEFqPvae47fmQuxJUXqSxqI0XmGlZgcBAQH5q16UeQ6QIRD/"
    "sx8HMfPhOEjNOJGeAS89I3d6hiC9asZSnUVZ72kcoNBlCgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAvK3kDd6RJJ6NKiuvQAAAA"
    "BJRU5ErkJggg==";

}  // namespace

void onCopyFingerprint(ShellContext& context, const QString& fingerprint) {
    if (fingerprint.isEmpty()) {
        widgets::showToast(context, context.translate(QStringLiteral("no fingerprints")));
        return;
    }
    QGuiApplication::clipboard()->setText(fingerprint);
    widgets::showToast(context, fingerprint + u'\n' + context.translate(QStringLiteral("Copied")));
}

QWidget* unreadMessageCountBuilder(const utils::Observable<int>* count, int size, int fontSize) {
    auto* badge = new QLabel;
    badge->setObjectName(QStringLiteral("unreadCount"));
    badge->setFixedSize(size, size);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel#unreadCount { background: %1; color: white; border-radius: %2px;"
                                        " font-size: %3px; }")
                             .arg(theme::cssColor(kBadgeRed))
                             .arg(size / 2)
                             .arg(fontSize));
    auto show = [badge](int n) {
        badge->setText(QString::number(n));
        badge->setVisible(n >= 1);
    };
    if (count == nullptr) {
        show(0);
        return badge;
    }
    show(count->value());
    count->bind(badge, show);
    return badge;
}

QWidget* unreadTopRightBuilder(ShellContext& context, const utils::Observable<int>* count,
                               std::optional<widgets::Icon> icon) {
    constexpr int kIconSize = 24;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("unreadTopRight"));
    box->setFixedSize(kIconSize, kIconSize);
    auto* view = new widgets::IconView(icon.value_or(widgets::Icon::chat), kIconSize,
                                       theme::toColor(context.themeData().textColor), box);
    view->move(0, 0);
    QWidget* badge = unreadMessageCountBuilder(count, 12, 8);
    badge->setParent(box);
    badge->move(kIconSize - badge->width(), 0);
    badge->raise();
    return box;
}

QWidget* loadIcon(int size) {
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(size, size);
    QPixmap png(QStringLiteral(":/assets/icon.png"));
    if (!png.isNull()) {
        icon->setPixmap(png.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        icon->setPixmap(widgets::svgPixmap(QStringLiteral(":/assets/icon.svg"), size));
    }
    return icon;
}

const QImage& iconHardDrive() {
    static const QImage image = QImage::fromData(QByteArray::fromBase64(QByteArray(kHardDrivePng)), "PNG");
    return image;
}

}  // namespace quillmar::common
