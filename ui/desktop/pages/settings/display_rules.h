#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the Display tab offers and stores, from the core's answers: plain rules, no widgets.
namespace quillmar::desktop::settings::display {

// One radio of a card: its label's translation key and the value it stores.
struct Choice {
    QString label;
    QString value;

    bool operator==(const Choice&) const = default;
};

// A card of radios over one user-default option.
struct RadioCard {
    QString title;
    QString key;
    std::vector<Choice> choices;
};

// The hardware codecs the core decodes, from its JSON object {"h264": bool, "h265": bool}
// (a missing member is false), as "h264" then "h265". A text that is not an object, or a member
// that is not a boolean, is logged and ends the list there.
QStringList hardwareCodecs(const QString& supportedHwdecodings);

// The four radio cards in the order the tab shows them: view style, scroll style, image quality
// and codec, whose hardware choices follow the four software ones.
std::vector<RadioCard> radioCards(const QString& supportedHwdecodings);

// The privacy-mode implementations offered, from a JSON list of [key, label key] pairs; none
// (no card) when the text is not such a list, logged, or when it offers fewer than two.
std::optional<std::vector<Choice>> privacyModeChoices(const QString& supportedPrivacyModeImpls);

// The stored trackpad speed as a whole number; 100 when unset or not one.
int trackpadSpeed(const QString& stored);

// What toggling another default option to `checked` stores: "Y"; unticked, "N" for the file
// copy switch or in a customised build, else the empty text (the core's default applies).
QString otherOptionValue(const QString& key, bool checked, bool customClient);
// A stored other default option is on only for "Y".
inline bool otherOptionChecked(const QString& stored) { return stored == QLatin1String("Y"); }

}  // namespace quillmar::desktop::settings::display
