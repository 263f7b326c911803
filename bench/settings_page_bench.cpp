// Opening the settings page offscreen, which builds every listed tab once, over the test core,
// beside building the same number of bare check-box, radio and line-edit rows, measured in the
// same run.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/compare.h"
#include "tests/ui/support/settings_test_window.h"
#include "ui/desktop/pages/desktop_setting_page.h"

namespace {

using namespace quillmar;
using bench::compare;

// Delivers the queued layout requests of all widgets at once, without an event loop, so that
// layout falls inside the timed work. Events of other types stay queued.
void layOut() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

// The controls a page holds, by the kind of bare row that stands for them.
struct ControlCounts {
    int checkBoxes = 0;
    int radios = 0;
    int edits = 0;  // line edits and drop-downs
};

// findChildren searches the whole tree and matches subclasses, hidden widgets included. An
// editable drop-down counts as two edits, since it holds a line edit of its own.
ControlCounts countControls(QWidget* page) {
    return ControlCounts{
        .checkBoxes = static_cast<int>(page->findChildren<QCheckBox*>().size()),
        .radios = static_cast<int>(page->findChildren<QRadioButton*>().size()),
        .edits = static_cast<int>(page->findChildren<QLineEdit*>().size() + page->findChildren<QComboBox*>().size())};
}

template <class Control>
void addRows(QVBoxLayout* column, int count) {
    for (int i = 0; i < count; ++i) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->addWidget(new Control);
        line->addWidget(new QLabel(QStringLiteral("Automatically record incoming sessions")), 1);
        // Hands the row to the widget that owns the column, so deleting that widget frees every
        // row; a count of 0 adds none.
        column->addWidget(row);
    }
}

void BM_OpenSettingsPageVsBareRows(benchmark::State& state) {
    testing::SettingsTestWindow window(QSize(1000, 800));
    window.core.pluginFeature = true;
    // The answers and the option are set before the first open(), so the counted page and the
    // timed ones are built from the same state.
    window.core.answers.mainGetLangs = [] { return QStringLiteral(R"([["en","English"],["de","Deutsch"]])"); };
    window.core.answers.mainSupportRemoveWallpaper = [] { return true; };
    window.core.answers.mainHasHwcodec = [] { return true; };
    window.core.options.insert("allow-remove-wallpaper", "Y");
    QWidget* root = window.root.get();
    const auto open = [&] {
        auto* page = new desktop::DesktopSettingPage(window.settings());
        // Parented before it is shown, or it would open as a window of its own.
        page->setParent(root);
        page->resize(root->size());
        page->show();
        window.timers.advance(0);
        layOut();
        return page;
    };
    // Built outside the timing to size the baseline, which also keeps the costs of a first opening
    // out of the measured runs.
    QWidget* first = open();
    const ControlCounts counts = countControls(first);
    delete first;
    if (counts.checkBoxes == 0) {
        state.SkipWithError("the page built no check box");
        return;
    }
    // Both sides include the deletion of what they built, so no iteration leaves widgets under the
    // root for the next.
    compare(
        state, [&] { delete open(); },
        [&] {
            auto* rows = new QWidget(root);
            auto* column = new QVBoxLayout(rows);
            addRows<QCheckBox>(column, counts.checkBoxes);
            addRows<QRadioButton>(column, counts.radios);
            addRows<QLineEdit>(column, counts.edits);
            rows->resize(root->size());
            rows->show();
            layOut();
            delete rows;
        });
    // The number of bare rows per baseline pass: 20 check boxes, 4 radios and 6 edits give 30.
    state.counters["controls"] = counts.checkBoxes + counts.radios + counts.edits;
}

BENCHMARK(BM_OpenSettingsPageVsBareRows)->MinTime(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Lives on the stack of main, so it outlasts the widgets of every benchmark. Qt removes the
    // options it knows from the arguments before the benchmark library reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
