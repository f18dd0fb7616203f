#pragma once
// Shared by test programs that paint, lay out text or use fonts: a QGuiApplication created
// once per program before the first test (Qt's font database needs one), and pictures written
// to $TARNIX_TEST_OUTPUT (or /tmp) for a person to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <string>

#include "platform/drawing/image.h"

namespace tarnix::testing {

struct GuiApplicationEnvironment : ::testing::Environment {
    void SetUp() override {
        static int argc = 1;
        static char name[] = "tarnix_test";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) app = new QGuiApplication(argc, argv);
    }
    // Queued calls still waiting run first: one that ends a window would otherwise run inside
    // the application's destructor, which holds the posted-event lock the window's end needs.
    void TearDown() override {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app;
    }
    QGuiApplication* app = nullptr;
};

// Registered once per program, whichever of its files include this header.
inline ::testing::Environment* const kGuiApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

inline void savePicture(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("TARNIX_TEST_OUTPUT");
    const QString folder = QString::fromUtf8(dir ? dir : "/tmp");
    QDir().mkpath(folder);
    image.save(folder + "/" + QString::fromStdString(name) + ".png");
}

inline void savePicture(const platform::Image& image, const std::string& name) {
    savePicture(image.qimage(), name);
}

}  // namespace tarnix::testing
