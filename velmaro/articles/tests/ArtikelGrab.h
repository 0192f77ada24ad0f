#pragma once
// The grabs of the article windows' tests: a PNG per window below $VELMARO_TEST_OUTPUT,
// none when the test runs without it.
#include "platform/ui/testing/UiTest.h"

#include <QDir>
#include <QString>
#include <QWidget>

namespace artikel_test {

// w as name (with its ending, "FormArtikel.png") in the output folder
inline void grab(QWidget& w, const QString& name)
{
    const QString ordner = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
    if (ordner.isEmpty())
        return;
    QDir().mkpath(ordner);
    ui::test::grabTo(&w, ordner + QLatin1Char('/') + name);
}

} // namespace artikel_test
