#pragma once
// What the user-path tests of the assembled program share: a program folder set up by
// scripts/run-velmaro.sh with the sample database, the log-in, the messages the program shows
// (kept, answered by the test's table), the rows of the sample database read afterwards with
// SQL, the firm's own empty database, the output folder, the save dialog and the PDF reader, the
// typing into a field and a grid cell, and the main window's frame actions with a new record begun in a list.
#include "velmaro/app/uProgrammZusammenbau.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/start/Velmaro.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace programmweg {

inline QString S(const char* t)
{
    return QString::fromUtf8(t);
}

class ProgrammWegTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // no request of the program may leave the machine
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, S("127.0.0.1"), 9));
        ProgrammZusammensetzen();
    }

    // the program folder as the run command sets it up, with the sample database
    void SetUp() override
    {
        const QString quelle = qEnvironmentVariable("VELMARO_SOURCE_DIR");
        const QString build = qEnvironmentVariable("VELMARO_WALK_BUILD_DIR");
        ASSERT_FALSE(quelle.isEmpty() || build.isEmpty());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(S("VELMARO_HOME"), QString::fromStdString(ordner.str()));
        env.insert(S("VELMARO_BUILD_DIR"), build);
        env.insert(S("VELMARO_NO_BUILD"), S("1"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(S("bash"), { quelle + S("/scripts/run-velmaro.sh"), S("--setup-only") });
        ASSERT_TRUE(p.waitForFinished(300000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        const QDir d(QString::fromStdString(ordner.str()));
        // the program reads the settings file named after its executable
        const QString eigene = d.filePath(rtl::executableName() + S(".ini"));
        QFile::remove(eigene);
        ASSERT_TRUE(QFile::copy(d.filePath(S("velmaro.ini")), eigene));
        datenbank = d.filePath(S("Datenbanken/Beispieldaten.fdb"));
        ASSERT_TRUE(QFile::exists(datenbank));
        vorherMeldung_ = ui::setMessageHandler([this](const ui::MessageRequest& r) {
            meldungen << r.caption + S(" / ") + r.text;
            for (const auto& [teil, antwort] : antworten)
                if (r.text.contains(teil) || r.caption.contains(teil))
                    return antwort;
            return ui::defaultButtonOf(r);
        });
        vorherModal_ = ui::setModalHandler([this](QDialog& d) {
            d.show();
            ui::test::processEvents();
            fenster << d.objectName();
            if (d.objectName() == S("FormLogin")) {
                ui::test::find<QLineEdit>(d, S("RzEditName"))->setText(S("admin"));
                ui::test::find<QLineEdit>(d, S("RzEditPassword"))->setText(S("admin"));
                ui::test::trigger(d, S("ActionOK"));
                ui::test::processEvents();
                if (d.isVisible())
                    d.done(1);
                return d.result();
            }
            const auto f = dialoge.find(d.objectName());
            if (f == dialoge.end()) {
                meldungen << S("dialog ") + d.objectName() + S(" (closed by the test)");
                d.done(QDialog::Rejected);
                return 2;
            }
            // the handler stays for the next window of the name, also when it opens nested
            const auto handler = f->second;
            handler(d);
            ui::test::processEvents();
            if (d.isVisible()) {
                meldungen << S("dialog ") + d.objectName() + S(" still open");
                d.done(QDialog::Rejected);
            }
            return d.result();
        });
    }

    void TearDown() override
    {
        ui::setModalHandler(vorherModal_);
        ui::setMessageHandler(vorherMeldung_);
    }

    // logs in to the sample database; the main window, or nullptr
    TFormMain* starten()
    {
        TFormMain* f = ProgrammStarten();
        ui::test::processEvents(50);
        return f;
    }

    static void beenden()
    {
        ProgrammBeenden();
        GlobalFreigeben();
    }

    QString protokoll() const { return meldungen.join(QLatin1Char('\n')); }

    QString ausgabe(const char* bereich, const QString& datei) const
    {
        const QString o = qEnvironmentVariable("VELMARO_TEST_OUTPUT") + QLatin1Char('/') + S(bereich);
        QDir().mkpath(o);
        return QDir(o).filePath(datei);
    }

    // a connection of its own to the database of the test
    void verbinden(fb::Connection& c) const
    {
        c.setProtocol(fb::Protocol::Local);
        c.setDatabaseName(datenbank);
        c.setUserName(S("SYSDBA"));
        c.setCharSet(S("ISO8859_1"));
        c.connect();
    }

    // the rows of a query on the sample database, in a connection of its own (NULL: invalid)
    std::vector<QVariantList> zeilen(const QString& sql) const
    {
        fb::Connection c;
        verbinden(c);
        std::vector<QVariantList> z;
        {
            fb::Cursor s(c);
            s.setSql(sql);
            for (s.open(); !s.eof(); s.next()) {
                QVariantList r;
                for (int i = 0; i < s.fieldCount(); ++i)
                    r << (s.fields(i).isNull() ? QVariant() : s.fields(i).value());
                z.push_back(r);
            }
            s.close();
        }
        c.defaultTransaction().commit();
        c.disconnect();
        return z;
    }

    QVariantList zeile(const QString& sql) const
    {
        const std::vector<QVariantList> z = zeilen(sql);
        return z.empty() ? QVariantList() : z.front();
    }

    // a change of the database from outside the program, committed (time passing, another user)
    void aendern(const QString& sql) const
    {
        fb::Connection c;
        verbinden(c);
        {
            fb::Statement s(c);
            s.setSql(sql);
            s.execute();
        }
        c.defaultTransaction().commit();
        c.disconnect();
    }

    // the save dialog answered as a user does: the folder of `pdf` chosen, the file name the
    // program proposes taken; `pdf` becomes the file written
    std::function<void(QDialog&)> speichernUnter(QString& pdf) const
    {
        return [&pdf](QDialog& d) {
            auto& datei = static_cast<QFileDialog&>(d);
            datei.setDirectory(QFileInfo(pdf).absolutePath());
            pdf = datei.selectedFiles().value(0);
            QFile::remove(pdf);
            d.done(QDialog::Accepted);
        };
    }

    // the text of a PDF as pdftotext reads it, laid out
    // the firm's own database that the run command makes empty ("Meine Firma"), chosen in the
    // log-in as the last one used
    void eigeneFirmaWaehlen()
    {
        const QDir d(QString::fromStdString(ordner.str()));
        ASSERT_TRUE(WriteINI(
            d.filePath(rtl::executableName() + S(".ini")), S("Login Settings"), S("LastDatabase"), S("Meine Firma")));
        datenbank = d.filePath(S("Datenbanken/MeineFirma.fdb"));
        ASSERT_TRUE(QFile::exists(datenbank));
    }

    static QString pdfText(const QString& pdf)
    {
        QProcess text;
        text.start(S("pdftotext"), { S("-layout"), pdf, S("-") });
        EXPECT_TRUE(text.waitForFinished(120000));
        return QString::fromUtf8(text.readAllStandardOutput());
    }

    testing_support::ProgramFolder ordner;
    QString datenbank;
    // every message and every dialog closed by the test, in order
    QStringList meldungen;
    // the object names of the modal windows, in the order they opened
    QStringList fenster;
    // the answer to a message whose text or caption contains the given words (else its default button)
    std::vector<std::pair<QString, ui::Button>> antworten;
    // what the test does in a modal window of that object name (it must end it)
    std::map<QString, std::function<void(QDialog&)>> dialoge;

private:
    ui::MessageHandler vorherMeldung_;
    ui::ModalHandler vorherModal_;
};

// the visible list frame's action of that name (every frame of the main window has its own)
inline QAction* sichtbareAktion(QWidget& fenster, const QString& name)
{
    for (QAction* a : fenster.findChildren<QAction*>(name))
        if (auto* w = qobject_cast<QWidget*>(a->parent()); w && w->isVisible() && a->isEnabled())
            return a;
    return nullptr;
}

// the visible grid view of that name in the main window
inline ui::GridView* sichtbareListe(QWidget& haupt, const QString& name)
{
    for (auto* v : haupt.findChildren<ui::GridView*>(name))
        if (v->isVisible())
            return v;
    return nullptr;
}

// the frame of that action shown in the main window (switched away first, so it is built anew);
// false when the action is not there
inline bool rahmenZeigen(TFormMain& haupt, const char* aktion)
{
    ui::test::trigger(haupt, S("ActionKunden"));
    ui::test::processEvents(20);
    const bool gezeigt = ui::test::trigger(haupt, S(aktion));
    EXPECT_TRUE(gezeigt) << aktion;
    ui::test::processEvents(20);
    return gezeigt;
}

// a new record begun in a list as a user begins it: the main window's entry of the list, then the
// list's own "ActionNeu" (the window it opens is the test's to answer); false when the entry or
// "ActionNeu" is not there
inline bool neuInListe(TFormMain& haupt, const char* liste)
{
    if (!ui::test::trigger(haupt, S(liste)))
        return false;
    ui::test::processEvents(20);
    QAction* neu = sichtbareAktion(haupt, S("ActionNeu"));
    if (!neu)
        return false;
    neu->trigger();
    ui::test::processEvents(20);
    return true;
}

// types into a field as a user does: its text replaced, then Tab
inline void feldTippen(QWidget* feld, const QString& text)
{
    ASSERT_TRUE(feld);
    if (auto* e = qobject_cast<QLineEdit*>(feld))
        e->selectAll();
    ui::test::typeInto(feld, text);
    ui::test::pressKey(feld, Qt::Key_Tab);
    ui::test::processEvents();
}

// types into a cell of line zeile as a user does: the cell opened, its text replaced, Enter
// (unless the text is left in the cell, not confirmed)
inline void zelleTippen(ui::GridView& view, int zeile, const char* spalte, const QString& text, bool bestaetigen = true)
{
    const QModelIndex zelle = view.viewIndex(zeile, view.columnIndex(S(spalte)));
    view.setCurrentIndex(zelle);
    // Enter in the cell before may have moved on into this one and opened its editor already
    // (a move to another cell closes the editor that was open)
    QWidget* offen = QApplication::focusWidget();
    if (!offen || !view.viewport()->isAncestorOf(offen))
        view.edit(zelle);
    ui::test::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && view.isAncestorOf(editor)) << spalte;
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        e->selectAll();
    ui::test::typeInto(editor, text);
    if (bestaetigen)
        ui::test::pressKey(editor, Qt::Key_Return);
    ui::test::processEvents();
}

} // namespace programmweg
