// A purchase order the way a user writes it in the assembled program, on a program folder
// that scripts/run-velmaro.sh sets up with the sample database: log in, open the purchase
// orders, a new order for a typed supplier saved into the supplier list, SCH-M6 typed into
// the article cell, then 500 into its quantity, OK. The database is read afterwards: the
// order holds that one line, and line and order hold 500 times the purchase price (0,10) net.
#include "velmaro/app/uProgrammZusammenbau.h"
#include "velmaro/core/Velmaro.h"
#include "velmaro/core/uFormMain.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/purchasing/screens/uFormBestellungen.h"
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"
#include "velmaro/purchasing/screens/uFrameBestellungPositionenBearbeiten.h"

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
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QProcess>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

QString S(const char* t)
{
    return QString::fromUtf8(t);
}

class EinkaufWegTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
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
    }

    QString ausgabe(const QString& datei) const
    {
        const QString o = qEnvironmentVariable("VELMARO_TEST_OUTPUT") + S("/einkaufsweg");
        QDir().mkpath(o);
        return QDir(o).filePath(datei);
    }

    // one row of a query on the sample database, read after the program has ended
    QVariantList zeile(const QString& sql)
    {
        fb::Connection c;
        c.setProtocol(fb::Protocol::Local);
        c.setDatabaseName(datenbank);
        c.setUserName(S("SYSDBA"));
        c.setCharSet(S("ISO8859_1"));
        c.connect();
        QVariantList z;
        {
            fb::Statement s(c);
            s.setSql(sql);
            s.execute();
            if (s.hasRow())
                for (int i = 0; i < s.fieldCount(); ++i)
                    z << s.fields(i).value();
        }
        c.defaultTransaction().commit();
        c.disconnect();
        return z;
    }

    testing_support::ProgramFolder ordner;
    QString datenbank;
};

// the visible list frame's action of that name (every frame of the main window has its own)
QAction* sichtbareAktion(QWidget& fenster, const QString& name)
{
    for (QAction* a : fenster.findChildren<QAction*>(name))
        if (auto* w = qobject_cast<QWidget*>(a->parent()); w && w->isVisible() && a->isEnabled())
            return a;
    return nullptr;
}

// types into a cell of the first line as a user does: the cell opened, its text replaced, Enter
void zelleTippen(ui::GridView& view, const char* spalte, const QString& text)
{
    const QModelIndex zelle = view.viewIndex(0, view.columnIndex(S(spalte)));
    view.setCurrentIndex(zelle);
    view.edit(zelle);
    ui::test::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && view.isAncestorOf(editor)) << spalte;
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        e->selectAll();
    ui::test::typeInto(editor, text);
    ui::test::pressKey(editor, Qt::Key_Return);
    ui::test::processEvents();
}

} // namespace

TEST_F(EinkaufWegTest, AQuantityTypedAfterTheArticleIsStoredAs125Net)
{
    QStringList meldungen;
    ui::MessageHandler vorherMeldung = ui::setMessageHandler([&](const ui::MessageRequest& r) {
        meldungen << r.caption + S(" / ") + r.text;
        return ui::defaultButtonOf(r);
    });
    bool bestellungGeschrieben = false;
    ui::ModalHandler vorherModal = ui::setModalHandler([&](QDialog& d) {
        d.show();
        ui::test::processEvents();
        if (d.objectName() == S("FormLogin")) {
            ui::test::find<QLineEdit>(d, S("RzEditName"))->setText(S("admin"));
            ui::test::find<QLineEdit>(d, S("RzEditPassword"))->setText(S("admin"));
            ui::test::trigger(d, S("ActionOK"));
            ui::test::processEvents();
            if (d.isVisible())
                d.done(1);
            return d.result();
        }
        if (d.objectName() != S("FormBestellungen")) {
            meldungen << S("dialog ") + d.objectName();
            d.done(QDialog::Rejected);
            return 2;
        }
        auto& f = static_cast<TFormBestellungen&>(d);
        f.PageControl->setCurrentIndex(1);
        ui::test::processEvents();
        // the supplier typed into the order's address, kept in the supplier list
        TFrameBestellungAdresseingabe& adresse = *f.FrameBestellungAdresseingabe1;
        ui::test::typeInto(adresse.EditFirmenname, S("Schraubenhandel Nord GmbH"));
        ui::test::pressKey(adresse.EditFirmenname, Qt::Key_Tab);
        adresse.CheckBoxSpeichern->setChecked(true);
        // the article first, then its quantity
        TFrameBestellungPositionenBearbeiten& positionen = *f.FrameBestellungPositionenBearbeiten1;
        ui::GridView* view = positionen.cxGridPositionsBearbeitungDBTableView1;
        const QModelIndex artikel = view->viewIndex(0, view->columnIndex(S("ARTNO")));
        view->setCurrentIndex(artikel);
        view->edit(artikel);
        auto* edit = view->findChild<QLineEdit*>(S("EditArtikelnummer"));
        EXPECT_TRUE(edit);
        if (!edit) {
            ui::test::trigger(d, S("ActionAbbrechen"));
            return d.result();
        }
        ui::test::typeInto(edit, S("SCH-M6"));
        ui::test::pressKey(edit, Qt::Key_Return);
        ui::test::processEvents();
        zelleTippen(*view, "AMOUNT", S("500"));
        ui::test::grabTo(&d, ausgabe(S("bestellung-eingabe.png")));
        ui::test::trigger(d, S("ActionOK"));
        ui::test::processEvents();
        bestellungGeschrieben = !d.isVisible();
        if (d.isVisible())
            ui::test::trigger(d, S("ActionAbbrechen"));
        return d.result();
    });

    TFormMain* fenster = ProgrammStarten();
    ASSERT_TRUE(fenster) << meldungen.join(QLatin1Char('\n')).toStdString();
    ui::test::processEvents(50);
    ASSERT_TRUE(ui::test::trigger(*fenster, S("ActionBestellungen")));
    ui::test::processEvents(20);
    QAction* neu = sichtbareAktion(*fenster, S("ActionNeu"));
    EXPECT_TRUE(neu);
    if (neu)
        neu->trigger();
    ui::test::processEvents(20);
    ProgrammBeenden();
    GlobalFreigeben();
    ui::setModalHandler(vorherModal);
    ui::setMessageHandler(vorherMeldung);
    EXPECT_TRUE(bestellungGeschrieben) << meldungen.join(QLatin1Char('\n')).toStdString();

    // the stored order: its supplier, its line and its totals
    const QVariantList l = zeile(S("select p.ARTNO, p.AMOUNT, p.PRICE, p.TOTAL, b.TOTALNET, s.NAME1 from "
                                   "MOV_PURCHASE_POSITIONS p join MOV_PURCHASE b on b.ID = p.PURCHASEID left join "
                                   "BAS_SUPPLIER s on s.ID = b.SUPPLIERID where p.ARTNO = 'SCH-M6'"));
    ASSERT_EQ(l.size(), 6) << meldungen.join(QLatin1Char('\n')).toStdString();
    EXPECT_DOUBLE_EQ(l[1].toDouble(), 500);
    EXPECT_DOUBLE_EQ(l[2].toDouble(), 0.10);
    EXPECT_DOUBLE_EQ(l[3].toDouble(), 50);
    EXPECT_DOUBLE_EQ(l[4].toDouble(), 50);
    EXPECT_EQ(l[5].toString(), S("Schraubenhandel Nord GmbH"));
    // one line: Enter on the article makes no second one
    const QVariantList n = zeile(S("select count(*), count(distinct PURCHASEID) from MOV_PURCHASE_POSITIONS where "
                                   "ARTNO = 'SCH-M6'"));
    ASSERT_EQ(n.size(), 2);
    EXPECT_EQ(n[0].toInt(), 1);
    EXPECT_EQ(n[1].toInt(), 1);
}
