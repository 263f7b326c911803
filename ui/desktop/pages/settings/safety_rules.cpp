/*
 * Turns stored option texts and lock flags into what the Security tab shows, without building
 * widgets or writing settings. Text is first mapped to a known value, with a fallback for anything
 * unexpected; the row functions then derive the visible rows and their enabled flags from it. The
 * tab adds the rows in the order returned here.
 */
#include "ui/desktop/pages/settings/safety_rules.h"

#include <QRegularExpression>

#include <algorithm>

#include "ui/common/options.h"

namespace quillmar::desktop::settings::safety {

namespace {

// An exact, case-sensitive match of the whole text: "6" is found among the lengths, "06" is not.
bool oneOf(const QString& value, const auto& keys) {
    return std::any_of(std::begin(keys), std::end(keys), [&value](const char* key) { return value == key; });
}

}  // namespace

QString filterPortText(const QString& text) {
    // Compiled once and kept for later calls. The alternatives split the range by digit count:
    // 65535 matches the last one, while 65536 fits none and gives the empty text, as does 080 for
    // its leading zero.
    static const QRegularExpression kPort(QStringLiteral(
        R"(^([0-9]|[1-9]\d|[1-9]\d{2}|[1-9]\d{3}|[1-5]\d{4}|6[0-4]\d{3}|65[0-4]\d{2}|655[0-2]\d|6553[0-5])$)"));
    return kPort.match(text).hasMatch() ? text : QString();
}

AccessMode accessModeOf(const QString& stored) {
    if (stored == QLatin1String("full")) {
        return AccessMode::full;
    }
    if (stored == QLatin1String("view")) {
        return AccessMode::view;
    }
    return AccessMode::custom;
}

QString accessModeInitialKey(AccessMode mode) {
    switch (mode) {
        case AccessMode::full:
            return QStringLiteral("full");
        case AccessMode::view:
            return QStringLiteral("view");
        case AccessMode::custom:
            break;
    }
    return QString();
}

std::optional<bool> permissionFakeValue(AccessMode mode) {
    switch (mode) {
        case AccessMode::full:
            return true;
        case AccessMode::view:
            return false;
        case AccessMode::custom:
            break;
    }
    return std::nullopt;
}

// clang-format off
const std::array<Permission, 9> kPermissions = {{
    {"Enable keyboard/mouse",                    "enable-keyboard"},
    {"Enable clipboard",                         "enable-clipboard"},
    {"Enable file transfer",                     "enable-file-transfer"},
    {"Enable audio",                             "enable-audio"},
    {"Enable camera",                            "enable-camera"},
    {"Enable TCP tunneling",                     "enable-tunnel"},
    {"Enable remote restart",                    "enable-remote-restart"},
    {"Enable recording session",                 "enable-record-session"},
    {"Enable remote configuration modification", "allow-remote-config-modification"},
}};
// clang-format on

const std::array<const char*, 3> kVerificationMethods = {kUseTemporaryPassword, kUsePermanentPassword,
                                                         kUseBothPasswords};

QString verificationMethodLabel(const QString& method) {
    if (method == QLatin1String(kUseTemporaryPassword)) {
        return QStringLiteral("Use one-time password");
    }
    if (method == QLatin1String(kUsePermanentPassword)) {
        return QStringLiteral("Use permanent password");
    }
    // Reached for the both method and for any unknown one, so the label agrees with the fallback
    // of verificationMethodOf even when a caller passes the stored text unchecked.
    return QStringLiteral("Use both passwords");
}

QString verificationMethodOf(const QString& stored) {
    return oneOf(stored, kVerificationMethods) ? stored : QString::fromLatin1(kUseBothPasswords);
}

const std::array<const char*, 3> kTemporaryPasswordLengths = {"6", "8", "10"};

QString temporaryPasswordLengthOf(const QString& stored) {
    return oneOf(stored, kTemporaryPasswordLengths) ? stored : QString::fromLatin1(kTemporaryPasswordLengths[0]);
}

QString approveModeInitialKey(const QString& stored, bool customClient) {
    const QString fallback = common::defaultOptionApproveMode(customClient);
    // The build's default counts as a third valid key, so the result is one of the three keys the
    // combo box is given.
    if (stored == QLatin1String("password") || stored == QLatin1String("click") || stored == fallback) {
        return stored;
    }
    return fallback;
}

std::vector<PasswordRowState> passwordRows(const PasswordCardInput& input) {
    const QString method = verificationMethodOf(input.verificationMethod);
    // Each half is switched off only by the other's exclusive method, so use-both-passwords leaves
    // both on. With use-permanent-password on an unlocked tab, the length and numeric rows are off
    // and the set-password row is on.
    const bool tmpEnabled = method != QLatin1String(kUsePermanentPassword);
    const bool permEnabled = method != QLatin1String(kUseTemporaryPassword);
    const bool usePassword = input.approveMode != QLatin1String("click");
    const bool e = input.editable;
    std::vector<PasswordRowState> rows{{PasswordRow::approveMode, e && !input.approveModeFixed}};
    if (usePassword) {
        rows.push_back({PasswordRow::useTemporary, e});
        rows.push_back({PasswordRow::temporaryLength, tmpEnabled && e});
    }
    // Stands outside the password blocks, so it is listed in click mode too: that mode gives two
    // rows, this one and the approve mode, and any other gives seven.
    rows.push_back({PasswordRow::numericTemporary, !input.numericFixed && tmpEnabled && e});
    if (usePassword) {
        rows.push_back({PasswordRow::usePermanent, e});
        rows.push_back({PasswordRow::setPermanent, permEnabled && e});
        rows.push_back({PasswordRow::useBoth, e});
    }
    return rows;
}

ValueRowState valueRow(const ValueRowInput& input) {
    // Each flag narrows the one before it. A row that is switched on, unlocked and not fixed but
    // not yet edited gets shown and fieldEnabled true, applyEnabled false.
    const bool fieldEnabled = input.switchOn && input.editable && !input.valueFixed;
    return {.shown = input.switchOn, .fieldEnabled = fieldEnabled, .applyEnabled = fieldEnabled && input.edited};
}

bool changeIdEnabled(bool editable, int connectStatus) { return editable && connectStatus > 0; }

}  // namespace quillmar::desktop::settings::safety
