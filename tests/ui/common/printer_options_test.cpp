// The stored answer to a peer's print jobs: what it reads and how it repairs a choice that went.

#include "ui/common/printer_options.h"

#include <ostream>

#include <gtest/gtest.h>

#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/fake_shell_core.h"

namespace quillmar::common {
namespace {

using quillmar::testing::FakeShellCore;

// The stored action and printer name, the core's printer list as JSON text, and what loading must
// return and write back.
struct LoadCase {
    const char* label;
    QString action;
    QString printerName;
    QString printers;
    PrinterOptions expected;
    // A row that leaves this out expects loading to store nothing.
    QStringList writes{};
};
// GoogleTest finds this overload through the type's namespace, so it has to stay beside LoadCase
// to be used in failure messages.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.label; }

// clang-format off
const LoadCase kLoadCases[] = {
    {.label = "dismiss stays dismiss", .action = "dismiss", .printerName = "Inkjet",
     .printers = R"(["Laser","Inkjet"])",
     .expected = {.action = "dismiss", .printerNames = {"Laser", "Inkjet"}, .printerName = "Inkjet"}},
    {.label = "an unknown action reads as the default printer", .action = "always", .printerName = "Inkjet",
     .printers = R"(["Laser","Inkjet"])",
     .expected = {.action = "", .printerNames = {"Laser", "Inkjet"}, .printerName = "Inkjet"}},
    {.label = "a selected printer that is there", .action = "selected", .printerName = "Inkjet",
     .printers = R"(["Laser","Inkjet"])",
     .expected = {.action = "selected", .printerNames = {"Laser", "Inkjet"}, .printerName = "Inkjet"}},
    {.label = "a removed selected printer is repaired", .action = "selected", .printerName = "Gone",
     .printers = R"(["Laser","Inkjet"])",
     .expected = {.action = "", .printerNames = {"Laser", "Inkjet"}, .printerName = "Laser"},
     .writes = {"main_set_local_option(printer-incomming-job-action, )",
                "main_set_local_option(printer-selected-name, Laser)"}},
    {.label = "a repair without printers selects none", .action = "selected", .printerName = "Gone",
     .printers = "[]",
     .expected = {.action = "", .printerNames = {}, .printerName = ""},
     .writes = {"main_set_local_option(printer-incomming-job-action, )",
                "main_set_local_option(printer-selected-name, )"}},
    {.label = "another action keeps a removed printer", .action = "", .printerName = "Gone",
     .printers = R"(["Laser"])",
     .expected = {.action = "", .printerNames = {"Laser"}, .printerName = "Gone"}},
    {.label = "the own virtual printer is not offered", .action = "selected", .printerName = "Quillmar Printer",
     .printers = R"(["Quillmar Printer","Laser"])",
     .expected = {.action = "", .printerNames = {"Laser"}, .printerName = "Laser"},
     .writes = {"main_set_local_option(printer-incomming-job-action, )",
                "main_set_local_option(printer-selected-name, Laser)"}},
};
// clang-format on

class PrinterOptionsLoad : public ::testing::TestWithParam<LoadCase> {};

// Only the action "selected" triggers a repair. "Gone" is not among "Laser" and "Inkjet", so the
// action becomes empty and the first printer, "Laser", takes over; with no printers the name
// becomes empty. Under another action the missing name is kept.
TEST_P(PrinterOptionsLoad, ReadsAndRepairsTheStoredChoice) {
    const LoadCase& c = GetParam();
    FakeShellCore core;
    // The options are put straight into the map and not set through the core, so the recorded
    // calls hold nothing but the writes made by load.
    core.localOptions = {{"printer-incomming-job-action", c.action}, {"printer-selected-name", c.printerName}};
    core.printerNames = c.printers;
    // The own virtual printer is taken out before the stored name is looked up. "Quillmar Printer"
    // is in the core's list, yet it counts as gone and is replaced by "Laser".
    const PrinterOptions loaded = PrinterOptions::load(core);
    EXPECT_EQ(loaded.action, c.expected.action);
    EXPECT_EQ(loaded.printerNames, c.expected.printerNames);
    EXPECT_EQ(loaded.printerName, c.expected.printerName);
    // The comparison includes the order: a repair writes the action first and the printer name
    // second.
    EXPECT_EQ(core.calls, c.writes);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrinterOptionsLoad, ::testing::ValuesIn(kLoadCases), quillmar::testing::ByLabel());

}  // namespace
}  // namespace quillmar::common
