#pragma once
// What the dialog tests share: the postcode store fixture in the program folder, typing into
// a bound edit and leaving it, and the grabs below test-output/partners/forms.
#include "platform/ui/core/Message.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/partners/uFormOrtPLZSuche.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace partner_test {

// "Abbrechen" (or the close button) as a user who keeps nothing: No when the form asks whether
// to keep the changes; other boxes go to the handler in place. False when the action is missing.
inline bool ohneSpeichernSchliessen(QWidget& f, bool schliessfeld = false)
{
    ui::MessageHandler vorher;
    vorher = ui::setMessageHandler([&vorher](const ui::MessageRequest& r) {
        if (r.caption == QStringLiteral("Daten wurden geändert..."))
            return ui::No;
        return vorher ? vorher(r) : ui::defaultButtonOf(r);
    });
    bool gefunden = true;
    if (schliessfeld)
        ui::test::closeWindow(&f);
    else
        gefunden = ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
    ui::setMessageHandler(vorher);
    return gefunden;
}

// a small ZIPCODES store: one town for 93047, two for 99999, a town with an apostrophe
inline void plzDatenAnlegen()
{
    const QString datei = PLZDatenbankDatei();
    QFile::remove(datei);
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(datei);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table ZIPCODES (COUNTRY varchar(3), ZIPCODE varchar(10), CITY "
                                          "varchar(60))")));
        const char* const zeilen[][3]
            = { { "D", "93047", "Regensburg" }, { "D", "99999", "Oberdorf" }, { "D", "99999", "Unterdorf" },
                  { "D", "80331", "München" }, { "D", "12345", "O'Brien" }, { "A", "93047", "Anderswo" } };
        for (const auto& z : zeilen) {
            q.prepare(QStringLiteral("insert into ZIPCODES values (?, ?, ?)"));
            q.addBindValue(QString::fromUtf8(z[0]));
            q.addBindValue(QString::fromUtf8(z[1]));
            q.addBindValue(QString::fromUtf8(z[2]));
            ASSERT_TRUE(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// types text into the edit (replacing its text) and moves the focus away
inline void tippenUndVerlassen(QLineEdit* e, const QString& text)
{
    QFocusEvent rein(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(e, &rein);
    e->setFocus();
    e->selectAll();
    if (text.isEmpty())
        ui::test::pressKey(e, Qt::Key_Delete);
    else
        ui::test::typeInto(e, text);
    QFocusEvent aus(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(e, &aus);
    ui::test::processEvents();
}

// build/<build>/test-output/partners/forms/<name>.png
inline void grabForm(QWidget* form, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    EXPECT_TRUE(ui::test::grabTo(form, dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace partner_test
