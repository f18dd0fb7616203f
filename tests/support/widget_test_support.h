#pragma once
// Shared by test programs that show widgets or windows: a QApplication created once per
// program before the first test.

#include <gtest/gtest.h>

#include <QApplication>

namespace tarnix::testing {

struct WidgetApplicationEnvironment : ::testing::Environment {
    void SetUp() override {
        static int argc = 1;
        static char name[] = "tarnix_widget_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app = new QApplication(argc, argv);
    }
    // Queued calls still waiting run first: one that ends a window would otherwise run inside
    // the application's destructor, which holds the posted-event lock the window's end needs.
    void TearDown() override {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app;
    }
    QApplication* app = nullptr;
};

// Registered once per program, whichever of its files include this header.
inline ::testing::Environment* const kWidgetApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);

}  // namespace tarnix::testing
