// The bank-details editor in both modes and the banking settings on a copy of the client
// database: the checks of a row with their messages and focus, new-row defaults, bank data
// completion, deletion, the transaction rules, and the default account and processing
// switch of the settings. What is stored is read through a second attachment.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "velmaro/banking/accounts/uFormBankverbindungen.h"
#include "velmaro/banking/accounts/uFormEinstellungenBanking.h"
#include "velmaro/banking/bankcodes/uBankleitzahlDatei.h"
#include "velmaro/banking/bankcodes/uBankleitzahlVerzeichnis.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uKontenplanDienste.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <set>

namespace {

// The same id stands as a literal in the SQL of vorlagenDaten and in the queries that look for
// CUSTID = 9701, so a new value has to be changed in those texts too.
constexpr int kKunde = 9701;

// Accounts come in two groups: those of customer 9701 with KIND 1 (editor mode 1) and own accounts
// with KIND 2 under CUSTID -100 (mode 2). The tests either drive a TFormBankverbindungen directly,
// without showing it, or run it modally through bearbeiten when the return value, the account id
// and the commit matter.
class BankverbindungenTest : public core_testing::ClientDatenbankTest
{
protected:
    // Appends to the rows of the base class. The OPERATIONKIND values are part of the
    // expectations: 9801 has 1, 9802 has 2, 9811 has 2 and 9812 has 3. The settings test needs
    // 9811 at 2 to see it switched to 3, and the outside-program test needs 9812 at 3 to see it
    // snap back. 9801 is the row with a BANKNAME, which the lookup test uses to see whether the
    // name was replaced.
    QString vorlagenDaten() const override
    {
        return core_testing::ClientDatenbankTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1) values (9701, 99701, 'Kunde Eins');"
                "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, OPERATIONKIND, STATE, CUSTID, LABEL, CUSTNAME, "
                "CUSTACCNO, BANKCODE, BANKNAME, ONLINE) values (9801, 1, 1, 1, 9701, 'Giro', 'Kunde Eins', '1234', "
                "'37040044', 'COMMERZBANK', 0);"
                "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, OPERATIONKIND, STATE, CUSTID, LABEL, CUSTNAME, "
                "CUSTACCNO, BANKCODE, ONLINE) values (9802, 1, 2, 1, 9701, 'Spar', 'Kunde Eins', '5678', '10020000', "
                "0);"
                "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, OPERATIONKIND, STATE, CUSTID, LABEL, CUSTNAME, "
                "CUSTACCNO, BANKCODE, ONLINE) values (9811, 2, 2, 1, -100, 'Hausbank', 'Firma', '532013000', "
                "'37040044', 0);"
                "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, OPERATIONKIND, STATE, CUSTID, LABEL, CUSTNAME, "
                "CUSTACCNO, BANKCODE, ONLINE) values (9812, 2, 3, 1, -100, 'Sparkasse', 'Firma', '190011112', "
                "'10050000', 0);");
    }
    void TearDown() override
    {
        // The services are shared by the whole process. A KontoEinrichten hook left behind by one
        // test would stop the next one from getting the "nicht integriert" message.
        BankverbindungenDienste() = {};
        core_testing::ClientDatenbankTest::TearDown();
    }
    // the bank-code directory of the fixture in the program folder
    static void verzeichnisAnlegen()
    {
        QString fehler;
        // The import returns the number of bank codes taken over, and the fixture file yields 5.
        // ASSERT_EQ leaves just this helper when it fails; the calling test runs on.
        ASSERT_EQ(bankcodes::BankleitzahlenImportieren(
                      qEnvironmentVariable("VELMARO_BANKCODES_FIXTURE"), bankcodes::VerzeichnisDatei(), fehler),
            5)
            << fehler.toStdString();
    }
    // Types like a user who then tabs on. selectAll makes the new text replace the old one. The
    // focus-out event is sent by hand because no other widget takes the focus here, and the
    // editor's reaction to leaving a field, such as completing the bank data, depends on it.
    static void tippen(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        ui::test::typeInto(e, text);
        QFocusEvent aus(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(e, &aus);
    }
    // Writes to the dataset past the edit controls, so nothing that hangs on leaving a field runs.
    // NULL needs an empty QVariant from the caller: in Qt 6 a QVariant that holds an empty QString
    // is not null and would be stored as text.
    static void setzen(TFormBankverbindungen& f, const char* spalte, const QVariant& wert)
    {
        fb::Field feld = f.IBOQueryBANKACCOUNTS->fieldByName(QString::fromLatin1(spalte));
        if (wert.isNull())
            feld.clear();
        else if (wert.typeId() == QMetaType::Int)
            feld.setInteger(wert.toInt());
        else
            feld.setString(wert.toString());
    }
    static QString text(TFormBankverbindungen& f, const char* spalte)
    {
        return f.IBOQueryBANKACCOUNTS->fieldByName(QString::fromLatin1(spalte)).asString();
    }
    // The folder comes from VELMARO_TEST_OUTPUT, or is the temp folder when that variable is not
    // set. It is created first because a grab cannot be saved into a folder that does not exist.
    static void grab(QWidget* w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("VELMARO_TEST_OUTPUT", QDir::tempPath());
        QDir().mkpath(dir);
        EXPECT_TRUE(ui::test::grabTo(w, dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // the editor run modally through its entry routine
    short bearbeiten(unsigned char modus, fb::Transaction* t, int& konto, bool banking, bool inland,
        const std::function<void(TFormBankverbindungen&)>& fn)
    {
        ui::test::ModalScript modals;
        modals.on(
            QStringLiteral("FormBankverbindungen"), [&](QDialog& d) { fn(static_cast<TFormBankverbindungen&>(d)); });
        // The call blocks until the dialog is closed, so fn has to end it itself with ActionOK,
        // ActionAbbrechen or closeWindow. konto goes in as the row to focus and comes back as the
        // chosen row. Checks on the stored data belong after this call, when the editor's own
        // transaction has ended.
        return uFormBankverbindungen::BankverbindungenBearbeiten(
            modus == 1 ? kKunde : -100, QStringLiteral("Kunde Eins"), modus, t, konto, banking, inland);
    }
    int operationKind(int id) const
    {
        return zahl(QStringLiteral("select OPERATIONKIND from BAS_CUSTOMERS_BANKACCOUNTS where ID = %1").arg(id));
    }
};

} // namespace

TEST_F(BankverbindungenTest, CheckRecordSaysWhatIsMissingAndWhere)
{
    // One row per input. An empty text in label, inhaber or blz is written as NULL, while konto is
    // written as it stands, so that the two blanks of "blank account" reach the check and have to
    // count as missing.
    struct Fall
    {
        const char* name;
        unsigned char modus;
        QString label, inhaber, konto, blz;
        // The OPERATIONKIND: 1 is manual processing, 2 is automatic in mode 1 and the outside
        // program in mode 2, 3 is DTA. With the five-digit code 12345, kind 2 is refused in both
        // modes with different texts, while kinds 1 and 3 pass.
        int art;
        const char* meldung; // nullptr: accepted
        const char* caption;
        const char* feld;
    } faelle[] = {
        { "empty label", 1, {}, QStringLiteral("A"), QStringLiteral("1"), {}, 1,
            "Sie müssen eine Bezeichnung eingeben!", "Fehlende Eingaben...", "DBEditBezeichnung" },
        { "empty holder", 1, QStringLiteral("L"), {}, QStringLiteral("1"), {}, 1,
            "Sie müssen den Namen des Kontoinhabers eingeben!", "Fehlende Eingaben...", "DBEditKontoinhaber" },
        { "blank account", 2, QStringLiteral("L"), QStringLiteral("A"), QStringLiteral("  "), {}, 1,
            "Sie müssen die Kontonummer eingeben!", "Fehlende Eingaben...", "DBEditKontonummer" },
        { "5 digits, manual, mode 1", 1, QStringLiteral("L"), QStringLiteral("A"), QStringLiteral("1"),
            QStringLiteral("12345"), 1, nullptr, nullptr, nullptr },
        { "5 digits, automatic, mode 1", 1, QStringLiteral("L"), QStringLiteral("A"), QStringLiteral("1"),
            QStringLiteral("12345"), 2,
            "Die Bankleitzahl ist für die automatische Verarbeitung nicht geeignet.\nDeaktivieren Sie bitte die "
            "automatische Verarbeitung.",
            "Fehlende Eingaben...", "wwCheckBoxVerarbeitung" },
        { "5 digits, outside program, mode 2", 2, QStringLiteral("L"), QStringLiteral("A"), QStringLiteral("1"),
            QStringLiteral("12345"), 2,
            "Die Bankleitzahl ist nur für die manuelle Verarbeitung geeignet.\nStellen Sie diese ein oder "
            "korrigieren Sie die Bankleitzahl.",
            "Fehlerhafte Eingaben...", "RadioGroupVerarbeitungsart" },
        { "5 digits, manual, mode 2", 2, QStringLiteral("L"), QStringLiteral("A"), QStringLiteral("1"),
            QStringLiteral("12345"), 1, nullptr, nullptr, nullptr },
        { "5 digits, DTA, mode 2", 2, QStringLiteral("L"), QStringLiteral("A"), QStringLiteral("1"),
            QStringLiteral("12345"), 3, nullptr, nullptr, nullptr },
        { "7 digits, DTA, mode 2", 2, QStringLiteral("L"), QStringLiteral("A"), QStringLiteral("1"),
            QStringLiteral("1234567"), 3, nullptr, nullptr, nullptr },
        { "two groups of four count as 8", 1, QStringLiteral("L"), QStringLiteral("A"), QStringLiteral("1"),
            QStringLiteral("1234 5678"), 2, nullptr, nullptr, nullptr },
    };
    for (const Fall& c : faelle) {
        SCOPED_TRACE(c.name);
        // A new editor for each case, so that neither the row nor the focus of the case before can
        // influence the result.
        TFormBankverbindungen f(c.modus == 1 ? kKunde : -100, QStringLiteral("X"), c.modus, nullptr, true, false);
        f.Oeffnen(0);
        f.ActionNeuExecute();
        // ActionNeuExecute has already filled in a label and the holder "X". They must be
        // overwritten with NULL here, or the two cases for missing input would pass the check.
        setzen(f, "LABEL", c.label.isEmpty() ? QVariant() : QVariant(c.label));
        setzen(f, "CUSTNAME", c.inhaber.isEmpty() ? QVariant() : QVariant(c.inhaber));
        setzen(f, "CUSTACCNO", c.konto);
        setzen(f, "BANKCODE", c.blz.isEmpty() ? QVariant() : QVariant(c.blz));
        setzen(f, "OPERATIONKIND", c.art);
        ui::test::MessageScript boxes;
        if (c.meldung)
            boxes.expect(QString::fromUtf8(c.meldung), ui::Ok);
        // The check must succeed exactly in the cases without a message. Those end here, since
        // there is no box and no focus to look at.
        EXPECT_EQ(f.CheckRecord(), c.meldung == nullptr);
        if (!c.meldung)
            continue;
        // Guards the access to shown()[0] below. It also proves that the check stops at the first
        // problem instead of reporting several.
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(boxes.shown()[0].icon, ui::Icon::Error);
        // QWidget::focusWidget names the child that last asked for the focus inside the form. That
        // works although the form is not shown, where QApplication::focusWidget would not find it.
        ASSERT_NE(f.focusWidget(), nullptr);
        EXPECT_EQ(f.focusWidget()->objectName(), QString::fromLatin1(c.feld));
    }
}

// 190011111 differs from the valid number of fixture row 9812, 190011112, in its last digit. Label
// and holder are not set because the new row brings them along, so the check gets as far as the
// account number.
TEST_F(BankverbindungenTest, WrongCheckDigitIsAWarningTheUserMayOverride)
{
    for (const ui::Button antwort : { ui::No, ui::Yes }) {
        TFormBankverbindungen f(-100, QStringLiteral("Firma"), 2, nullptr, false, true);
        f.Oeffnen(0);
        f.ActionNeuExecute();
        setzen(f, "CUSTACCNO", QStringLiteral("190011111"));
        setzen(f, "BANKCODE", QStringLiteral("10050000"));
        setzen(f, "OPERATIONKIND", 3);
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Ungültige Kontonummer!"), antwort);
        // The answer decides the result: Yes accepts the number as typed, No refuses the row and
        // leads back to the account field.
        EXPECT_EQ(f.CheckRecord(), antwort == ui::Yes);
        if (antwort == ui::No) {
            EXPECT_EQ(f.focusWidget(), f.DBEditKontonummer);
        }
        // a manual account is never checked
        setzen(f, "OPERATIONKIND", 1);
        // The same wrong number passes once the kind is 1. The one scripted answer has been used
        // up above, so no second question is provided for.
        EXPECT_TRUE(f.CheckRecord());
    }
}

// The default kind depends on the mode as well as on the two flags: banking true with inland false
// gives 1 for a customer account but 2 for an own one, and the opposite flags give 2 and 1.
TEST_F(BankverbindungenTest, NewRowsCarryTheirDefaults)
{
    struct Fall
    {
        unsigned char modus;
        bool banking, inland;
        int art;
    } faelle[] = {
        { 1, false, true, 2 },
        { 1, true, false, 1 },
        { 2, true, false, 2 },
        { 2, false, true, 1 },
    };
    for (const Fall& c : faelle) {
        // Shows mode and banking flag as one number: the four cases appear as 10, 11, 21 and 20.
        SCOPED_TRACE(int(c.modus) * 10 + c.banking);
        TFormBankverbindungen f(
            c.modus == 1 ? kKunde : -100, QStringLiteral("Kunde Eins"), c.modus, nullptr, c.banking, c.inland);
        f.Oeffnen(0);
        // Taken before the new row exists, because the suggested label is this count plus one.
        // Customer 9701 has two accounts, so mode 1 expects "Bankverbindung 3".
        const int zeilen = f.IBOQueryBANKACCOUNTS->recordCount();
        f.ActionNeuExecute();
        EXPECT_EQ(text(f, "STATE"), QStringLiteral("1"));
        EXPECT_EQ(text(f, "OPERATIONKIND").toInt(), c.art);
        EXPECT_EQ(text(f, "LABEL"), QStringLiteral("Bankverbindung %1").arg(zeilen + 1));
        EXPECT_EQ(text(f, "CUSTNAME"), QStringLiteral("Kunde Eins"));
        EXPECT_EQ(text(f, "DEBITONCE"), QStringLiteral("0"));
        EXPECT_EQ(
            f.IBOQueryBANKACCOUNTS->fieldByName(QStringLiteral("DEBITDATE")).asDateTime().date(), QDate::currentDate());
        // While a new row is open the delete action serves as its cancel, which the changed
        // caption tells the user.
        EXPECT_EQ(f.ActionLoeschen->text(), QStringLiteral("&Abrechen"));
        EXPECT_TRUE(f.PanelDetails->isEnabled());
        // "Abrechen" drops the new row without a question
        f.ActionLoeschenExecute();
        EXPECT_EQ(f.IBOQueryBANKACCOUNTS->recordCount(), zeilen);
    }
}

TEST_F(BankverbindungenTest, OwnAccountsWithoutThePseudoAccountsAreSavedOnOk)
{
    // Counted in the database instead of assumed to be 2, so the test still holds if the template
    // brings own accounts besides 9811 and 9812.
    const int eigene
        = zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where KIND = 2 and ID > 0"));
    // Without these two rows the later check that the editor leaves them out would prove nothing.
    ASSERT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where ID in (0, -100)")), 2);
    int konto = 9812;
    const short r = bearbeiten(2, nullptr, konto, false, false, [&](TFormBankverbindungen& f) {
        EXPECT_EQ(f.IBOQueryBANKACCOUNTS->fieldByName(QStringLiteral("ID")).asInteger(), 9812);
        std::set<int> ids;
        for (int i = 0; i < f.IBOQueryBANKACCOUNTS->recordCount(); ++i)
            ids.insert(
                f.IBOQueryBANKACCOUNTS->value(i, f.IBOQueryBANKACCOUNTS->fieldIndex(QStringLiteral("ID"))).toInt());
        EXPECT_EQ(int(ids.size()), eigene);
        EXPECT_EQ(ids.count(0) + ids.count(-100), 0u);
        EXPECT_EQ(ids.count(9811) + ids.count(9812), 2u);
        EXPECT_TRUE(f.PanelEigen->isVisible());
        EXPECT_FALSE(f.PanelKunde->isVisible());
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        tippen(f.DBEditBezeichnung, QStringLiteral("Postbank"));
        tippen(f.DBEditKontonummer, QStringLiteral("4711"));
        // Five digits are accepted here because a new own account without banking starts as kind
        // 1, manual. The query after the dialog expects that same OPERATIONKIND = 1.
        tippen(f.DBEditBLZ, QStringLiteral("12345"));
        grab(&f, QStringLiteral("Bankverbindungen-eigene"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(r, 1);
    // konto went in as 9812 and now holds the id of the new row, which the next query uses to find
    // it.
    EXPECT_GT(konto, 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where ID = %1 and KIND = 2 and "
                                  "CUSTID = -100 and LABEL = 'Postbank' and CUSTACCNO = '4711' and STATE = 1 and "
                                  "OPERATIONKIND = 1 and ONLINE = 0")
                       .arg(konto)),
        1);
    // Abbrechen keeps nothing of what was saved meanwhile
    konto = 0;
    // The second ActionNeu posts the row with account 99 inside the editor's transaction, so there
    // is a saved change to undo. Abbrechen returns 0, leaves konto at 0 and rolls the posted row
    // back.
    EXPECT_EQ(bearbeiten(2, nullptr, konto, false, false,
                  [&](TFormBankverbindungen& f) {
                      ui::test::trigger(f, QStringLiteral("ActionNeu"));
                      tippen(f.DBEditKontonummer, QStringLiteral("99"));
                      ui::test::trigger(f, QStringLiteral("ActionNeu")); // saves the first
                      EXPECT_TRUE(f.Geaendert());
                      ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
                  }),
        0);
    EXPECT_EQ(konto, 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where CUSTACCNO = '99'")), 0);
}

TEST_F(BankverbindungenTest, CloseBoxAsksOnlyWithOwnTransactionAndChanges)
{
    // own transaction, nothing saved: no question, 1
    int konto = 9801;
    // With nothing to save, closing counts like OK: the result is 1 and konto still names the
    // focused row.
    EXPECT_EQ(
        bearbeiten(1, nullptr, konto, true, true, [&](TFormBankverbindungen& f) { ui::test::closeWindow(&f); }), 1);
    EXPECT_EQ(konto, 9801);
    // own transaction with a saved change: No rolls it back
    konto = 9801;
    EXPECT_EQ(bearbeiten(1, nullptr, konto, true, true,
                  [&](TFormBankverbindungen& f) {
                      tippen(f.DBEditBezeichnung, QStringLiteral("Giro neu"));
                      // Starting a new row posts the edited one, and dropping that new row again
                      // leaves just the saved label change behind. This gets the editor into the
                      // state with changes but no open row, in which the close box has to ask.
                      ui::test::trigger(f, QStringLiteral("ActionNeu"));
                      ui::test::trigger(f, QStringLiteral("ActionLoeschen")); // Abrechen
                      ui::test::MessageScript boxes;
                      boxes.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::No);
                      ui::test::closeWindow(&f);
                  }),
        0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where LABEL = 'Giro neu'")), 0);

    // a caller's transaction: the close box saves the row and commits nothing
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    // With auto-commit on, saving the row could already end the transaction, and the check that
    // nothing is committed would lose its meaning.
    t.setAutoCommit(false);
    konto = 9802;
    EXPECT_EQ(bearbeiten(1, &t, konto, true, true,
                  [&](TFormBankverbindungen& f) {
                      // Cancel is not offered here: the editor does not own the transaction and so
                      // cannot roll it back for the caller.
                      EXPECT_FALSE(f.ActionAbbrechen->isEnabled());
                      EXPECT_TRUE(f.findChild<QWidget*>(QStringLiteral("RzBitBtnAbbrechen"))->isHidden());
                      tippen(f.DBEditBezeichnung, QStringLiteral("Spar neu"));
                      grab(&f, QStringLiteral("Bankverbindungen-Kunde"));
                      ui::test::closeWindow(&f);
                  }),
        1);
    EXPECT_EQ(konto, 9802);
    EXPECT_TRUE(t.started());
    // The transaction is still open, so the other attachment does not see the new label yet. After
    // the commit below the same label is found.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where LABEL = 'Spar neu'")), 0);
    t.commit();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where LABEL = 'Spar neu' and "
                                  "CUSTID = 9701 and KIND = 1")),
        1);
}

// The error is provoked by a lock: a second attachment changes row 9801 and leaves its transaction
// open, so the editor's delete of that row runs into a conflict.
TEST_F(BankverbindungenTest, AFailingDeleteShowsTheErrorAndKeepsTheRow)
{
    // The connection is declared before the transaction and the statement that use it, so it is
    // destroyed after them.
    auto andere = zweiteVerbindung();
    fb::Transaction sperre(*andere);
    sperre.setAutoCommit(false);
    fb::Statement s(*andere, &sperre);
    s.setSql(QStringLiteral("update BAS_CUSTOMERS_BANKACCOUNTS set LABEL = 'gesperrt' where ID = 9801"));
    s.execute();
    int konto = 9801;
    bearbeiten(1, nullptr, konto, true, true, [&](TFormBankverbindungen& f) {
        ui::test::MessageScript boxes;
        // The answers are given in the order of the calls: first the question, then the error that
        // follows from the Yes.
        boxes.expect(QStringLiteral("wirklich löschen?"), ui::Yes);
        boxes.expect(QStringLiteral("Fehler beim Löschen..."), ui::Ok);
        f.ActionLoeschenExecute();
        EXPECT_TRUE(f.IBOQueryBANKACCOUNTS->locate(QStringLiteral("ID"), 9801));
        // Both accounts of the customer must still be listed. The failed delete may not take the
        // row out of the list, nor spoil the transaction for the delete of 9802 that follows.
        EXPECT_EQ(f.IBOQueryBANKACCOUNTS->recordCount(), 2);
        // the other row goes
        ASSERT_TRUE(f.IBOQueryBANKACCOUNTS->locate(QStringLiteral("ID"), 9802));
        boxes.expect(QStringLiteral("wirklich löschen?"), ui::Yes);
        f.ActionLoeschenExecute();
        EXPECT_EQ(f.IBOQueryBANKACCOUNTS->recordCount(), 1);
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    // Gives up the lock and the label "gesperrt". Of the two rows 9801 remains, and 9802 is gone
    // because OK committed its deletion.
    sperre.rollback();
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where ID in (9801, 9802)")), 1);
}

// The first part needs a program folder without a directory, so it has to run before
// verzeichnisAnlegen. The second part opens a new editor, which finds the file and turns the box
// on.
TEST_F(BankverbindungenTest, BankDataAreCompletedFromTheDirectory)
{
    {
        // without the directory the box is off and nothing is looked up
        TFormBankverbindungen f(kKunde, QStringLiteral("K"), 1, nullptr, true, true);
        f.Oeffnen(9801);
        EXPECT_FALSE(f.CheckBoxBankdatenErgaenzen->isChecked());
        EXPECT_FALSE(f.CheckBoxBankdatenErgaenzen->isEnabled());
        tippen(f.DBEditBLZ, QStringLiteral("10020500"));
        EXPECT_EQ(text(f, "BANKNAME"), QStringLiteral("COMMERZBANK"));
    }
    verzeichnisAnlegen();
    TFormBankverbindungen f(kKunde, QStringLiteral("K"), 1, nullptr, true, true);
    f.Oeffnen(9801);
    EXPECT_TRUE(f.CheckBoxBankdatenErgaenzen->isChecked());
    // The blank typed between the groups is dropped before storing: "1002 0500" becomes 10020500.
    // The name found for that code replaces the one from the fixture.
    tippen(f.DBEditBLZ, QStringLiteral("1002 0500"));
    EXPECT_EQ(text(f, "BANKCODE"), QStringLiteral("10020500"));
    EXPECT_EQ(text(f, "BANKNAME"), QStringLiteral("BANK FÜR SOZIALWIRTSCHAFT"));
    // a bank name with an empty code looks the code up
    f.ActionNeuExecute();
    // Part of the name in lower case is enough. The lookup fills in the code and also replaces the
    // typed text with the full name from the directory.
    tippen(f.DBEditBankname, QStringLiteral("commerz"));
    EXPECT_EQ(text(f, "BANKCODE"), QStringLiteral("37040044"));
    EXPECT_EQ(text(f, "BANKNAME"), QStringLiteral("COMMERZBANK"));
    // switched off by the box: nothing looked up
    f.CheckBoxBankdatenErgaenzen->click();
    EXPECT_FALSE(f.Ergaenzen());
    tippen(f.DBEditBLZ, QStringLiteral("10020000"));
    EXPECT_EQ(text(f, "BANKNAME"), QStringLiteral("COMMERZBANK"));
}

TEST_F(BankverbindungenTest, OutsideProgramChoiceSnapsBackAndOnlineNeedsItsSetUp)
{
    TFormBankverbindungen f(-100, QStringLiteral("Firma"), 2, nullptr, false, false);
    f.Oeffnen(9812);
    ui::test::MessageScript boxes;
    boxes.expect(QStringLiteral("Diese Auswahl ist nur bei eingestellter Banking-Software möglich."), ui::Ok);
    // Without a banking program kind 2 is refused after the message. Both the field and the radio
    // buttons have to return to 3, or the form would show something other than what is stored.
    f.findChild<QRadioButton*>(QStringLiteral("RadioButtonVerarbeitungsart2"))->click();
    EXPECT_EQ(text(f, "OPERATIONKIND"), QStringLiteral("3"));
    EXPECT_TRUE(f.findChild<QRadioButton*>(QStringLiteral("RadioButtonVerarbeitungsart3"))->isChecked());

    boxes.expect(QStringLiteral("nicht integriert"), ui::Ok);
    // No KontoEinrichten service is set at this point, so the click ends in the message and
    // changes nothing.
    f.ButtonOnlineClick();
    // Stands in for the set-up dialog. It receives the account with LABEL as Bezeichnung, and its
    // return value 1 accepts the values, which then go into the row: Zugangsart to CONNECTKIND and
    // Tage to MAXDAYSBACK.
    BankverbindungenDienste().KontoEinrichten = [](TOnlineKonto& k) {
        EXPECT_EQ(k.Bezeichnung, QStringLiteral("Sparkasse"));
        k.Zugangsart = QStringLiteral("HBCI_PLUS");
        k.Tage = 90;
        return 1;
    };
    f.ButtonOnlineClick();
    EXPECT_EQ(text(f, "ONLINE"), QStringLiteral("1"));
    EXPECT_EQ(text(f, "CONNECTKIND"), QStringLiteral("HBCI_PLUS"));
    EXPECT_EQ(text(f, "MAXDAYSBACK"), QStringLiteral("90"));
    // Setting up online access turns on ONLINE but leaves the processing kind as it was.
    EXPECT_EQ(text(f, "OPERATIONKIND"), QStringLiteral("3"));
}

TEST_F(BankverbindungenTest, TheCoreSlotOpensTheEditor)
{
    // Fills both the core slot for the editor and the menu entry for the settings, which the two
    // assertions check before the slot is called.
    banking::BankingDiensteEinrichten();
    ASSERT_TRUE(bool(AnwendungsFunktionenDienste().BankverbindungenBearbeiten));
    ASSERT_EQ(MenueDienste().Dialoge.count(QStringLiteral("ActionBankingEinstellungen")), 1u);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FormBankverbindungen"), [](QDialog& d) {
        auto& f = static_cast<TFormBankverbindungen&>(d);
        // The call passes 0 as the account, so the row chosen here is what makes the slot return
        // 9811.
        ASSERT_TRUE(f.IBOQueryBANKACCOUNTS->locate(QStringLiteral("ID"), 9811));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(AnwendungsFunktionenDienste().BankverbindungenBearbeiten(
                  nullptr, -100, QStringLiteral("Firma"), 2, 0, false, true),
        9811);
    // These entries belong to the core and are not covered by TearDown, so the test takes them out
    // itself.
    AnwendungsFunktionenDienste().BankverbindungenBearbeiten = nullptr;
    MenueDienste().Dialoge.erase(QStringLiteral("ActionBankingEinstellungen"));
}

TEST_F(BankverbindungenTest, SettingsStoreTheDefaultAccountAndSwitchOffTheOutsideProgram)
{
    // Reads option 50 through a connection of its own, so a value counts only once it is
    // committed. The text is copied out before the commit ends the reading transaction, and it is
    // empty when there is no such row.
    auto option50 = [&] {
        auto c = zweiteVerbindung();
        fb::Statement s(*c);
        s.setSql(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = 50"));
        s.execute();
        const QString v = s.hasRow() ? s.fields(0).asString() : QString();
        c->defaultTransaction().commit();
        return v;
    };
    Global->BankingEinstellungen->BankingSoftware = 1;
    // The cases build on each other, so their order matters. Yes stores 9812, No then chooses 9811
    // but must leave 9812 in place, and OK finally stores 9811.
    struct Fall
    {
        const char* name;
        bool ok; // OK, else the close box
        ui::Button antwort;
        bool ergebnis;
        QString option;
    } faelle[] = {
        { "Ja in the closing question", false, ui::Yes, true, QStringLiteral("9812") },
        { "Nein in the closing question", false, ui::No, false, QStringLiteral("9812") },
        { "OK", true, ui::Ok, true, QStringLiteral("9811") },
    };
    for (const Fall& c : faelle) {
        SCOPED_TRACE(c.name);
        ui::test::ModalScript modals;
        ui::test::MessageScript boxes;
        // In each case the target differs from what the case before has stored. For No it is 9811
        // against the stored 9812, so a refused change can be told from a saved one.
        const QString ziel = c.ok  ? QStringLiteral("9811")
            : c.antwort == ui::Yes ? QStringLiteral("9812")
                                   : QStringLiteral("9811");
        modals.on(QStringLiteral("FormEinstellungenBanking"), [&](QDialog& d) {
            auto& f = static_cast<TFormEinstellungenBanking&>(d);
            EXPECT_TRUE(f.ComboBoxStandardKonto->isEnabled());
            // The first entry switches the outside program off. Saving that moves own accounts of
            // kind 2 to DTA, kind 3, and reports it, which is the message expected below.
            f.ComboBoxBankingSoftware->setCurrentIndex(0);
            f.ComboBoxStandardKonto->setCurrentIndex(f.ComboBoxStandardKonto->findData(ziel));
            if (c.ok) {
                grab(&f, QStringLiteral("Einstellungen-Banking"));
                boxes.expect(QStringLiteral("Datenträgeraustausch (DTA)"), ui::Ok);
                ui::test::trigger(f, QStringLiteral("ActionOK"));
            } else {
                boxes.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), c.antwort);
                // The DTA message comes only after a Yes, since a No saves nothing and so switches
                // no account.
                if (c.antwort == ui::Yes)
                    boxes.expect(QStringLiteral("Datenträgeraustausch (DTA)"), ui::Ok);
                ui::test::closeWindow(&f);
            }
        });
        EXPECT_EQ(uFormEinstellungenBanking::BankingEinstellungenZeigen(), c.ergebnis);
        EXPECT_EQ(option50(), c.option);
        if (c.ergebnis) {
            EXPECT_EQ(Global->BankingEinstellungen->BankingSoftware, 0);
            EXPECT_EQ(operationKind(9811), 3);
            // the next run finds nothing to switch
            sql(QStringLiteral("update BAS_CUSTOMERS_BANKACCOUNTS set OPERATIONKIND = 2 where ID = 9811"));
            // Together with the update above this restores the starting point: program on and 9811
            // at kind 2. The next case needs both, the No case to see the 2 unchanged and the OK
            // case to get the DTA message again.
            Global->BankingEinstellungen->BankingSoftware = 1;
        } else {
            EXPECT_EQ(operationKind(9811), 2);
        }
    }
}

TEST_F(BankverbindungenTest, SettingsOwnAccountsEditorSetsTheDefault)
{
    // The condition ID > 0 spares the rows 0 and -100, which also have to be left out of the
    // account box for it to be disabled.
    sql(QStringLiteral("delete from BAS_CUSTOMERS_BANKACCOUNTS where KIND = 2 and ID > 0"));
    Global->FirmenDaten->Name = QStringLiteral("Muster GmbH");
    ui::test::MessageScript boxes; // none expected
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FormEinstellungenBanking"), [&](QDialog& d) {
        auto& f = static_cast<TFormEinstellungenBanking&>(d);
        EXPECT_FALSE(f.ComboBoxStandardKonto->isEnabled()); // no own account
        // Registered inside the outer handler, before the click that opens the editor, because
        // ButtonBankverbindungenClick returns only when the inner dialog is closed.
        modals.on(QStringLiteral("FormBankverbindungen"), [&](QDialog& e) {
            auto& b = static_cast<TFormBankverbindungen&>(e);
            EXPECT_FALSE(b.PanelDetails->isEnabled());
            ui::test::trigger(b, QStringLiteral("ActionNeu"));
            EXPECT_EQ(text(b, "CUSTNAME"), QStringLiteral("Muster GmbH"));
            // The account number is the one thing typed: the label, the holder from FirmenDaten
            // and the kind come from the new row's defaults.
            tippen(b.DBEditKontonummer, QStringLiteral("532013000"));
            ui::test::trigger(b, QStringLiteral("ActionOK"));
        });
        f.ButtonBankverbindungenClick();
        // The list was empty, so the label is number 0 + 1. The settings must have reloaded the
        // box and selected the new account, because OK stores what is selected there.
        EXPECT_EQ(f.ComboBoxStandardKonto->currentText(), QStringLiteral("Bankverbindung 1"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_TRUE(uFormEinstellungenBanking::BankingEinstellungenZeigen());
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS_BANKACCOUNTS where KIND = 2 and ID > 0 and "
                                  "CUSTACCNO = '532013000'")),
        1);
    // The id of the new account is generated and not known here, so the query subtracts it from
    // the stored option. The result is 0 when both are the same.
    EXPECT_EQ(zahl(QStringLiteral("select cast(OPTIONVALUE as integer) - (select ID from BAS_CUSTOMERS_BANKACCOUNTS "
                                  "where CUSTACCNO = '532013000') from SYS_OPTIONS where ID = 50")),
        0);
}

TEST_F(BankverbindungenTest, BookingAccountComesFromTheChartPicker)
{
    // Has to be set before the editor is built, which decides on showing the booking account from
    // it.
    Global->Anwendungsparameter->SetFibukonten(true);
    // -1 tells a picker that was not called from one that was given 0, the value for an account
    // without a booking account.
    int vorgabe = -1;
    KontenplanDienste().KontenplanAnzeigen = [&](fb::Transaction*, unsigned char modus, int& konto) {
        EXPECT_EQ(modus, 0);
        vorgabe = konto;
        konto = 1810;
        return 1;
    };
    {
        TFormBankverbindungen f(-100, QStringLiteral("Firma"), 2, nullptr, false, false);
        f.Oeffnen(9811);
        // isHidden is asked because the form itself is not shown, where isVisible would be false
        // whether or not the field is switched on.
        EXPECT_FALSE(f.DBEditFibuKonto->isHidden());
        f.ButtonFibuKontoClick();
        EXPECT_EQ(vorgabe, 0);
        EXPECT_EQ(text(f, "FINANCIALACCOUNT"), QStringLiteral("1810"));
        // The chosen account is only entered in the open row. It is not posted by the picker and
        // still has to be saved with the row.
        EXPECT_EQ(f.IBOQueryBANKACCOUNTS->state(), fb::DataSetState::Edit);
    }
    // The lambda refers to the local vorgabe, so it must be gone before this test ends, and
    // TearDown does not reset this service.
    KontenplanDienste() = {};
    Global->Anwendungsparameter->SetFibukonten(false);
    TFormBankverbindungen f(-100, QStringLiteral("Firma"), 2, nullptr, false, false);
    EXPECT_TRUE(f.DBEditFibuKonto->isHidden());
}
