/*
 * Turns a login provider's name into what a dialog shows for it: a label, a resource path and the
 * bytes of an SVG. All three rest on one case-insensitive lookup in a small table, and a name
 * outside it gets a capitalised label and the default drawing. An icon that came with the provider
 * wins only after a size check and a trial parse.
 */
#include "ui/common/widgets/login/providers.h"

#include <QFile>
#include <QSvgRenderer>

#include <array>
#include <optional>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/common_utils.h"

namespace quillmar::login {

namespace {

constexpr const char* kTarget = "ui::login";

// The providers with a drawing of their own; those with a fixed display name carry it.
struct KnownProvider {
    const char* name;
    const char* displayName;  // null: the name capitalised
};

// clang-format off
constexpr std::array kKnownProviders{
    KnownProvider{"github",   "GitHub"},
    KnownProvider{"gitlab",   "GitLab"},
    KnownProvider{"google",   nullptr},
    KnownProvider{"apple",    nullptr},
    KnownProvider{"okta",     nullptr},
    KnownProvider{"facebook", nullptr},
    KnownProvider{"azure",    nullptr},
    KnownProvider{"auth0",    nullptr},
};
// clang-format on

const KnownProvider* known(const QString& name) {
    const QString lower = name.toLower();
    for (const KnownProvider& provider : kKnownProviders)
        if (lower == QLatin1String(provider.name)) return &provider;
    return nullptr;
}

bool rendersAsSvg(const QByteArray& document) {
    // A document can parse and still have no size to draw at; that counts as not renderable.
    const QSvgRenderer renderer(document);
    return renderer.isValid() && !renderer.defaultSize().isEmpty();
}

}  // namespace

QString providerDisplayName(const QString& name) {
    const KnownProvider* provider = known(name);
    if (provider && provider->displayName) return QString::fromLatin1(provider->displayName);
    return common::toCapitalized(name.toLower());
}

QString providerAsset(const QString& name) {
    const KnownProvider* provider = known(name);
    return QStringLiteral(":/assets/auth-%1.svg").arg(provider ? QString::fromLatin1(provider->name) : "default");
}

QByteArray providerIconSvg(const model::OidcProvider& provider) {
    if (provider.icon) {
        const QByteArray own = provider.icon->toUtf8();
        // The size is tested first, so a larger document is never parsed; exactly 65536 bytes
        // still passes.
        if (own.size() <= kMaxProviderIconBytes && rendersAsSvg(own)) return own;
        VORN_WARN(kTarget, "the icon of provider \"{}\" ({} bytes) is too large or no SVG; showing the default",
                  provider.name.toStdString(), own.size());
        // An empty name matches no table entry, so a refused icon gives the default drawing even
        // for a provider that has its own.
        QFile fallback(providerAsset(QString()));
        return fallback.open(QIODevice::ReadOnly) ? fallback.readAll() : QByteArray();
    }
    QFile asset(providerAsset(provider.name));
    return asset.open(QIODevice::ReadOnly) ? asset.readAll() : QByteArray();
}

}  // namespace quillmar::login
