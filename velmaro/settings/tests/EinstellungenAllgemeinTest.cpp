// The dialog "Einstellungen allgemein": the workstation's keys of the settings file, the checks
// that run before any key is written, the sealed automatic-login password and the users of
// another client database.
#include "platform/fb/testing/TestDatabase.h"
#include "platform/rtl/SecretStore.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/settings/tests/FirmendatenTestDatenbank.h"
#include "velmaro/settings/uFormEinstellungen.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <functional>

using firmendaten_test::FirmendatenTest;

namespace {

const QString kSys = QStringLiteral("System Configuration");

// Opens the real dialog over a settings file and a client database with two known users. The
// helpers read and write the same file as the dialog, so a test can prepare keys before opening
// and check them after closing.
class EinstellungenAllgemeinTest : public FirmendatenTest
{
protected:
    void SetUp() override
    {
        FirmendatenTest::SetUp();
        if (IsSkipped())
            return;
        {
            // The inner scope ends the life of this connection before the hashed passwords are
            // stored.
            auto c = zweiteVerbindung();
            TDataModuleMain::KennwortSpalteVerbreitern(*c);
        }
        // "update or insert ... matching (ID)" overwrites a row that exists and adds one that does
        // not, so both users are certain to have these logins and passwords. 'verwalter' is the
        // predefined user to whom a database switch falls back.
        sql(QStringLiteral("update or insert into BAS_EMPLOYEES (ID, NAME1, LOGIN, PASSWD) values (-102, 'Verwalter', "
                           "'verwalter', '%1') matching (ID);"
                           "update or insert into BAS_EMPLOYEES (ID, NAME1, LOGIN, PASSWD) values (951, 'Berg', "
                           "'anna', '%2') matching (ID);")
                .arg(rtl::hashPassword("verwalter-kennwort"), rtl::hashPassword("anna-kennwort")));
        // Written before HoleDaten runs, so that the name is already in the settings file then.
        // The dialog shows it as the default database.
        schreib(QStringLiteral("Database 0"), QStringLiteral("DBName"), QStringLiteral("Hauptfirma"));
        Global->Pfade->HoleDaten();
        // A fixed font list makes the rows independent of the fonts installed: row 0 is Alpha
        // Sans, row 1 Beta Serif and row 2 Gamma Mono.
        TFormEinstellungen::SchriftartenSetzen(
            { QStringLiteral("Alpha Sans"), QStringLiteral("Beta Serif"), QStringLiteral("Gamma Mono") });
    }
    void TearDown() override
    {
        // The list is static and would otherwise be carried over into later tests.
        TFormEinstellungen::SchriftartenSetzen({});
        FirmendatenTest::TearDown();
    }

    static QString ini() { return TPfade::EinstellungsDatei(); }
    static QString lies(const QString& abschnitt, const QString& key) { return ReadINI(ini(), abschnitt, key); }
    static void schreib(const QString& abschnitt, const QString& key, const QString& wert)
    {
        // A failed assertion leaves only this helper; the calling test is marked as failed but
        // goes on.
        ASSERT_TRUE(WriteINI(ini(), abschnitt, key, wert));
    }
    static QByteArray dateiInhalt()
    {
        // Reads the raw bytes, so a comparison notices any change in the file and not just those
        // of known keys.
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // runs the dialog; `tun` works on it and ends it; the result of EinstellungenBearbeiten
    static bool bearbeiten(const std::function<void(TFormEinstellungen&)>& tun)
    {
        // The handler runs while EinstellungenBearbeiten blocks in the modal dialog, so `tun` has
        // to do its checks on the open form from inside.
        ui::test::ModalScript modal;
        bool gesehen = false;
        modal.on(QStringLiteral("FormEinstellungen"), [&](QDialog& d) {
            gesehen = true;
            tun(static_cast<TFormEinstellungen&>(d));
            // If `tun` leaves the dialog open, it is cancelled here; otherwise the modal call
            // would not return. A refused OK therefore ends with the result false.
            if (d.isVisible())
                static_cast<TFormEinstellungen&>(d).actions().action(QStringLiteral("ActionAbbrechen"))->trigger();
        });
        const bool ok = EinstellungenBearbeiten();
        // Without this check a dialog that never opened would skip the expectations in `tun`
        // unnoticed.
        EXPECT_TRUE(gesehen);
        return ok;
    }
    static void ok(TFormEinstellungen& f) { f.actions().action(QStringLiteral("ActionOK"))->trigger(); }
};

TEST_F(EinstellungenAllgemeinTest, OpeningShowsTheStoredValuesAndItsDefaults)
{
    // An older spelling of the scanner mode: the dialog must still recognise it and show
    // "Schwarz/Weiß".
    schreib(kSys, QStringLiteral("ScanColorMode"), QStringLiteral("Black/White"));
    schreib(kSys, QStringLiteral("Reminder"), QStringLiteral("False"));
    schreib(kSys, QStringLiteral("CopiesInvoice"), QStringLiteral("3"));
    // The timer is switched on first, so that its being off at the end can only come from the
    // stored "False".
    DataModuleMain->ErinnerungenSchalten(true);
    ASSERT_TRUE(DataModuleMain->ThreadTimerAktiv());

    const bool ergebnis = bearbeiten([&](TFormEinstellungen& f) {
        // no "ShowLogin": the automatic login
        EXPECT_TRUE(f.RadioButtonAnmeldungNein->isChecked());
        EXPECT_TRUE(f.wwDBLookupComboBenutzer->isEnabled());
        EXPECT_EQ(f.ComboBoxStdDatenbank->currentText(), "Hauptfirma");
        // Stored keys win over defaults: invoices show the 3 written above, while quotations have
        // no key here and show 1.
        EXPECT_EQ(f.EditRechnungen->text(), "3");
        EXPECT_EQ(f.EditAngebote->text(), "1");
        EXPECT_EQ(f.wwDBComboBoxScannerFarbe->currentText(), QString::fromUtf8("Schwarz/Weiß"));
        EXPECT_FALSE(f.EditPfadRechnungsarchiv->isEnabled());
        // No PDF keys were written, so these are the dialog's own defaults. In PDF_DPI and
        // PDF_Format, index 0 belongs to the export and index 1 to mail.
        EXPECT_EQ(f.PDF_DPI[0]->value(), 96);
        EXPECT_EQ(f.PDF_Format[2]->currentData().toInt(), 1);
        EXPECT_FALSE(f.LabelPasswortGespeichert->isVisible());
        // the users of the logged-in client database
        EXPECT_GE(f.wwDBLookupComboBenutzer->findText(QStringLiteral("anna")), 0);
        EXPECT_GE(f.wwDBLookupComboBenutzer->findText(QStringLiteral("verwalter")), 0);
        grab(&f, QStringLiteral("arbeitsplatz"));
        f.Seiten->setCurrentWidget(f.TabGrund2);
        grab(&f, QStringLiteral("arbeitsplatz-2"));
        f.Seiten->setCurrentWidget(f.TabGrund3);
        grab(&f, QStringLiteral("arbeitsplatz-3"));
    });
    // `tun` did not press OK, so the helper cancelled the dialog.
    EXPECT_FALSE(ergebnis);
    // the old scanner name is rewritten on reading; opening applied the stored reminder switch
    EXPECT_EQ(lies(kSys, QStringLiteral("ScanColorMode")), "BlackWhite");
    EXPECT_FALSE(DataModuleMain->ThreadTimerAktiv());
    EXPECT_FALSE(ErinnerungenAktiv);
}

TEST_F(EinstellungenAllgemeinTest, AFailingCheckNamesTheFieldAndWritesNothing)
{
    // One refused input: how to cause it, the message, the field that must be in view afterwards,
    // and whether the check empties that field.
    struct Fall
    {
        const char* name;
        std::function<void(TFormEinstellungen&)> aendern;
        const char* meldung;
        std::function<QWidget*(TFormEinstellungen&)> feld;
        // True for the numeric checks, which clear the wrong text; the checks for an empty field
        // have nothing to clear.
        bool geleert;
    };
    // Each case spoils a single field, so a message naming another field would show a wrong check
    // or a wrong order.
    const Fall faelle[] = {
        { "copies", [](TFormEinstellungen& f) { f.EditRechnungen->setText(QStringLiteral("abc")); },
            "Das Feld \"Kopien Rechnungen\" muss numerisch sein!",
            [](TFormEinstellungen& f) { return f.EditRechnungen; }, true },
        { "resolution", [](TFormEinstellungen& f) { f.EditScannerDPI_Y->setText(QStringLiteral("1,5")); },
            "Das Feld \"Standard-Auflösung\" muss numerisch sein!",
            [](TFormEinstellungen& f) { return f.EditScannerDPI_Y; }, true },
        { "templates", [](TFormEinstellungen& f) { f.EditPfadV->clear(); },
            "Das Feld \"Pfad für Druckvorlagen\" darf nicht leer sein!",
            [](TFormEinstellungen& f) { return f.EditPfadV; }, false },
        { "archive",
            [](TFormEinstellungen& f) {
                // The archive path is only required while this box is ticked; the saving test
                // leaves it empty with the box off and OK goes through.
                f.CheckBoxRechnungsarchiv->setChecked(true);
                f.EditPfadRechnungsarchiv->clear();
            },
            "Das Feld \"Pfad für Rechnugsarchiv\" darf nicht leer sein!",
            [](TFormEinstellungen& f) { return f.EditPfadRechnungsarchiv; }, false },
        { "user", [](TFormEinstellungen& f) { f.wwDBLookupComboBenutzer->setEditText(QString()); },
            "Das Feld \"Standard-Benutzer\" darf nicht leer sein!",
            [](TFormEinstellungen& f) { return f.wwDBLookupComboBenutzer; }, false },
    };
    // These keys satisfy the remaining checks. Without them an empty path or a missing user could
    // be reported in place of the field under test.
    schreib(kSys, QStringLiteral("PathReports"), QStringLiteral("/vorlagen"));
    schreib(kSys, QStringLiteral("PathImages"), QStringLiteral("/zeichnungen"));
    schreib(QStringLiteral("Autologin"), QStringLiteral("Username"), QStringLiteral("anna"));
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        ui::test::MessageScript meldungen;
        meldungen.expect(QString::fromUtf8(fall.meldung), ui::Ok);
        QByteArray vorher, nachher;
        const bool ergebnis = bearbeiten([&](TFormEinstellungen& f) {
            fall.aendern(f);
            // opening writes back the defaults it read; OK must add nothing
            vorher = dateiInhalt();
            ok(f);
            // Read while the dialog is still open, so that only the effect of OK lies between the
            // two copies and not that of the later cancel.
            nachher = dateiInhalt();
            EXPECT_TRUE(f.isVisible());
            QWidget* feld = fall.feld(f);
            // The fields are spread over several tabs, so the dialog has to bring the tab of the
            // refused field to the front.
            EXPECT_TRUE(f.Seiten->currentWidget()->isAncestorOf(feld));
            if (fall.geleert) {
                EXPECT_TRUE(static_cast<QLineEdit*>(feld)->text().isEmpty());
            }
        });
        EXPECT_FALSE(ergebnis);
        // Exactly one message: checking stops at the first failure. The assertion also guards the
        // front() calls below.
        ASSERT_EQ(meldungen.shown().size(), 1);
        EXPECT_EQ(meldungen.shown().front().caption, "Fehlerhafte Eingaben...");
        EXPECT_EQ(nachher, vorher);
    }
}

TEST_F(EinstellungenAllgemeinTest, SavingWritesTheKeysAndTheProgramWideValues)
{
    // The start values are the opposite of what is saved later, an empty path and an archive
    // switched on, so the expectations cannot be met by leaving the keys alone.
    schreib(kSys, QStringLiteral("PathArchive"), QStringLiteral(""));
    schreib(kSys, QStringLiteral("Archive"), QStringLiteral("True"));
    QDir().mkpath(Global->Pfade->Settings);
    {
        // The block closes the file, which writes the buffered line to disk before the dialog
        // reads it.
        QFile fonts(QDir(Global->Pfade->Settings).filePath(QStringLiteral("PDFFonts.txt")));
        ASSERT_TRUE(fonts.open(QIODevice::WriteOnly));
        fonts.write("Beta Serif\n");
    }
    ui::test::MessageScript meldungen;
    // Answers the question raised by switching from the automatic login to the login dialog.
    meldungen.expect(QStringLiteral("Wollen Sie diese Option wirklich ändern?"), ui::Yes);
    const bool ergebnis = bearbeiten([&](TFormEinstellungen& f) {
        // Row 1 is ticked because Beta Serif stands in PDFFonts.txt; row 0 is not listed there.
        EXPECT_EQ(f.RzCheckListPDFFonts->item(1)->checkState(), Qt::Checked);
        EXPECT_EQ(f.RzCheckListPDFFonts->item(0)->checkState(), Qt::Unchecked);
        f.RzCheckListPDFFonts->item(2)->setCheckState(Qt::Checked);
        f.RadioButtonAnmeldungJa->setChecked(true);
        f.EditPfadV->setText(QStringLiteral("/vorlagen"));
        // With the archive off its path may stay empty, and saving then puts in the default
        // folder. The empty documents path is treated the same way.
        f.CheckBoxRechnungsarchiv->setChecked(false);
        f.EditPfadRechnungsarchiv->clear();
        f.EditPfadDokumente->clear();
        f.EditAngebote->setText(QStringLiteral("2"));
        f.EditBestellungen->setText(QStringLiteral("4"));
        f.CheckBoxLeadingZero->setChecked(true);
        f.CheckBoxReminder->setChecked(true);
        f.wwDBComboBoxScannerFarbe->setCurrentIndex(5);
        f.PDF_DPI[1]->setValue(300);
        // Looks the entry up by its data value, as the key stores that value and not the row.
        f.PDF_Format[0]->setCurrentIndex(f.PDF_Format[0]->findData(24));
        ok(f);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_TRUE(ergebnis);
    EXPECT_EQ(lies(QStringLiteral("Login Settings"), QStringLiteral("ShowLogin")), "true");
    // The default folders are made by appending a name to this path, "Archiv" and "Dokumente".
    const QString programm = Global->Pfade->Frontend();
    EXPECT_EQ(lies(kSys, QStringLiteral("PathArchive")), programm + QStringLiteral("Archiv"));
    EXPECT_EQ(lies(kSys, QStringLiteral("Archive")), "False");
    EXPECT_EQ(lies(kSys, QStringLiteral("PathDocuments")), programm + QStringLiteral("Dokumente"));
    EXPECT_EQ(lies(kSys, QStringLiteral("TAPILeadingZero")), "True");
    // Entry 5 of the scanner list is stored under its key name, not under its index or the text
    // shown.
    EXPECT_EQ(lies(kSys, QStringLiteral("ScanColorMode")), "TrueColor");
    EXPECT_EQ(lies(kSys, QStringLiteral("PDF_DPI_Mail")), "300");
    EXPECT_EQ(lies(kSys, QStringLiteral("PDF_Format_Export")), "24");
    // Values the user did not touch are written as well, here the defaults 96 and 1.
    EXPECT_EQ(lies(kSys, QStringLiteral("PDF_DPI_Export")), "96");
    EXPECT_EQ(lies(kSys, QStringLiteral("PDF_Format_Archiv")), "1");
    // Saving also updates the program-wide variables, so the new values hold in the running
    // program and not only in the file.
    EXPECT_EQ(KopienAngebot, 2);
    EXPECT_EQ(KopienBestellung, 4);
    EXPECT_TRUE(TapiFuehrendeNull);
    EXPECT_FALSE(ArchivVersion);
    EXPECT_TRUE(ErinnerungenAktiv);
    EXPECT_TRUE(DataModuleMain->ThreadTimerAktiv());
    QFile fonts(QDir(Global->Pfade->Settings).filePath(QStringLiteral("PDFFonts.txt")));
    ASSERT_TRUE(fonts.open(QIODevice::ReadOnly));
    // The file lists the ticked fonts in row order, one per line: the old Beta Serif and the newly
    // ticked Gamma Mono.
    EXPECT_EQ(fonts.readAll(), "Beta Serif\nGamma Mono\n");
}

TEST_F(EinstellungenAllgemeinTest, SwitchingToTheLoginAsksAndNoKeepsTheAutomaticLogin)
{
    ui::test::MessageScript meldungen;
    meldungen.expect(QStringLiteral("Wollen Sie diese Option wirklich ändern?"), ui::No);
    bearbeiten([&](TFormEinstellungen& f) {
        // The question comes at the moment of switching, not at OK. After "No" the selection must
        // have jumped back by the next line.
        f.RadioButtonAnmeldungJa->setChecked(true);
        EXPECT_TRUE(f.RadioButtonAnmeldungNein->isChecked());
        // The password belongs to the automatic login, so its field must be usable again after the
        // refusal.
        EXPECT_TRUE(f.EditPasswort->isEnabled());
    });
    ASSERT_EQ(meldungen.shown().size(), 1);
    // the question names no login and no password
    EXPECT_FALSE(meldungen.shown().front().text.contains(QStringLiteral("Benutzername:")));
    EXPECT_EQ(meldungen.shown().front().caption, QString::fromUtf8("Anmeldeoption ändern..."));
}

TEST_F(EinstellungenAllgemeinTest, TheAutologinPasswordIsCheckedSealedAndNeverShown)
{
    // Fills the template path, without which OK would stop at that check before it reaches the
    // password.
    schreib(kSys, QStringLiteral("PathReports"), QStringLiteral("/vorlagen"));
    // a wrong password: the message, the field emptied, back to the login; nothing saved
    {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Das von Ihnen eingegebene Passwort ist falsch!"), ui::Ok);
        QByteArray vorher, nachher;
        EXPECT_FALSE(bearbeiten([&](TFormEinstellungen& f) {
            f.wwDBLookupComboBenutzer->setEditText(QStringLiteral("anna"));
            f.EditPasswort->setText(QStringLiteral("falsch"));
            // Taken after the fields are filled and before OK, so any difference would come from
            // the refused save.
            vorher = dateiInhalt();
            ok(f);
            nachher = dateiInhalt();
            EXPECT_TRUE(f.isVisible());
            EXPECT_TRUE(f.EditPasswort->text().isEmpty());
            // A wrong password also gives up the automatic login, although the user had not chosen
            // the login dialog.
            EXPECT_TRUE(f.RadioButtonAnmeldungJa->isChecked());
        }));
        EXPECT_EQ(nachher, vorher);
    }
    // the right one is stored sealed
    EXPECT_TRUE(bearbeiten([&](TFormEinstellungen& f) {
        f.wwDBLookupComboBenutzer->setEditText(QStringLiteral("anna"));
        f.EditPasswort->setText(QStringLiteral("anna-kennwort"));
        ok(f);
    }));
    // The number of the chosen client database, here the one from section "Database 0".
    EXPECT_EQ(lies(QStringLiteral("Autologin"), QStringLiteral("DB")), "0");
    EXPECT_EQ(lies(QStringLiteral("Autologin"), QStringLiteral("Username")), "anna");
    const QString versiegelt = lies(QStringLiteral("Autologin"), QStringLiteral("Userpassword"));
    // Searches the whole file, so the plain password would be found under any key.
    EXPECT_FALSE(dateiInhalt().contains("anna-kennwort"));
    // The stored form can be turned back into the password, which an automatic login needs; a hash
    // would not allow that.
    EXPECT_EQ(PasswordEntschluesseln(versiegelt), "anna-kennwort");
    // reopened: the field stays empty, the stored password is kept by OK
    EXPECT_TRUE(bearbeiten([&](TFormEinstellungen& f) {
        EXPECT_TRUE(f.EditPasswort->text().isEmpty());
        EXPECT_TRUE(f.LabelPasswortGespeichert->isVisible());
        EXPECT_EQ(f.wwDBLookupComboBenutzer->currentText(), "anna");
        ok(f);
    }));
    // OK with an empty password field leaves the sealed text exactly as it was, so an empty field
    // means "unchanged" and not "delete".
    EXPECT_EQ(lies(QStringLiteral("Autologin"), QStringLiteral("Userpassword")), versiegelt);
}

TEST_F(EinstellungenAllgemeinTest, AnotherClientDatabaseListsItsOwnUsers)
{
    // the client databases of this test are local files opened by the embedded engine
    schreib(QStringLiteral("Database Server"), QStringLiteral("ProgramUser"), QStringLiteral("SYSDBA"));
    // Database 1 is the test's own file and therefore knows both users; database 2 points to a
    // path that does not exist.
    for (const auto& [nummer, pfad] :
        { std::pair { 1, db_->filePath() }, std::pair { 2, QStringLiteral("/gibt/es/nicht.fdb") } }) {
        const QString abschnitt = QStringLiteral("Database %1").arg(nummer);
        schreib(abschnitt, QStringLiteral("DBName"), QStringLiteral("Firma %1").arg(nummer));
        schreib(abschnitt, QStringLiteral("DatabasePath"), pfad);
        schreib(abschnitt, QStringLiteral("ServerType"), QStringLiteral("LOCAL"));
    }
    ui::test::MessageScript meldungen;
    // Only the switch to "Firma 2" may raise this message.
    meldungen.expect(QStringLiteral("Es konnte keine Verbindung zur Datenbank hergestellt werden."), ui::Ok);
    bearbeiten([&](TFormEinstellungen& f) {
        // Puts user and password into the fields and also passes them to the call, so the fields
        // show afterwards whether they were kept or replaced.
        const auto wechseln = [&](const QString& name, const QString& benutzer, const QString& passwort) {
            f.ComboBoxStdDatenbank->setCurrentIndex(f.ComboBoxStdDatenbank->findText(name));
            f.wwDBLookupComboBenutzer->setEditText(benutzer);
            f.EditPasswort->setText(passwort);
            f.BenutzerBeiDatenbankwechselHolen(benutzer, passwort);
        };
        // known there with that password: the user stays, and so does the typed password
        wechseln(QStringLiteral("Firma 1"), QStringLiteral("anna"), QStringLiteral("anna-kennwort"));
        EXPECT_EQ(f.wwDBLookupComboBenutzer->currentText(), "anna");
        EXPECT_EQ(f.EditPasswort->text(), "anna-kennwort");
        // not with that password: the predefined user, and no password taken over
        wechseln(QStringLiteral("Firma 1"), QStringLiteral("anna"), QStringLiteral("anders"));
        // 'anna' exists there too, but the password does not fit, so the user with ID -102 is
        // chosen.
        EXPECT_EQ(f.wwDBLookupComboBenutzer->currentText(), "verwalter");
        EXPECT_TRUE(f.EditPasswort->text().isEmpty());
        // a database that cannot be opened leaves the list as it was
        const int vorher = f.wwDBLookupComboBenutzer->count();
        wechseln(QStringLiteral("Firma 2"), QStringLiteral("verwalter"), QString());
        EXPECT_EQ(f.wwDBLookupComboBenutzer->count(), vorher);
    });
    // Confirms that the failed connection was really reported and not passed over.
    EXPECT_EQ(meldungen.pending(), 0);
}

TEST_F(EinstellungenAllgemeinTest, TheCloseBoxAsksAndAFailedSaveKeepsTheDialogOpen)
{
    schreib(kSys, QStringLiteral("PathReports"), QStringLiteral("/vorlagen"));
    // With the login dialog stored as the choice, saving needs neither a default user nor a
    // password.
    schreib(QStringLiteral("Login Settings"), QStringLiteral("ShowLogin"), QStringLiteral("true"));
    struct Fall
    {
        // The answer to the question on closing, whether the dialog is still open after it, and
        // the result of the whole call.
        ui::Button antwort;
        bool offen;
        bool ergebnis;
    };
    // Cancel keeps the dialog open, No closes it without saving, and Yes saves and returns true.
    for (const Fall fall :
        { Fall { ui::Cancel, true, false }, Fall { ui::No, false, false }, Fall { ui::Yes, false, true } }) {
        SCOPED_TRACE(int(fall.antwort));
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), fall.antwort);
        if (fall.offen) // closed once more, the change dropped
            meldungen.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::No);
        EXPECT_EQ(bearbeiten([&](TFormEinstellungen& f) {
            // a change of the user's: the close box asks
            ui::test::pressKey(f.CheckBoxLeadingZero, Qt::Key_Space);
            f.reject();
            EXPECT_EQ(f.isVisible(), fall.offen);
            // Only the Cancel case gets here with an open dialog. The second reject asks again and
            // is answered with No, hence the result false.
            if (f.isVisible())
                f.reject();
        }),
            fall.ergebnis);
    }

    // the settings file cannot take the keys: the dialog says so and stays open
    const QString datei = ini();
    ASSERT_TRUE(QFile::remove(datei));
    // A folder with the name of the settings file makes every write to it fail.
    ASSERT_TRUE(QDir().mkpath(datei));
    ui::test::MessageScript meldungen;
    // Removing the file also removed "ShowLogin", so the dialog opens with the automatic login
    // again and switching raises the question.
    meldungen.expect(QStringLiteral("Wollen Sie diese Option wirklich ändern?"), ui::Yes);
    meldungen.expect(QStringLiteral("Die Einstellungen konnten nicht vollständig gespeichert werden!"), ui::Ok);
    // The failed save leaves the dialog open, and the helper then cancels it, which gives false.
    EXPECT_FALSE(bearbeiten([&](TFormEinstellungen& f) {
        f.RadioButtonAnmeldungJa->setChecked(true);
        f.EditPfadV->setText(QStringLiteral("/vorlagen"));
        ok(f);
        EXPECT_TRUE(f.isVisible());
    }));
    // Clears the folder away so that a settings file can be created under this name again.
    QDir(datei).removeRecursively();
}

} // namespace
