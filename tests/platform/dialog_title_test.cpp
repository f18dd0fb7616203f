// Dialogs that name no title of their own carry the product's name as the interface spells it;
// a title given is kept.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

#include "platform/ui/alert.h"
#include "platform/ui/alert_choice.h"
#include "support/widget_test_support.h"

namespace tarnix {
namespace {

// The window title of the modal dialog that `run` opens, which is then dismissed.
QString titleOfDialog(const std::function<void()>& run) {
    QString title;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&title] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    timer.start();
    run();
    return title;
}

TEST(DialogTitle, UntitledDialogsCarryTheProductName) {
    struct Case {
        const char* name;
        std::function<void()> run;
        QString title;
    };
    platform::SavePanelOptions untitled;
    untitled.proposedName = "shot.png";
    platform::SavePanelOptions titled = untitled;
    titled.title = "Export Diagnostic Logs";
    const Case cases[] = {
        {"alert", [] { platform::runAlert("Diagnostic Logs Exported", "Ready."); }, "Tarnix"},
        {"alert choice",
         [] {
             platform::runAlertChoice({"Saved?", "Text.", "Save", "Cancel"});
         },
         "Tarnix"},
        {"save panel", [&] { platform::runSavePanel(untitled); }, "Tarnix"},
        {"titled save panel", [&] { platform::runSavePanel(titled); }, "Export Diagnostic Logs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titleOfDialog(c.run), c.title);
    }
}

}  // namespace
}  // namespace tarnix
