// gtest main for tests that need widgets: one QApplication on the offscreen
// platform (unless the caller chose another, e.g. xcb under Xvfb for screenshots).
// Built with VELMARO_TEST_CORE_APPLICATION, the main of the tests of code that runs
// without windows: a QCoreApplication, as the command-line tools have, and no window
// system linked. A Qt warning fails the test that caused it (testing/QtWarnings.h).
#include "testing/QtWarnings.h"

#ifdef VELMARO_TEST_CORE_APPLICATION
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif
#include <QByteArray>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing_support::FailOnQtWarnings();
    auto app = std::make_unique<TestApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    // what the application leaves to its end (objects deleted later, its own teardown)
    app.reset();
    if (status == 0 && testing_support::QtWarningsOutsideTests() > 0) {
        std::fprintf(stderr, "%d Qt warning(s) outside the tests (above)\n", testing_support::QtWarningsOutsideTests());
        status = 1;
    }
    return status;
}
