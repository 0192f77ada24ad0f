// The information dialogs, the remote-support dialog, the archiving date and the service
// console, worked through scripted dialogs; each window is grabbed for a look.
#include "velmaro/core/data/testing/CoreTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "testing/TestEnv.h"
#include "velmaro/core/commands/uFormDatenArchivierenDatum.h"
#include "velmaro/core/commands/uFormFernsteuerung.h"
#include "velmaro/core/commands/uFormInfo.h"
#include "velmaro/core/commands/uFormMorvikService.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>

#include <gtest/gtest.h>

using namespace core_test;

namespace {

QString ausgabe(const QString& name)
{
    return QString::fromStdString(testing_support::TestOutputFile("core", name.toStdString()));
}

// Checks that the picture could be made, not what it shows. A failed grab does not end the calling
// script, so the dialog still gets closed.
void ansehen(QDialog& d, const QString& name)
{
    EXPECT_TRUE(ui::test::grabTo(&d, ausgabe(name)));
}

// Logs a user in before each test and afterwards puts back the date source and the services that
// tests replace.
class Dialoge : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        QString meldung;
        // A fatal failure in SetUp keeps the test body from running, so no dialog is opened
        // without a login.
        ASSERT_TRUE(anmelden(meldung)) << meldung.toStdString();
    }
    void TearDown() override
    {
        // Both outlive the test object, while the functions put into them may hold this or a local
        // variable by reference. They have to be reset before the next test runs.
        ArchivierungsHeute() = nullptr;
        ServiceDienste() = TServiceDienste();
        CoreTest::TearDown();
    }
    // Replaces the whole layout file, so a key that is left out of inhalt is absent for the
    // dialog. Call it before the dialog is opened.
    void layoutDatei(const QString& inhalt) const
    {
        QFile f(TAnwendungslayout::LayoutDatei());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inhalt.toUtf8());
    }
};

// ---- information dialogs -------------------------------------------------------------

TEST_F(Dialoge, InformationenMitKontaktblockOhneEmail)
{
    layoutDatei(QStringLiteral("[GENERAL]\nLINE1=Hansen Bürotechnik\nLINE2=Hafenstraße 4\nLINE3=24103 Kiel\n"
                               "PHONE=Tel. 0431 123456\nFAX=Fax 0431 123457\nINTERNET=www.hansen.example\n"));
    BenutzerRecht03 = false;
    ui::test::ModalScript modal;
    // The handler runs while ShowInfo() is still waiting for the dialog. It therefore has to be
    // registered first, and it has to close the dialog itself.
    modal.on(QStringLiteral("FormInfo"), [](QDialog& d) {
        auto& f = static_cast<TFormInfo&>(d);
        EXPECT_EQ(f.LabelVersion->text(), "Velmaro Business Software Edition 2007 (Build: 6.00.000)");
        EXPECT_EQ(f.LabelLINE1->text(), "Hansen Bürotechnik");
        EXPECT_EQ(f.LabelLINE3->text(), "24103 Kiel");
        EXPECT_EQ(f.LabelFAX->text(), "Fax 0431 123457");
        // The file has no EMAIL line: the target is then the bare scheme with a blank, and the
        // link shows no text.
        EXPECT_EQ(f.EmailZiel, "mailto: ");
        EXPECT_EQ(f.RzURLLabelEMAIL->linkText(), "");
        EXPECT_EQ(f.InternetZiel, "http://www.hansen.example");
        EXPECT_FALSE(f.RzURLLabel1->isEnabled()); // the console needs the settings right
        EXPECT_TRUE(f.ImageLogo->isVisibleTo(&f));
        EXPECT_EQ(f.size(), QSize(428, 296));
        ansehen(d, QStringLiteral("FormInfo.png"));
        // Called directly because a disabled label cannot be clicked. The list of opened dialogs
        // after ShowInfo() then shows that the handler itself checks the right too.
        f.RzURLLabel1Click(); // no console opens
        f.RzBitBtn2->trigger();
    });
    ShowInfo();
    EXPECT_EQ(modal.opened(), QStringList { "FormInfo" });
}

TEST_F(Dialoge, InformationenOhneLine1BleibenUnveraendert)
{
    // LINE1 decides about the whole block: without it LINE2 and EMAIL are ignored as well,
    // although both are in the file.
    layoutDatei(QStringLiteral("[GENERAL]\nLINE2=Hafenstraße 4\nEMAIL=info@hansen.example\n"));
    // Covers both dialogs below, each of which has its own ImageLogo.
    Global->Anwendungslayout->ZeigeParvelinLogo = false;
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormInfo"), [](QDialog& d) {
        auto& f = static_cast<TFormInfo&>(d);
        // no placeholder address ("Ihr Fachhändler", "Straße", "PLZ Ort") stands in its place
        EXPECT_EQ(f.LabelLINE1->text(), QString());
        EXPECT_EQ(f.LabelLINE2->text(), QString());
        EXPECT_EQ(f.LabelLINE3->text(), QString());
        EXPECT_NE(f.EmailZiel, "mailto: info@hansen.example");
        EXPECT_FALSE(f.ImageLogo->isVisibleTo(&f));
        // "Kontakt:" is followed by what the block shows, no empty lines: every shown line
        // says something and the first stands beside the title
        auto* titel = f.findChild<QLabel*>(QStringLiteral("LabelKontaktTitel"));
        ASSERT_TRUE(titel);
        // Starts at the dialog's height, below any label inside it, so that the minimum ends at
        // the topmost visible line.
        int oben = f.height();
        for (QLabel* l : f.PanelKontakt->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(&f))
                continue;
            EXPECT_FALSE(l->text().trimmed().isEmpty()) << l->objectName().toStdString();
            // A label's own y counts from its parent; mapTo turns it into the dialog's
            // coordinates, which are then compared with the title's.
            oben = std::min(oben, l->mapTo(&f, QPoint(0, 0)).y());
        }
        EXPECT_EQ(oben, titel->y());
        ansehen(d, QStringLiteral("FormInfo-ohne-Anschrift.png"));
        f.RzBitBtn2->trigger();
    });
    modal.on(QStringLiteral("FormVersionsInfo"), [](QDialog& d) {
        auto& f = static_cast<TFormVersionsInfo&>(d);
        EXPECT_EQ(f.LabelVersion->text(), "Velmaro Business Software Edition 2007 (Build: 6.00.000)");
        EXPECT_FALSE(f.ImageLogo->isVisibleTo(&f));
        ansehen(d, QStringLiteral("FormVersionsInfo.png"));
        f.RzBitBtn2->trigger();
    });
    ShowInfo();
    ShowVersionsInfo();
}

TEST_F(Dialoge, DirektfunktionOeffnetDieKonsoleMitRecht)
{
    BenutzerRecht03 = true;
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormInfo"), [](QDialog& d) {
        // Opens the console on top of the information dialog and comes back once the console's
        // script has rejected it. The visibility check after it depends on that.
        static_cast<TFormInfo&>(d).RzURLLabel1Click();
        EXPECT_TRUE(d.isVisible()); // the information dialog stays open
        static_cast<TFormInfo&>(d).RzBitBtn2->trigger();
    });
    modal.on(QStringLiteral("FormMorvikService"), [](QDialog& d) { d.reject(); });
    ShowInfo();
    EXPECT_EQ(modal.opened(), QStringList({ "FormInfo", "FormMorvikService" }));
}

// ---- remote support -------------------------------------------------------------------

// the footer command bound to the key
ui::test::ModalScript::Fn taste(Qt::Key key)
{
    // The key is captured by value because the returned function runs long after taste() has
    // ended. Looking the action up by its shortcut also proves that the key is bound in the
    // dialog.
    return [key](QDialog& d) {
        for (QAction* a : d.findChildren<QAction*>())
            if (a->shortcut() == QKeySequence(key)) {
                a->trigger();
                // Triggering may close the dialog, so the search stops at the first match instead
                // of going on through its actions.
                return;
            }
        ADD_FAILURE() << "no command on the key";
    };
}

TEST_F(Dialoge, FernsteuerungStartetNurNachStarten)
{
    // The shell script written further down touches this file, so its existence tells that the
    // program really ran.
    const QString marke = umgebung->ordner() + "gestartet";
    {
        // F12 and a missing program: nothing starts, the missing one is named
        ui::test::ModalScript modal;
        // Handlers for the same dialog name are used up in the order of registration: the first
        // opening gets F12, the second one the start attempt.
        modal.on(QStringLiteral("FormFernsteuerung"), taste(Qt::Key_F12));
        modal.on(QStringLiteral("FormFernsteuerung"), [](QDialog& d) {
            ansehen(d, QStringLiteral("FormFernsteuerung.png"));
            // "Mehr Informationen..." above the still open dialog, on the remote-support page
            static_cast<TFormFernsteuerung&>(d).RzURLLabel7Click();
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionStarten")));
        });
        modal.on(QStringLiteral("FormBeschreibungen"), [](QDialog& d) {
            auto& f = static_cast<TFormBeschreibungen&>(d);
            EXPECT_EQ(f.PageControl1->currentIndex(), 6);
            ansehen(d, QStringLiteral("FormBeschreibungen.png"));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionSchliessen")));
        });
        // Has to exist before the dialogs open, as the message comes up while ZeigeFernsteuerung()
        // is running.
        ui::test::MessageScript m;
        m.expect(QStringLiteral("Fernsteuerung kann nicht gestartet werden, weil die Datei \"qvRemote\" nicht "
                                "gefunden wurde!"),
            ui::Ok);
        ZeigeFernsteuerung();
        ZeigeFernsteuerung();
        EXPECT_EQ(modal.opened(), QStringList({ "FormFernsteuerung", "FormFernsteuerung", "FormBeschreibungen" }));
    }
    // with the program in place "Starten" starts it without waiting
    QFile p(umgebung->ordner() + QLatin1String(kFernsteuerungsProgramm));
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marke).toUtf8());
    // Closing writes out the buffered text, so that the script is complete on disk before anything
    // starts it.
    p.close();
    // The read right is needed besides the execute right, because /bin/sh has to open the script
    // to read it.
    p.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FormFernsteuerung"), taste(Qt::Key_F12));
    modal.on(QStringLiteral("FormFernsteuerung"), taste(Qt::Key_F11));
    ZeigeFernsteuerung();
    // Leaves a program that was started by mistake time to touch the mark. Checking at once would
    // pass even if F12 did start it.
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(marke));
    ZeigeFernsteuerung();
    QElapsedTimer t;
    t.start();
    // The start does not wait for the program, so the mark may appear after the call has returned.
    // Polls every 20 ms and gives up after 10 s.
    while (!QFile::exists(marke) && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marke));
}

// ---- archiving date ---------------------------------------------------------------------

TEST_F(Dialoge, ArchivierungsDatumEinJahrZurueck)
{
    // A day chosen just after 29 February of a leap year: 365 days before 1 March 2008 is 2 March
    // 2007, while a calendar year back would be 1 March 2007. On most other days both ways would
    // give the same date.
    ArchivierungsHeute() = [] { return QDate(2008, 3, 1); };
    struct Fall
    {
        // The three routines share one dialog and differ here in the label it shows.
        int (*routine)(QDate&);
        const char* sichtbar;
    };
    const Fall faelle[] = { { KundenArchivierungsDatum, "LabelKunden" },
        { LieferantenArchivierungsDatum, "LabelLieferanten" }, { ArtikelArchivierungsDatum, "LabelArtikel" } };
    for (const Fall& f : faelle) {
        ui::test::ModalScript modal;
        // Two answers for each case, used in this order: the first call of the routine is
        // confirmed with a changed date, the second is cancelled.
        modal.on(QStringLiteral("FormDatenArchivierenDatum"), [&](QDialog& d) {
            auto& form = static_cast<TFormDatenArchivierenDatum&>(d);
            EXPECT_EQ(form.RzDateTimeEditDate->date(), QDate(2007, 3, 2)); // 365 days, not a calendar year
            // Exactly the label of the case may be visible; the other two have to be hidden.
            for (QLabel* l : { form.LabelKunden, form.LabelLieferanten, form.LabelArtikel })
                EXPECT_EQ(l->isVisibleTo(&form), l->objectName() == QLatin1String(f.sichtbar)) << f.sichtbar;
            ansehen(d, QStringLiteral("FormDatenArchivierenDatum-%1.png").arg(QLatin1String(f.sichtbar)));
            form.RzDateTimeEditDate->setDate(QDate(2006, 12, 31));
            EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionOK")));
        });
        modal.on(QStringLiteral("FormDatenArchivierenDatum"),
            [](QDialog& d) { EXPECT_TRUE(ui::test::trigger(d, QStringLiteral("ActionAbbrechen"))); });
        QDate datum;
        EXPECT_EQ(f.routine(datum), 1);
        EXPECT_EQ(datum, QDate(2006, 12, 31));
        // datum still holds 31 December 2006 from the confirmed call. Passing the same variable
        // again shows that a cancelled dialog clears it and does not merely leave it alone.
        EXPECT_EQ(f.routine(datum), 255);
        EXPECT_FALSE(datum.isValid());
    }
}

// ---- service console ----------------------------------------------------------------------

class Konsole : public Dialoge
{
protected:
    void SetUp() override
    {
        // The login comes first, so that the right set below is the one in force during the test.
        Dialoge::SetUp();
        BenutzerRecht03 = true;
        ServiceDienste().GeneratorsAktualisieren = [this] {
            ++generatorLaeufe;
            return true;
        };
    }
    // types each name into the console and presses "Go..."; returns the boxes shown
    QStringList eingeben(const QStringList& namen, ui::test::MessageScript& m)
    {
        // The boxes appear while the names are being entered, so the caller has to put the
        // expected ones into m beforehand.
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("FormMorvikService"), [&](QDialog& d) {
            auto& f = static_cast<TFormMorvikService&>(d);
            EXPECT_EQ(f.Edit1->echoMode(), QLineEdit::Password);
            ansehen(d, QStringLiteral("FormMorvikService.png"));
            // All names go through one open console. setText replaces the field's content, so
            // nothing of the previous name is left over.
            for (const QString& n : namen) {
                f.Edit1->setText(n);
                f.Button1->click();
            }
            d.reject();
        });
        // The result is 1 although the dialog was rejected: it tells that the console was opened,
        // not that a function succeeded. Without the right it is 0.
        EXPECT_EQ(FunktionsEingabe(), 1);
        QStringList texte;
        // Takes in every box that m has seen, with the caption in front, because success and
        // failure also differ in the caption.
        for (const ui::MessageRequest& r : m.shown())
            texte << r.caption + QStringLiteral(": ") + r.text;
        return texte;
    }
    int generatorLaeufe = 0;
};

TEST_F(Konsole, NamenOhneRuecksichtAufGrossUndKleinschreibung)
{
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Generator wurden erfolgreich aktualisiert."), ui::Ok)
        .expect(QStringLiteral("Generator wurden erfolgreich aktualisiert."), ui::Ok)
        .expect(QStringLiteral("Fehlerhafter Funktionsaufruf!"), ui::Ok)
        .expect(QStringLiteral("Keine Funktion eingegeben!"), ui::Ok)
        .expect(QStringLiteral("Funktion konnte nicht ausgeführt werden!"), ui::Ok);
    // Case does not matter but blanks do: " generator" counts as an unknown name. An empty name
    // has a message of its own, and "nextreminddate" is recognised but fails, as the fixture sets
    // up the generator service alone.
    EXPECT_EQ(eingeben({ "GENERATOR", "Generator", " generator", "", "nextreminddate" }, m),
        QStringList({ "Funktion erfolgreich...: Generator wurden erfolgreich aktualisiert.",
            "Funktion erfolgreich...: Generator wurden erfolgreich aktualisiert.",
            "Fehler ...: Fehlerhafter Funktionsaufruf!", "Fehler ...: Keine Funktion eingegeben!",
            "Fehler ...: Funktion konnte nicht ausgeführt werden!" }));
    // Two of the five names reach the service; the other three must not run it.
    EXPECT_EQ(generatorLaeufe, 2);
}

TEST_F(Konsole, FehlerhaftesSkriptWirdZurueckgerollt)
{
    umgebung->sql(QStringLiteral("create table TEST_SKRIPT (ID integer)"));
    testing_support::TempDir dir;
    // The first statement is valid and the second one fails on a table that does not exist. If the
    // script were not undone as a whole, the row with 1 would remain.
    const auto schlecht = dir.writeFile("schlecht.SQL",
        "insert into TEST_SKRIPT values (1);\n"
        "insert into KEINE_SOLCHE_TABELLE values (1);\n");
    const auto gut = dir.writeFile("gut.SQL", "insert into TEST_SKRIPT values (2);\n");
    ui::test::ModalScript modal;
    // Builds a file dialog answer. The path is copied into the inner function, since that runs
    // after this call has ended.
    auto datei = [](std::filesystem::path p) {
        return [p](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(p.string()));
            d.accept();
        };
    };
    modal.on(QStringLiteral("FormMorvikService"), [&](QDialog& d) {
        auto& f = static_cast<TFormMorvikService&>(d);
        // The three rounds meet the three file dialog answers below in order: the failing script,
        // the good one, then a cancel. The cancelled round shows no box, which is why two messages
        // are expected for three clicks.
        for (int i = 0; i < 3; ++i) {
            f.Edit1->setText(QStringLiteral("skript"));
            f.Button1->click();
        }
        EXPECT_EQ(f.Edit1->text(), "skript"); // the cancelled file dialog keeps the name
        d.reject();
    });
    modal.on(ui::kOpenFileDialogName, datei(schlecht));
    modal.on(ui::kOpenFileDialogName, datei(gut));
    modal.on(ui::kOpenFileDialogName, [](QDialog& d) { d.reject(); });
    ui::test::MessageScript m;
    m.expect(QStringLiteral("Skript konnte nicht ausgeführt werden!"), ui::Ok)
        .expect(QStringLiteral("Skript wurde erfolgreich ausgeführt."), ui::Ok);
    EXPECT_EQ(FunktionsEingabe(), 1);
    // A connection of its own sees committed data only, so the good script must have been
    // committed and not just executed.
    auto c = umgebung->db().connect();
    fb::Statement s(*c);
    // list() joins the values with commas: "2" means that the good script alone left a row, while
    // a surviving first insert would add a 1.
    s.setSql(QStringLiteral("select list(ID) from TEST_SKRIPT"));
    s.execute();
    EXPECT_EQ(s.fields(0).asString(), "2");
}

TEST_F(Konsole, PaylogZweimalStelltDenSchalterZurueck)
{
    // The switch may stand either way at the start, so the expected order of the texts is derived
    // from this value.
    const bool vorher = Global->PaydrelParameter->GetLoggingAktiv();
    ui::test::MessageScript m;
    // Just the common beginning is given, because whether "aktiviert" or "deaktiviert" follows
    // depends on the initial state.
    m.expect(QStringLiteral("Die Logging-Funktion von Paydrel wurde"), ui::Ok)
        .expect(QStringLiteral("Die Logging-Funktion von Paydrel wurde"), ui::Ok);
    const QStringList texte = eingeben({ "paylog", "paylog" }, m);
    // Fatal, so that a missing box is reported by its number before the texts are compared.
    ASSERT_EQ(texte.size(), 2);
    const QString an = "Funktion erfolgreich...: Die Logging-Funktion von Paydrel wurde aktiviert.";
    const QString aus = "Funktion erfolgreich...: Die Logging-Funktion von Paydrel wurde deaktiviert.";
    // From on, the first call switches off and the second on again; from off it is the other way
    // round. Either way the switch ends where it began.
    EXPECT_EQ(texte, vorher ? QStringList({ aus, an }) : QStringList({ an, aus }));
    EXPECT_EQ(Global->PaydrelParameter->GetLoggingAktiv(), vorher);
}

TEST_F(Konsole, LsDateMitNeinFuehrtNichtsAus)
{
    int laeufe = 0;
    // Reports success on every run, so a refusal shown by the console can come from the question
    // alone and not from the service.
    ServiceDienste().LieferscheindatumAktualisieren = [&] { return ++laeufe > 0; };
    ui::test::MessageScript m;
    // The first call is answered with No and ends with a notice, the second with Yes and a success
    // message. That leaves one run of the service for two calls.
    m.expect(QStringLiteral("Nummernkreis für Lieferscheine"), ui::No)
        .expect(QStringLiteral("Funktion wurde nicht ausgeführt."), ui::Ok)
        .expect(QStringLiteral("Nummernkreis für Lieferscheine"), ui::Yes)
        .expect(QStringLiteral("Das Datum der Lieferscheine wurde erfolgreich aktualisiert."), ui::Ok);
    eingeben({ "ls_date", "ls_date" }, m);
    EXPECT_EQ(laeufe, 1);
}

TEST_F(Konsole, OhneEinstellungsrechtOeffnetSieNicht)
{
    BenutzerRecht03 = false;
    // No handler is registered, as no dialog may appear. The script is there to record openings.
    ui::test::ModalScript modal;
    EXPECT_EQ(FunktionsEingabe(), 0);
    EXPECT_TRUE(modal.opened().isEmpty());
}

} // namespace
