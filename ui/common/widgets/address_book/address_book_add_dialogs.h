#pragma once

// The two dialogs of the book menu: adding one peer to the current book and adding tags to it.

namespace quillmar {
class UiInstance;
}

namespace quillmar::address_book {

// Adds tags to the current book: the typed names, split at blanks, commas and semicolons. The
// reserved "Untagged" (or its translation) is refused with a red toast and the dialog stays open.
void addTagDialog(UiInstance& instance);

// Adds one peer to the current book: its ID, alias, tags of the book and, for a shared book, its
// password. An ID the book holds already, or a refusal of the book, shows under the ID field and
// the dialog stays open.
void addIdDialog(UiInstance& instance);

}  // namespace quillmar::address_book
