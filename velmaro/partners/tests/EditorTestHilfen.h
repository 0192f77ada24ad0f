#pragma once
// What the editor tests share: the folder for the window grabs and a dialog run through the
// modal script with a typed handle on the form.
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"

#include <QDialog>
#include <QDir>
#include <QString>

#include <functional>

namespace partner_test {

// build/<build>/test-output/partners/<name>.png, grabbed once per editor
inline void grabEditor(QWidget* form, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    EXPECT_TRUE(ui::test::grabTo(form, dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Runs `start` (which opens the dialog named `formName` modally) with `fn` working the form
template<class Form>
void mitDialog(const QString& formName, const std::function<void()>& start, const std::function<void(Form&)>& fn)
{
    ui::test::ModalScript script;
    script.on(formName, [&](QDialog& d) {
        auto* f = qobject_cast<Form*>(&d);
        ASSERT_NE(f, nullptr);
        fn(*f);
    });
    start();
    EXPECT_EQ(script.opened().size(), 1);
}

} // namespace partner_test
