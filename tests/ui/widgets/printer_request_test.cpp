// The peer's print job: the dialog's answer to the core and to the local options, over a
// recording core.

#include "ui/models/printer_model.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/qt_printers.h"
#include "tests/ui/support/session_window_fixture.h"
#include "ui/common/widgets/printer_dialog.h"

namespace quillmar::model {
namespace {

using quillmar::testing::SessionScript;
using quillmar::testing::SessionWindowTest;
using Writes = std::vector<std::pair<std::string, std::string>>;

// A session window whose peer sends print jobs; three local printers.
class PrinterRequest : public SessionWindowTest {
  protected:
    // The names are scripted before the session starts. "Laser" being first matters, as it is the
    // printer that replaces a stored name no longer in the list.
    void SetUp() override {
        script.printerNames = R"(["Laser","Inkjet","Label"])";
        root.show();
        start();
    }

    // `fields` is the inside of a JSON object without its braces, spliced in after the event's
    // name. That lets a test leave the id out or give it any JSON type.
    void request(const std::string& fields = R"("id":7,"path":"/tmp/job-7.pdf")") {
        event(R"({"name":"printer_request",)" + fields + "}");
    }
    // Fills the recording core's store directly instead of through a core call, so these values
    // never show up in writes().
    void store(const std::string& action, const std::string& printer) {
        script.localOptions["printer-incomming-job-action"] = action;
        script.localOptions["printer-selected-name"] = printer;
    }

    // Takes the last match, because a second request leaves two dialogs' widgets under the same
    // names and the tests mean the newer one. Without a match it records a failure and returns
    // null.
    template <class T>
    T* find(const QString& name) {
        QList<T*> found = root.findChildren<T*>(name);
        EXPECT_FALSE(found.isEmpty()) << name.toStdString();
        return found.isEmpty() ? nullptr : found.last();
    }
    QRadioButton* radio(const char* value) { return find<QRadioButton>(QStringLiteral("printerAction:") + value); }
    QCheckBox* box(const char* tip) { return find<QCheckBox>(QStringLiteral("check:") + tip); }
    QWidget* row(const QString& printer) { return find<QWidget>(QStringLiteral("printerRow:") + printer); }
    // Sends the events straight to the widget, with no hit test by window position, so a row gets
    // the tap whatever lies over it.
    void tap(QWidget* widget) {
        const QPointF at = QRectF(widget->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Qt's `buttons` is the state after the event: the left button is down after a press, and
        // none is down after its release.
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
        settle();
    }
    // As with find(), the newest dialog's button is pressed. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    void press(const QString& button) {
        QList<QPushButton*> found = buttons(QStringLiteral("dialogButton:") + button);
        ASSERT_FALSE(found.isEmpty()) << button.toStdString();
        found.last()->click();
        settle();
    }
    // The answers to the core, each as (id, path, printer), the session ID checked.
    std::vector<std::vector<std::string>> answers() {
        std::vector<std::vector<std::string>> out;
        for (const SessionScript::Call& call : script.callsOf("session_printer_response")) {
            EXPECT_EQ(call.args.at(0), sid());
            // Drops the session ID, already checked, and keeps the rest as text: the numeric id 7
            // comes back as "7".
            out.push_back({call.args.begin() + 1, call.args.end()});
        }
        return out;
    }
    // Every local option written through the core since the start, in order. Nothing clears the
    // record between steps, so a later check has to list the earlier writes too.
    Writes writes() {
        Writes out;
        for (const SessionScript::Call& call : script.callsOf("main_set_local_option"))
            out.emplace_back(call.args.at(0), call.args.at(1));
        return out;
    }
};

TEST_F(PrinterRequest, OpensUnderTheNextNumberAndAnswersWithTheSelectedPrinter) {
    store("selected", "Inkjet");
    request();
    EXPECT_EQ(dialogTags(), QStringList{"0"});
    EXPECT_TRUE(radio("selected")->isChecked());
    EXPECT_FALSE(radio("default")->isChecked());
    // The tapped printer differs from the stored "Inkjet", so the answer below can only come from
    // the tap.
    tap(row("Label"));
    press("OK");
    EXPECT_EQ(answers(), (std::vector<std::vector<std::string>>{{"7", "/tmp/job-7.pdf", "Label"}}));
    EXPECT_TRUE(writes().empty()) << "no box was ticked";
    EXPECT_TRUE(dialogTags().isEmpty());
}

TEST_F(PrinterRequest, StoredDismissOpensOnTheDefaultPrinterAndAnswersNoName) {
    // "dismiss" is what Cancel stores with the "don't show again" box ticked. A dialog that opens
    // all the same treats it as "not the selected printer": the stored "Inkjet" is ignored and the
    // answer carries an empty name, which stands for the default printer.
    store("dismiss", "Inkjet");
    request();
    EXPECT_TRUE(radio("default")->isChecked());
    EXPECT_FALSE(radio("selected")->isChecked());
    press("OK");
    EXPECT_EQ(answers(), (std::vector<std::vector<std::string>>{{"7", "/tmp/job-7.pdf", ""}}));
    EXPECT_TRUE(writes().empty());
}

TEST_F(PrinterRequest, TheDefaultRadioAnswersAnEmptyNameAndTheNextDialogSeesTheSameStore) {
    store("selected", "Inkjet");
    request();
    radio("default")->click();
    press("OK");
    EXPECT_EQ(answers().at(0).at(2), "");
    EXPECT_TRUE(writes().empty());
    // Nothing was written, so this dialog starts from "selected" again although the last one was
    // answered with the default printer.
    request(R"("id":8,"path":"/tmp/job-8.pdf")");
    EXPECT_TRUE(radio("selected")->isChecked()) << "the choice of the last dialog was not stored";
}

TEST_F(PrinterRequest, ARemovedPrinterIsRepairedAndTheDialogOpensOnTheDefaultPrinter) {
    store("selected", "Gone");
    request();
    // The repair happens on opening, before any click: "Gone" is not among the three printers, so
    // the action is emptied and the first printer's name is stored.
    EXPECT_EQ(writes(), (Writes{{"printer-incomming-job-action", ""}, {"printer-selected-name", "Laser"}}));
    EXPECT_TRUE(radio("default")->isChecked());
    radio("selected")->click();
    press("OK");
    EXPECT_EQ(answers().at(0).at(2), "Laser");
}

TEST_F(PrinterRequest, ARowIsSelectedOnlyWhileTheSelectedPrinterIsUsed) {
    store("", "Inkjet");
    request();
    // The default printer is in use here, so the tap must have no effect; switching to the
    // selected printer afterwards still gives "Inkjet".
    tap(row("Label"));
    radio("selected")->click();
    press("OK");
    EXPECT_EQ(answers().at(0).at(2), "Inkjet") << "a tap on the default printer's list changed the selection";
    request(R"("id":8,"path":"/tmp/job-8.pdf")");
    // The first answer stored nothing, so the second dialog opens on the default printer too. This
    // time the radio comes before the tap, and the tap counts.
    radio("selected")->click();
    tap(row("Label"));
    press("OK");
    EXPECT_EQ(answers().at(1).at(2), "Label");
}

// One combination of ticked boxes and the button pressed. Empty `answers` means that the core must
// get no response, as for every Cancel case.
struct BoxCase {
    const char* label;
    bool save;
    bool dontShow;
    const char* button;
    std::vector<std::vector<std::string>> answers{};
    Writes writes{};  // after the boxes' own writes
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const BoxCase kBoxCases[] = {
    {.label = "OK with save settings", .save = true, .dontShow = false, .button = "OK",
     .answers = {{"7", "/tmp/job-7.pdf", "Label"}},
     .writes = {{"printer-selected-name", "Label"}, {"printer-incomming-job-action", "selected"}}},
    {.label = "OK with dont show again", .save = false, .dontShow = true, .button = "OK",
     .answers = {{"7", "/tmp/job-7.pdf", "Label"}},
     .writes = {{"printer-selected-name", "Label"}, {"printer-incomming-job-action", "selected"},
                {"allow-printer-auto-print", "Y"}}},
    {.label = "Cancel without a box", .save = false, .dontShow = false, .button = "Cancel"},
    {.label = "Cancel with save settings", .save = true, .dontShow = false, .button = "Cancel"},
    {.label = "Cancel with dont show again", .save = false, .dontShow = true, .button = "Cancel",
     .writes = {{"printer-incomming-job-action", "dismiss"}}},
};
// clang-format on

class PrinterRequestBoxes : public PrinterRequest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(PrinterRequestBoxes, StoreWhatTheBoxesSay) {
    const BoxCase& c = GetParam();
    store("selected", "Inkjet");
    request();
    tap(row("Label"));
    if (c.save) box("save-settings-tip")->click();
    if (c.dontShow) box("dont-show-again-tip")->click();
    // Grows in the order of the writes, as the vectors are compared in order. "OK with save
    // settings" ends with three: the save box's own "Y", then the name "Label", then the action
    // "selected".
    Writes expected;
    if (c.save) expected.emplace_back("allow-printer-dialog-save", "Y");
    EXPECT_EQ(writes(), expected) << "the save box stores itself at once, the other one nothing";
    press(c.button);
    expected.insert(expected.end(), c.writes.begin(), c.writes.end());
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(answers(), c.answers);
    EXPECT_TRUE(dialogTags().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PrinterRequestBoxes, ::testing::ValuesIn(kBoxCases), quillmar::testing::ByLabel());

TEST_F(PrinterRequest, TheSaveBoxOpensAsStoredAndStoresEveryChange) {
    script.localOptions["allow-printer-dialog-save"] = "Y";
    request();
    QCheckBox* save = box("save-settings-tip");
    EXPECT_TRUE(save->isChecked());
    EXPECT_FALSE(box("dont-show-again-tip")->isChecked());
    // Starting from "Y", the first click unticks the box and the second ticks it again. Off is
    // stored as an empty value, and merely opening the dialog writes nothing.
    save->click();
    save->click();
    EXPECT_EQ(writes(), (Writes{{"allow-printer-dialog-save", ""}, {"allow-printer-dialog-save", "Y"}}));
}

TEST_F(PrinterRequest, EachDialogAnswersItsOwnRequest) {
    request(R"("id":7,"path":"/tmp/job-7.pdf")");
    // 2147483647 is the largest 32-bit integer and must still be accepted.
    request(R"("id":2147483647,"path":"/tmp/job-8.pdf")");
    EXPECT_EQ(dialogTags(), (QStringList{"0", "1"}));
    QList<QPushButton*> ok = buttons(QStringLiteral("dialogButton:OK"));
    ASSERT_EQ(ok.size(), 2);
    // The later dialog is answered first; an id or path shared between the two would show up as a
    // swapped or repeated answer.
    ok.at(1)->click();
    settle();
    ok.at(0)->click();
    settle();
    EXPECT_EQ(answers(), (std::vector<std::vector<std::string>>{{"2147483647", "/tmp/job-8.pdf", ""},
                                                                {"7", "/tmp/job-7.pdf", ""}}));
}

TEST_F(PrinterRequest, ADialogClosedByItsManagerAnswersNothing) {
    request();
    // Closes the dialog without any of its buttons, which must count neither as OK nor as a choice
    // to store.
    ffi->shell().dismissAll();
    settle();
    EXPECT_TRUE(dialogTags().isEmpty());
    EXPECT_TRUE(answers().empty());
    EXPECT_TRUE(writes().empty());
}

TEST_F(PrinterRequest, AnIdThatIsNotA32BitIntegerIsRefused) {
    // Wrong types and a fraction, then the integers just past each end of the 32-bit range, which
    // runs from -2147483648 to 2147483647.
    for (const char* id : {R"("7")", "7.5", "null", "true", "2147483648", "-2147483649", "[7]"}) {
        SCOPED_TRACE(id);
        // Without this, the message logged for an earlier id would satisfy the check for the next
        // one.
        logs.clear();
        request(std::string(R"("id":)") + id + R"(,"path":"/tmp/job.pdf")");
        EXPECT_TRUE(dialogTags().isEmpty());
        EXPECT_TRUE(loggedPart("printer_request refused, its id is not a 32-bit integer"));
    }
    request(R"("path":"/tmp/job.pdf")");
    EXPECT_TRUE(dialogTags().isEmpty()) << "an event without an id";
    // A negative id is valid. Its answer being the only one also shows that none of the refused
    // events was answered.
    request(R"("id":-5,"path":"/tmp/job.pdf")");
    press("OK");
    EXPECT_EQ(answers(), (std::vector<std::vector<std::string>>{{"-5", "/tmp/job.pdf", ""}}));
}

// The height is 30 for each row, with the row count held between 3 and 8: no printers give 90,
// five give 150, and twelve stop at 240 and scroll, as they would need 360.
struct ListCase {
    const char* label;
    int printers;
    int height;
    bool scrolls;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const ListCase kListCases[] = {
    {.label = "no printers keep three rows", .printers = 0, .height = 90, .scrolls = false},
    {.label = "five printers", .printers = 5, .height = 150, .scrolls = false},
    {.label = "eight printers", .printers = 8, .height = 240, .scrolls = false},
    {.label = "twelve printers scroll", .printers = 12, .height = 240, .scrolls = true},
};
// clang-format on

class PrinterList : public PrinterRequest, public ::testing::WithParamInterface<ListCase> {
  protected:
    // Left empty on purpose: the base version would start the session with its three printers,
    // while each case needs its own names in place before start().
    void SetUp() override {}
};

TEST_P(PrinterList, IsThirtyPerRowBetweenThreeAndEightRows) {
    const ListCase& c = GetParam();
    QStringList names;
    for (int i = 1; i <= c.printers; ++i) names << QStringLiteral("\"Printer %1\"").arg(i);
    script.printerNames = ("[" + names.join(',') + "]").toStdString();
    root.show();
    start();
    request();
    auto* list = find<QScrollArea>(QStringLiteral("printerList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), QSize(dialog::kPrinterListWidth, c.height));
    // Counts rows at any depth below the list's content. All twelve must exist as widgets,
    // including those scrolled out of view.
    EXPECT_EQ(list->widget()->findChildren<QWidget*>(QRegularExpression("^printerRow:")).size(), c.printers);
    // A scroll bar's maximum stays 0 while the content fits, so a positive one means that there is
    // something to scroll.
    EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, c.scrolls);
    // With no printers there is no row to look up, and find() would record a failure.
    if (c.printers > 0) {
        EXPECT_EQ(row("Printer 1")->height(), dialog::kPrinterRowHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrinterList, ::testing::ValuesIn(kListCases), quillmar::testing::ByLabel());

}  // namespace
}  // namespace quillmar::model
