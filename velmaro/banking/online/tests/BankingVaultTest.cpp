// The credential vault: creation, registration and opening, the missing and the foreign
// vault file, the password, entries and their replacement, and the account set-up in the
// engine for a user whose vault lacks the account.
#include "platform/rtl/SecretStore.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"
#include "velmaro/banking/online/uPaydrelTresor.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace banking;

namespace {

// the user's settings (the registration) live in a folder of the test run
class VaultEnvironment : public ::testing::Environment
{
public:
    // GoogleTest calls this once before the first test, so both variables are set before a test
    // builds a TPaydrelTresor. The folder serves the whole run: a registration made in one test is
    // still there in the next, so a new test needs a Mandant name that no other test uses.
    void SetUp() override
    {
        home_ = std::make_unique<testing_support::TempDir>("vault-home");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home_->path() / "config").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home_->path() / "data").string()));
    }
    void TearDown() override { home_.reset(); }

private:
    // Filled in SetUp rather than in the constructor, because the environment object itself is
    // already built during static initialisation.
    std::unique_ptr<testing_support::TempDir> home_;
};
// The initialiser registers the environment before main runs; the variable is needed for nothing
// else. GoogleTest takes ownership of the pointer, so it must not be deleted here.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new VaultEnvironment);

// Gives a password source that answers each request with p, whatever the request says. p is copied
// into the lambda, but gefragt is kept as a bare pointer, so the counter must outlive the source
// and each vault that holds it.
TresorPasswortQuelle passwort(const QString& p, int* gefragt = nullptr)
{
    return [p, gefragt](const TresorPasswortAnfrage&) {
        if (gefragt)
            ++*gefragt;
        return std::optional<QString>(p);
    };
}

// The base account of the tests. Its Bezeichnung becomes the name of the vault entry, so a test
// gets a second, separate account by changing that field alone.
TBankverbindung giro()
{
    TBankverbindung k;
    k.Bezeichnung = QStringLiteral("Giro Hausbank");
    k.Kontonummer = QStringLiteral("1234567");
    k.BLZ = QStringLiteral("10020030");
    k.Online = true;
    return k;
}

// Access data with two filled parameters. The first value is also the text that the sealing test
// searches for in the raw file, so the two must change together.
TOnlineParams zugang()
{
    TOnlineParams p;
    p[0].ParamName = QStringLiteral("Benutzerkennung");
    p[0].DefaultValue = QStringLiteral("VK4711");
    p[1].ParamName = QStringLiteral("Server-URL");
    p[1].DefaultValue = QStringLiteral("http://127.0.0.1:1/");
    return p;
}

// An unreadable file gives the same empty array as an empty one; a caller that has to tell them
// apart must check the file itself.
QByteArray lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so vault files never meet between tests, although
// the registrations do. A vault lies at ordner() + "/" + Mandant + ".trs".
class VaultTest : public ::testing::Test
{
protected:
    QString ordner() const { return QString::fromStdString((dir_ / "Datentresor").string()); }
    testing_support::TempDir dir_ { "vault" };
};

} // namespace

TEST(BankingVaultCodes, ResultTexts)
{
    EXPECT_EQ(GetTresorResult(0), QStringLiteral("Aktion erfolgreich."));
    EXPECT_EQ(GetTresorResult(1), QStringLiteral("Datentresor geschlossen, Dialog wurde mit OK beendet."));
    // The same code that InsertEntry returns for a name already in the vault.
    EXPECT_EQ(GetTresorResult(-107), QStringLiteral("Einzufügender Eintrag existiert bereits."));
    EXPECT_EQ(GetTresorResult(-9999), QStringLiteral("Fehler beim Laden der Tresor dll."));
    // An unknown code gives an empty text, not a fallback message. Null and empty QStrings compare
    // equal, so either would pass.
    EXPECT_EQ(GetTresorResult(42), QString());
}

TEST(BankingVaultPin, AKeptPinAnswersThePinPromptOnly)
{
    TTresorEintrag e;
    e.PinSpeichern = true;
    e.Pin = QStringLiteral("gemerkt");
    int gefragt = 0;
    const PinQuelle sonst = [&gefragt](const PinAnfrage&) {
        ++gefragt;
        return std::optional<QString>(QStringLiteral("eingegeben"));
    };
    // The source wraps the entry and a fallback: it answers from the entry only for a first
    // request that is not for a TAN, and passes the others on to sonst.
    const PinQuelle q = TresorPinQuelle(e, sonst);
    EXPECT_EQ(q(PinAnfrage {}), QStringLiteral("gemerkt"));
    PinAnfrage tan;
    tan.tan = true;
    EXPECT_EQ(q(tan), QStringLiteral("eingegeben"));
    // A repeated request must reach the user, since the kept PIN would only give the same answer
    // again.
    PinAnfrage nochmal;
    nochmal.wiederholung = true;
    EXPECT_EQ(q(nochmal), QStringLiteral("eingegeben"));
    e.PinSpeichern = false; // a PIN not to be kept is never used
    EXPECT_EQ(TresorPinQuelle(e, sonst)(PinAnfrage {}), QStringLiteral("eingegeben"));
    // The fallback was asked for the TAN, for the repetition and for the entry without a kept PIN;
    // the first request never reached it.
    EXPECT_EQ(gefragt, 3);
}

TEST_F(VaultTest, NoVaultIsCreatedRegisteredAndOpened)
{
    // No password source is set here, unlike in the other tests, so the request goes to the
    // dialog.
    TPaydrelTresor tresor;
    // the password is asked through the ui seam: twice for a new vault, not again to open it
    ui::test::ModalScript modal;
    for (int i = 0; i < 2; ++i)
        modal.on(QStringLiteral("TresorPasswortDialog"), [](QDialog& d) {
            auto& input = static_cast<QInputDialog&>(d);
            EXPECT_EQ(input.textEchoMode(), QLineEdit::Password);
            input.setTextValue(QStringLiteral("Tresor-Passwort"));
            // The picture has to be taken before accept(), while the dialog is still up. The
            // result of save() is not checked, so a failed write does not fail the test.
            input.grab().save(
                QString::fromStdString(testing_support::TestOutputFile("banking", "tresor-passwort.png")));
            input.accept();
        });
    ASSERT_FALSE(tresor.TresorVorhanden(QStringLiteral("Mandant1")));
    ASSERT_TRUE(tresor.TresorPruefen(QStringLiteral("Mandant1"), ordner(), true, true));
    EXPECT_EQ(modal.opened().size(), 2);

    const QString datei = ordner() + QStringLiteral("/Mandant1.trs");
    EXPECT_TRUE(tresor.TresorVorhanden(QStringLiteral("mandant1"))); // names compare without case
    EXPECT_EQ(tresor.RegistrierteDatei(QStringLiteral("Mandant1")), datei);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(datei).constData(), &st), 0);
    // The mask drops the file type bits from st_mode; what remains must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The three answers: 2 when the named vault is the open one, 1 when a different one is open, 0
    // when none is.
    EXPECT_EQ(tresor.IstTresorGeoeffnet(QStringLiteral("Mandant1")), 2);
    EXPECT_EQ(tresor.IstTresorGeoeffnet(QStringLiteral("Anderer")), 1);
    tresor.TresorSchliessen();
    EXPECT_EQ(tresor.IstTresorGeoeffnet(QStringLiteral("Mandant1")), 0);
}

TEST_F(VaultTest, RegisteredFileDeletedNoKeepsTheRegistrationYesCreatesAnew)
{
    {
        // The inner scope ends this object before the file is removed, so the next one knows the
        // vault only through its registration.
        TPaydrelTresor tresor;
        tresor.setPasswortQuelle(passwort(QStringLiteral("eins")));
        ASSERT_TRUE(tresor.TresorPruefen(QStringLiteral("Mandant2"), ordner(), true, true));
    }
    const QString datei = ordner() + QStringLiteral("/Mandant2.trs");
    ASSERT_TRUE(QFile::remove(datei));

    TPaydrelTresor tresor;
    // A different password from the first one: creating anew must not depend on the password of
    // the lost file.
    tresor.setPasswortQuelle(passwort(QStringLiteral("zwei")));
    {
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("wurde nicht gefunden!"), ui::No);
        EXPECT_FALSE(tresor.TresorPruefen(QStringLiteral("Mandant2"), ordner(), true, true));
        // value(0) gives a default element when no box was shown, so that case fails the
        // comparison instead of reading past the end.
        EXPECT_EQ(boxes.shown().value(0).caption, QStringLiteral("Datentresor..."));
    }
    // After No the registration stays although the file is gone, which is why the next call can
    // ask again.
    EXPECT_TRUE(tresor.TresorVorhanden(QStringLiteral("Mandant2")));
    EXPECT_FALSE(QFileInfo::exists(datei));
    {
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Soll der Tresor neu erzeugt werden?"), ui::Yes);
        EXPECT_TRUE(tresor.TresorPruefen(QStringLiteral("Mandant2"), ordner(), true, true));
    }
    EXPECT_TRUE(QFileInfo::exists(datei));
    EXPECT_EQ(tresor.IstTresorGeoeffnet(QStringLiteral("Mandant2")), 2);
}

TEST_F(VaultTest, AnUnregisteredVaultFileIsNeverTouched)
{
    testing_support::TempDir fremd("vault-fremd");
    const auto pfad = fremd.writeFile("Datentresor/Mandant3.trs", "fremder Tresor");
    const QString fremdOrdner = QString::fromStdString(pfad.parent_path().string());
    TPaydrelTresor tresor;
    int gefragt = 0;
    tresor.setPasswortQuelle(passwort(QStringLiteral("x"), &gefragt));
    ui::test::MessageScript boxes;
    // The expected text has to match the shown message letter for letter, so a change of wording
    // must be made in both places.
    boxes.expect(QStringLiteral("Es exisitert ein Datentresor - dieser wurde aber nicht unter dem aktuellen Benutzer "
                                "registriert!"),
        ui::Ok);
    EXPECT_FALSE(tresor.TresorPruefen(QStringLiteral("Mandant3"), fremdOrdner, true, true));
    // The refusal comes before the password is requested; the foreign file is neither opened nor
    // registered, and its content stays the same.
    EXPECT_EQ(gefragt, 0);
    EXPECT_FALSE(tresor.TresorVorhanden(QStringLiteral("Mandant3")));
    EXPECT_EQ(testing_support::TempDir::readFile(pfad), "fremder Tresor");
}

TEST_F(VaultTest, OpensOnlyWithItsPasswordAndKeepsEntries)
{
    const QString datei = ordner() + QStringLiteral("/Mandant4.trs");
    {
        TPaydrelTresor tresor;
        tresor.setPasswortQuelle(passwort(QStringLiteral("richtig")));
        ASSERT_TRUE(tresor.TresorPruefen(QStringLiteral("Mandant4"), ordner(), true, true));
        // Without a PIN argument the entry is stored with PinSpeichern false and an empty Pin, as
        // checked after reopening; the Sparkonto below passes one and has it kept.
        ASSERT_TRUE(tresor.KontoInTresorEinfuegen(giro(), true, QStringLiteral("HBCI_PLUS"), zugang()));
        TBankverbindung spar = giro();
        spar.Bezeichnung = QStringLiteral("Sparkonto");
        ASSERT_TRUE(tresor.KontoInTresorEinfuegen(
            spar, true, QStringLiteral("HBCI_PLUS"), zugang(), QStringLiteral("pin-1234")));
    }
    // sealed: neither the access data nor the kept PIN can be read from the file
    const QByteArray roh = lesen(datei);
    EXPECT_FALSE(roh.contains("VK4711"));
    EXPECT_FALSE(roh.contains("pin-1234"));
    EXPECT_FALSE(roh.contains("Giro Hausbank"));

    // A new object, so what it finds later can only come from the file. After the wrong password
    // it stays closed but usable, and the same object then opens the vault with the right one.
    TPaydrelTresor tresor;
    tresor.setPasswortQuelle(passwort(QStringLiteral("falsch")));
    {
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Ungültige Benutzerdaten."), ui::Ok);
        EXPECT_FALSE(tresor.TresorOeffnen(QStringLiteral("Mandant4"), ordner()));
    }
    EXPECT_EQ(tresor.IstTresorGeoeffnet(QStringLiteral("Mandant4")), 0);
    tresor.setPasswortQuelle(passwort(QStringLiteral("richtig")));
    ASSERT_TRUE(tresor.TresorOeffnen(QStringLiteral("Mandant4"), ordner()));

    const auto e = tresor.Eintrag(QStringLiteral("Giro Hausbank"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->HbciPlus);
    EXPECT_EQ(e->BLZ, QStringLiteral("10020030"));
    EXPECT_EQ(e->Params[0].DefaultValue, QStringLiteral("VK4711"));
    EXPECT_FALSE(e->PinSpeichern);
    EXPECT_TRUE(e->Pin.isEmpty());
    // value_or turns a missing entry into an empty one, so the comparison fails instead of an
    // empty optional being dereferenced.
    EXPECT_EQ(tresor.Eintrag(QStringLiteral("Sparkonto")).value_or(TTresorEintrag()).Pin, QStringLiteral("pin-1234"));

    // inserting an entry that is there is refused; the account's insert replaces it
    TTresorEintrag doppelt;
    doppelt.Name = QStringLiteral("Giro Hausbank");
    EXPECT_EQ(tresor.InsertEntry(doppelt), -107);
    TBankverbindung neu = giro();
    neu.Kontonummer = QStringLiteral("7654321");
    // The entry is found by its name and overwritten: Kontonummer goes from 1234567 to 7654321,
    // where InsertEntry would have returned -107.
    EXPECT_TRUE(tresor.KontoInTresorEinfuegen(neu, false));
    EXPECT_EQ(tresor.Eintrag(QStringLiteral("Giro Hausbank")).value_or(TTresorEintrag()).Kontonummer,
        QStringLiteral("7654321"));
    // 1 means present, 2 means absent. giro() still carries 1234567 while the entry now holds
    // 7654321, and the answer is 1 all the same: the name decides here, not the account number.
    EXPECT_EQ(tresor.IstKontoImTresor(giro(), false), 1);
    TBankverbindung fehlt = giro();
    fehlt.Bezeichnung = QStringLiteral("Tagesgeld");
    EXPECT_EQ(tresor.IstKontoImTresor(fehlt, false), 2);
}

// while tests ask for password hashes of the least work, a new vault's key is derived so too
// and the file says so; without that switch such a file is refused, a normal one still opens
TEST_F(VaultTest, AVaultOfTheLeastKeyWorkOpensOnlyWhileTestsAskForIt)
{
    const QString datei = ordner() + QStringLiteral("/Mandant8.trs");
    // Must be on before TresorPruefen, because the key of a new vault is derived while the file is
    // created. It holds for later vault objects too, until it is switched off below.
    rtl::setPasswordHashMinimumCost(true);
    {
        TPaydrelTresor tresor;
        tresor.setPasswortQuelle(passwort(QStringLiteral("leicht")));
        ASSERT_TRUE(tresor.TresorPruefen(QStringLiteral("Mandant8"), ordner(), true, true));
        ASSERT_TRUE(tresor.KontoInTresorEinfuegen(giro(), true, QStringLiteral("HBCI_PLUS"), zugang()));
    }
    EXPECT_TRUE(lesen(datei).startsWith("VMTRS0"));
    {
        TPaydrelTresor tresor;
        tresor.setPasswortQuelle(passwort(QStringLiteral("leicht")));
        ASSERT_TRUE(tresor.TresorOeffnen(QStringLiteral("Mandant8"), ordner()));
        EXPECT_TRUE(tresor.Eintrag(QStringLiteral("Giro Hausbank")));
    }
    rtl::setPasswordHashMinimumCost(false);
    TPaydrelTresor tresor;
    tresor.setPasswortQuelle(passwort(QStringLiteral("leicht")));
    {
        ui::test::MessageScript boxes;
        // The password is the right one, so the refusal comes from the kind of file and shows the
        // read error, not the message for wrong user data.
        boxes.expect(QStringLiteral("Fehler beim Lesen der Daten."), ui::Ok);
        EXPECT_FALSE(tresor.TresorOeffnen(QStringLiteral("Mandant8"), ordner()));
    }
    EXPECT_EQ(tresor.IstTresorGeoeffnet(QStringLiteral("Mandant8")), 0);
}

TEST_F(VaultTest, AdministrationDeletesEntriesAndForgetsPins)
{
    TPaydrelTresor tresor;
    tresor.setPasswortQuelle(passwort(QStringLiteral("admin")));
    {
        // On a closed vault TresorAdmin shows only this message and returns false; no dialog is
        // scripted for it.
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Tresor ist geschlossen."), ui::Ok);
        EXPECT_FALSE(tresor.TresorAdmin());
    }
    ASSERT_TRUE(tresor.TresorPruefen(QStringLiteral("Mandant6"), ordner(), true, true));
    TBankverbindung spar = giro();
    spar.Bezeichnung = QStringLiteral("Sparkonto");
    ASSERT_TRUE(
        tresor.KontoInTresorEinfuegen(giro(), true, QStringLiteral("HBCI_PLUS"), zugang(), QStringLiteral("1")));
    ASSERT_TRUE(tresor.KontoInTresorEinfuegen(spar, true, QStringLiteral("HBCI_PLUS"), zugang(), QStringLiteral("2")));

    // Shared by both runs of the dialog: forgets the PIN in row 0, then deletes row 1. Forgetting
    // a PIN removes no row, so the index 1 still fits. A failing ASSERT leaves only this lambda,
    // and the caller goes on to click its button.
    const auto bedienen = [](QDialog& d) {
        auto* liste = d.findChild<QListWidget*>(QStringLiteral("ListeEintraege"));
        ASSERT_NE(liste, nullptr);
        ASSERT_EQ(liste->count(), 2);
        EXPECT_EQ(
            liste->item(0)->text(), QStringLiteral("Giro Hausbank (BLZ 10020030, Konto 1234567), PIN gespeichert"));
        liste->setCurrentRow(0);
        d.findChild<QPushButton*>(QStringLiteral("ButtonPinVergessen"))->click();
        liste->setCurrentRow(1);
        d.findChild<QPushButton*>(QStringLiteral("ButtonLoeschen"))->click();
        EXPECT_EQ(liste->count(), 1);
        d.grab().save(QString::fromStdString(testing_support::TestOutputFile("banking", "tresor-admin.png")));
    };
    {
        // cancelled: nothing changes, and the vault says so
        ui::test::ModalScript modal;
        modal.on(QStringLiteral("TresorAdminDialog"), [&](QDialog& d) {
            bedienen(d);
            d.findChild<QPushButton*>(QStringLiteral("ButtonAbbrechen"))->click();
        });
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Datentresor geschlossen, Dialog wurde mit CANCEL beendet."), ui::Ok);
        // Changes in the dialog reach the vault only through ButtonSchliessen. The second run
        // proves it for the PIN too, since bedienen again expects two rows and "PIN gespeichert"
        // on the first.
        EXPECT_FALSE(tresor.TresorAdmin());
        EXPECT_TRUE(tresor.Eintrag(QStringLiteral("Sparkonto")));
    }
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("TresorAdminDialog"), [&](QDialog& d) {
        bedienen(d);
        d.findChild<QPushButton*>(QStringLiteral("ButtonSchliessen"))->click();
    });
    EXPECT_TRUE(tresor.TresorAdmin());
    EXPECT_FALSE(tresor.Eintrag(QStringLiteral("Sparkonto")));
    EXPECT_FALSE(tresor.Eintrag(QStringLiteral("Giro Hausbank")).value_or(TTresorEintrag()).PinSpeichern);

    // kept in the file: a second look after opening again
    tresor.TresorSchliessen();
    ASSERT_TRUE(tresor.TresorOeffnen(QStringLiteral("Mandant6"), ordner()));
    EXPECT_FALSE(tresor.Eintrag(QStringLiteral("Sparkonto")));
    EXPECT_TRUE(tresor.Eintrag(QStringLiteral("Giro Hausbank")).value_or(TTresorEintrag()).Pin.isEmpty());
}

TEST_F(VaultTest, AnAccountMissingFromTheVaultIsSetUpInTheEngine)
{
    TPaydrelTresor tresor;
    tresor.setPasswortQuelle(passwort(QStringLiteral("p")));
    const TBankverbindung k = giro();
    QString anfrage;
    // The vault gets its engine from this factory and owns it, so the test cannot look into it
    // afterwards; the request is written to anfrage instead, which must outlive the factory.
    tresor.setEngineFabrik([&anfrage](const QString&) {
        class Aufzeichnung : public CannedEngine
        {
        public:
            explicit Aufzeichnung(QString& ziel)
                : ziel_(ziel)
            {
                // Queued in the constructor, so each engine the factory builds has one successful
                // answer ready.
                addAnswer(QStringLiteral("<ZR_RESPONSE><Header><Ergebnis>RC_OK</Ergebnis></Header></ZR_RESPONSE>"));
            }
            // Notes the request, then lets the base class give the queued answer. Only the latest
            // request is kept.
            QString execute(const QString& r) override
            {
                ziel_ = r;
                return CannedEngine::execute(r);
            }

        private:
            QString& ziel_;
        };
        return std::make_unique<Aufzeichnung>(anfrage);
    });
    // This overload also takes the account: once the vault is open and the account is missing, it
    // sends the set-up request and, on success, adds the entry.
    ASSERT_TRUE(tresor.TresorPruefen(
        QStringLiteral("Mandant5"), ordner(), &k, QStringLiteral("HBCI_PLUS"), zugang(), true, true));
    // Searched as one piece, so the order of the elements counts as well as their values. On
    // failure the whole request is printed.
    EXPECT_TRUE(
        anfrage.contains(QStringLiteral("<AccountSetup2><BLZ>10020030</BLZ><KontoNummer>1234567</KontoNummer>")))
        << anfrage.toStdString();
    EXPECT_TRUE(anfrage.contains(QStringLiteral("<KontoName>Giro Hausbank</KontoName>")));
    EXPECT_EQ(tresor.IstKontoImTresor(k, true), 1);

    // known now: the engine is not asked again
    anfrage.clear();
    EXPECT_TRUE(tresor.TresorPruefen(
        QStringLiteral("Mandant5"), ordner(), &k, QStringLiteral("HBCI_PLUS"), zugang(), true, true));
    EXPECT_TRUE(anfrage.isEmpty());

    // an engine that fails: both messages, and the check fails
    TBankverbindung tagesgeld = giro();
    // BLZ and account number stay those of the Giro account; the new name alone makes this account
    // count as missing.
    tagesgeld.Bezeichnung = QStringLiteral("Tagesgeld");
    tresor.setEngineFabrik([](const QString&) {
        auto e = std::make_unique<CannedEngine>();
        e->addFailure(QStringLiteral("Server nicht erreichbar"));
        return e;
    });
    ui::test::MessageScript boxes;
    // The engine's own error text follows the line break in the first message; the second box then
    // reports that the step as a whole failed.
    boxes.expect(
        QStringLiteral("Fehler beim Anlegen des Kontos (ZRManager.Execute): \r\nServer nicht erreichbar"), ui::Ok);
    boxes.expect(QStringLiteral("ist ein Fehler aufgetreten!"), ui::Ok);
    EXPECT_FALSE(tresor.TresorPruefen(
        QStringLiteral("Mandant5"), ordner(), &tagesgeld, QStringLiteral("HBCI_PLUS"), zugang(), true, true));
    // The entry is added only after a successful set-up, so a failed one leaves the account absent
    // and a later check can try again.
    EXPECT_EQ(tresor.IstKontoImTresor(tagesgeld, true), 2);
}
