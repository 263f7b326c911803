#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// What the Security tab shows, as plain decisions over the values it reads: the view only lays
// them out.
namespace quillmar::desktop::settings::safety {

// The text a port or timeout field keeps after an edit: a decimal number from 0 to 65535 without
// leading zeros, or "" for anything else.
QString filterPortText(const QString& text);

enum class AccessMode { custom, full, view };

// "full" and "view"; anything else, the empty text and "custom" included, is custom.
AccessMode accessModeOf(const QString& stored);
// The combo box's initial key for a mode: "" for custom (a customised build shows "Custom" through
// the first entry), else the stored key.
QString accessModeInitialKey(AccessMode mode);
// The value the permission boxes show instead of their options: on for full, off for view, none
// for custom.
std::optional<bool> permissionFakeValue(AccessMode mode);

struct Permission {
    const char* label;
    const char* option;
};
// The permission boxes, in the order shown.
extern const std::array<Permission, 9> kPermissions;

inline constexpr const char* kUseTemporaryPassword = "use-temporary-password";
inline constexpr const char* kUsePermanentPassword = "use-permanent-password";
inline constexpr const char* kUseBothPasswords = "use-both-passwords";
// The verification methods in the order of their radios, and their labels.
extern const std::array<const char*, 3> kVerificationMethods;
QString verificationMethodLabel(const QString& method);
// A stored method that is none of the three counts as both.
QString verificationMethodOf(const QString& stored);

// The one-time password lengths offered; another stored length counts as the first.
extern const std::array<const char*, 3> kTemporaryPasswordLengths;
QString temporaryPasswordLengthOf(const QString& stored);

// The approve-mode combo box's initial key: the stored mode when it is one of the keys, else the
// build's default.
QString approveModeInitialKey(const QString& stored, bool customClient);

enum class PasswordRow {
    approveMode,
    useTemporary,
    temporaryLength,
    numericTemporary,
    usePermanent,
    setPermanent,
    useBoth,
};

struct PasswordCardInput {
    QString approveMode = {};         // as stored
    QString verificationMethod = {};  // as stored
    bool editable = false;            // the tab is unlocked
    bool approveModeFixed = false;
    bool numericFixed = false;
};

struct PasswordRowState {
    PasswordRow row = PasswordRow::approveMode;
    bool enabled = false;
};

// The rows of the Password card that are shown, in order, and whether each reacts.
std::vector<PasswordRowState> passwordRows(const PasswordCardInput& input);

// The port and timeout rows: shown while their switch is on; the field and "Apply" react only then,
// unlocked and with the value option not fixed, and "Apply" only after an edit.
struct ValueRowInput {
    bool switchOn = false;
    bool editable = false;
    bool valueFixed = false;
    bool edited = false;
};
struct ValueRowState {
    bool shown = false;
    bool fieldEnabled = false;
    bool applyEnabled = false;
};
ValueRowState valueRow(const ValueRowInput& input);

// "Change ID" reacts only unlocked and while the connection status number is above 0.
bool changeIdEnabled(bool editable, int connectStatus);

}  // namespace quillmar::desktop::settings::safety
