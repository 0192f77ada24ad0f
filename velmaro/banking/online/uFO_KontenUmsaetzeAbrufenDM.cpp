/*
 * Fetches the newest booking lines of an online bank account and stores them so that a repeated
 * fetch adds nothing twice. Anzeigen drives it: it opens the accounts query, lets the user pick a
 * row if there are several, and calls KontenUmsaetzeAbrufen, which reads that query's current row.
 * The engine's answer then goes through UmsaetzeSpeichern, which writes two balances and the lines
 * not yet known. All reads and writes share one transaction, the caller's or the module's own, and
 * a savepoint around the storing keeps an error from leaving half a statement behind. The last
 * stored booking day must be read before anything is stored, since it decides which lines are
 * compared.
 */
#include "velmaro/banking/online/uFO_KontenUmsaetzeAbrufenDM.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/banking/accounts/uBankingDialoge.h"
#include "velmaro/banking/online/uKontoUmsatzDaten.h"
#include "velmaro/banking/online/uOnlineDienste.h"
#include "velmaro/banking/online/uPaydrel.h"
#include "velmaro/banking/online/uPaydrelTresor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace banking {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Name of the savepoint; KontenUmsaetzeAbrufen sets it, releases it and rolls back to it, so all
// three calls must use the same text.
const QString kSicherung = QStringLiteral("KONTENUMSAETZE");

// Yields 0 as the user number while no user object is set, so the insert and edit columns still
// get a value.
int benutzer()
{
    return Global && Global->User ? Global->User->ID : 0;
}

// a counterparty's bank code or account number as the column takes it: a whole number or none
std::optional<qint64> ganzeZahl(const QString& text)
{
    // Empty text, letters and numbers beyond 64 bits leave ok false and end as none. Leading zeros
    // are lost: "00123" becomes 123.
    bool ok = false;
    const qint64 wert = text.trimmed().toLongLong(&ok);
    // toLongLong would accept "+5" and "-5". Refusing the sign keeps such text out of the number
    // column and guarantees that a result is never negative, which the -1 in TZeile::schluessel
    // relies on.
    if (!ok || text.trimmed().startsWith(QLatin1Char('-')) || text.trimmed().startsWith(QLatin1Char('+')))
        return std::nullopt;
    return wert;
}

// One statement line as it is stored; lines that compare equal are the same booking.
struct TZeile
{
    QDate buchung;
    // Whole cents, because two doubles for the same amount need not compare equal after a trip
    // through the database.
    qint64 cent = 0;
    QString name;
    std::optional<qint64> blz;
    std::optional<qint64> konto;
    QString text;

    // A missing number is compared as -1, a value ganzeZahl cannot yield, so "no account" never
    // equals account 0. A field added to this key must be filled both in zeileAus and in the
    // read-back loop of UmsaetzeSpeichern, or stored lines are no longer recognised.
    auto schluessel() const { return std::tuple(buchung, cent, name, blz.value_or(-1), konto.value_or(-1), text); }
    bool operator<(const TZeile& b) const { return schluessel() < b.schluessel(); }
};

// Builds the form in which a delivered line is both compared and written. The text made here goes
// into PAYMENTTEXT and is read back from there on the next fetch, so a change to its layout makes
// lines already stored look new.
TZeile zeileAus(const TUmsatz& u)
{
    TZeile z;
    z.buchung = u.Buchungsdatum;
    z.cent = rtl::Money::fromAmount(u.Betrag).toCents();
    z.name = u.Name;
    // a bank code or account that is no whole number (IBAN, BIC) is kept in the purpose text
    QStringList vorne;
    // An empty account number leaves konto at none and adds nothing to the text. A filled one goes
    // either to the number or to the text: "4711" becomes konto 4711, while an IBAN leaves konto
    // empty and becomes the first line of the text.
    if (!u.Kontonummer.trimmed().isEmpty()) {
        z.konto = ganzeZahl(u.Kontonummer);
        if (!z.konto)
            vorne << u.Kontonummer.trimmed();
    }
    if (!u.BLZ.trimmed().isEmpty()) {
        z.blz = ganzeZahl(u.BLZ);
        if (!z.blz)
            vorne << u.BLZ.trimmed();
    }
    // Each part ends with a line break, the last one too. An account and a bank code that are both
    // no numbers come out as two lines, account first, ahead of the purpose lines.
    for (const QString& zeile : vorne)
        z.text += zeile + kCrLf;
    for (const QString& zeile : u.Zeilen)
        if (!zeile.isEmpty())
            z.text += zeile + kCrLf;
    return z;
}

// An empty QVariant stands for a missing number, so that the column is not filled with 0.
QVariant zahlOderNull(const std::optional<qint64>& v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace

// Shows the caller's open query in a grid. No result is copied out: the caller goes on with the
// row the query stands on when the window closes, so the query must outlive the dialog and stay
// open while it is shown.
TFO_KontenUmsaetzeAbrufen01::TFO_KontenUmsaetzeAbrufen01(fb::Query& konten, QWidget* parent)
    : ui::DialogBase(parent)
    , Konten(konten)
{
    setObjectName(QStringLiteral("FO_KontenUmsaetzeAbrufen01"));
    setWindowTitle(QStringLiteral("Kontenumsätze abrufen"));
    QWidget* client = clientArea();
    auto* spalte = new QVBoxLayout(client);
    auto* text = ui::make<QLabel>(client, QStringLiteral("LabelHinweis"),
        QStringLiteral("Es wurden mehrere Online-Konten gefunden. Wählen Sie bitte unten eines dieser Konten aus und "
                       "klicken Sie auf \"OK\", um die dazugehörigen Kontoumsätze abzurufen."));
    text->setWordWrap(true);
    spalte->addWidget(text);
    DataSourceKonten = new ui::DataSource(konten, this);
    Grid = ui::make<ui::DataGrid>(client, QStringLiteral("Grid"));
    GridView = Grid->addView(QStringLiteral("GridDBTableViewKonten"));
    GridView->setDataSource(DataSourceKonten);
    GridView->setColumns({ ui::gridColumn("LABEL", "Bezeichnung", 150), ui::gridColumn("BANKNAME", "Bank", 170),
        ui::gridColumn("BANKCODE", "BLZ", 80), ui::gridColumn("CUSTACCNO", "Konto Nr.", 100),
        ui::gridColumn("CONNECTKIND", "Zugangsart", 90) });
    spalte->addWidget(Grid, 1);

    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    GridView->onDblClick = [this](const QModelIndex& i) {
        // A double click beside the rows brings an invalid index and must not confirm the choice.
        if (i.isValid())
            setModalResult(mrOk);
    };
    FussGestalten(*this);
    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    setFixedSize(640, 320);
}

// Creates a transaction only when none is handed over; otherwise IB_TransactionKontenUmsaetze
// stays empty and transaktion_ merely borrows the caller's, which must outlive this object.
// DataModuleMain is used without a check and must exist.
TFO_KontenUmsaetzeAbrufenDM::TFO_KontenUmsaetzeAbrufenDM(fb::Transaction* transaktion)
{
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    if (!transaktion) {
        IB_TransactionKontenUmsaetze = std::make_unique<fb::Transaction>(c);
        // In Firebird this mode gives a stable snapshot: the last booking day and the lines later
        // read for that day come from the same state, whatever others commit meanwhile.
        IB_TransactionKontenUmsaetze->setIsolation(fb::Isolation::Concurrency);
        IB_TransactionKontenUmsaetze->setAutoCommit(false);
        transaktion = IB_TransactionKontenUmsaetze.get();
    }
    transaktion_ = transaktion;
    // Declared after the transaction in the class and therefore destroyed before it, so the query
    // never outlives a transaction owned here.
    IBOQueryBAS_CUSTOMERS_BANKACCOUNTS = std::make_unique<fb::Query>(c, transaktion_);
    IBOQueryBAS_CUSTOMERS_BANKACCOUNTS->setSql(
        QStringLiteral("SELECT * FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=2 AND ONLINE=1 AND STATE=1)"));
}

// Defined here because the header only forward-declares the fb types, and unique_ptr needs the
// complete type to delete them.
TFO_KontenUmsaetzeAbrufenDM::~TFO_KontenUmsaetzeAbrufenDM() = default;

QDate TFO_KontenUmsaetzeAbrufenDM::LetzterBuchungstag(int konto) const
{
    const QDateTime d = DataModuleMain->ErmittleWert_DateTime(transaktion_, QStringLiteral("MAX(BOOKINGDATE)"),
        QStringLiteral("MOV_BANKINGPAYMENTS"), QStringLiteral("BANKACCOUNT=:BANK"),
        { { QStringLiteral("BANK"), konto } });
    // The time of day is dropped. An invalid date is handed on as such and makes UmsaetzeSpeichern
    // skip the comparison with stored lines.
    return d.isValid() ? d.date() : QDate();
}

// Keeps one row for each account, day and kind of balance: it looks the row up and then updates or
// inserts. Opening and closing balance of the same day are two rows, told apart by BEGINBALANCE 1
// and 0. An update leaves INSERTUSER and INSERTDATE as they were.
void TFO_KontenUmsaetzeAbrufenDM::saldoSpeichern(int konto, const TSaldo& saldo, bool anfang)
{
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    fb::Statement such(c, transaktion_);
    such.setSql(QStringLiteral("select ID from MOV_BANKINGBALANCES WHERE (BALANCEDATE=:BALANCEDATE) AND "
                               "(BEGINBALANCE=:BEGINBALANCE) AND (BANKACCOUNT=:BANK)"));
    such.paramByName(QStringLiteral("BALANCEDATE")).setDate(saldo.Datum);
    such.paramByName(QStringLiteral("BEGINBALANCE")).setInteger(anfang ? 1 : 0);
    such.paramByName(QStringLiteral("BANK")).setInteger(konto);
    such.execute();
    fb::Statement s(c, transaktion_);
    if (such.hasRow()) {
        s.setSql(QStringLiteral("update MOV_BANKINGBALANCES set AMOUNT=:AMOUNT, CURRENCY=:CURRENCY, "
                                "EDITUSER=:EDITUSER where ID=:ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(such.fields(0).asInteger());
    } else {
        s.setSql(QStringLiteral(
            "insert into MOV_BANKINGBALANCES (ID, INSERTUSER, INSERTDATE, EDITUSER, BANKACCOUNT, BALANCEDATE, "
            "BEGINBALANCE, AMOUNT, CURRENCY) values (GEN_ID(MOV_BANKBAL_PRIMARYKEY, 1), :EDITUSER, :INSERTDATE, "
            ":EDITUSER, :BANK, :BALANCEDATE, :BEGINBALANCE, :AMOUNT, :CURRENCY)"));
        s.paramByName(QStringLiteral("INSERTDATE")).setDateTime(QDateTime::currentDateTime());
        s.paramByName(QStringLiteral("BANK")).setInteger(konto);
        s.paramByName(QStringLiteral("BALANCEDATE")).setDate(saldo.Datum);
        s.paramByName(QStringLiteral("BEGINBALANCE")).setInteger(anfang ? 1 : 0);
    }
    // These three parameters occur in both SQL texts and are set once for either; those found only
    // in the insert are set in its branch above.
    s.paramByName(QStringLiteral("AMOUNT")).setDouble(rtl::Money::fromAmount(saldo.Betrag).toDouble());
    s.paramByName(QStringLiteral("CURRENCY")).setString(saldo.Waehrung);
    // In the insert this name stands twice, so the one value fills both INSERTUSER and EDITUSER.
    s.paramByName(QStringLiteral("EDITUSER")).setInteger(benutzer());
    s.execute();
}

// Compares by counting, not by mere presence, because two equal lines on one day can be two real
// bookings. The caller provides the savepoint; an exception here leaves the rows written so far to
// be undone there.
int TFO_KontenUmsaetzeAbrufenDM::UmsaetzeSpeichern(int konto, const TUmsaetze& umsaetze, const QDate& tagD)
{
    // Leaves before the balances are touched, so an answer without lines changes nothing.
    if (umsaetze.Umsaetze.isEmpty())
        return 0;
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    saldoSpeichern(konto, umsaetze.Anfangssaldo, true);
    saldoSpeichern(konto, umsaetze.Endsaldo, false);

    // the lines of day D already stored; each one delivered again is used up once
    std::map<TZeile, int> vorhanden;
    if (tagD.isValid()) {
        fb::Cursor q(c, transaktion_);
        q.setSql(QStringLiteral("select RECIEVERNAME, RECIEVERBANKCODE, RECIEVERBANKACCOUNT, AMOUNT, PAYMENTTEXT "
                                "from MOV_BANKINGPAYMENTS where BANKACCOUNT=:BANK and BOOKINGDATE>=:VON and "
                                "BOOKINGDATE<:BIS"));
        q.paramByName(QStringLiteral("BANK")).setInteger(konto);
        q.paramByName(QStringLiteral("VON")).setDateTime(QDateTime(tagD, QTime(0, 0)));
        // The upper bound is the next midnight and is excluded: a booking stored at 23:59 still
        // belongs to the day, one at 0:00 of the following day does not.
        q.paramByName(QStringLiteral("BIS")).setDateTime(QDateTime(tagD.addDays(1), QTime(0, 0)));
        for (q.open(); !q.eof(); q.next()) {
            TZeile z;
            z.buchung = tagD;
            z.name = q.fieldByName(QStringLiteral("RECIEVERNAME")).asString();
            // A null stays "none" here, to match a delivered line whose bank code was empty or not
            // a number.
            if (!q.fieldByName(QStringLiteral("RECIEVERBANKCODE")).isNull())
                z.blz = q.fieldByName(QStringLiteral("RECIEVERBANKCODE")).asInt64();
            if (!q.fieldByName(QStringLiteral("RECIEVERBANKACCOUNT")).isNull())
                z.konto = q.fieldByName(QStringLiteral("RECIEVERBANKACCOUNT")).asInt64();
            z.cent = rtl::Money::fromAmount(q.fieldByName(QStringLiteral("AMOUNT")).asDouble()).toCents();
            z.text = q.fieldByName(QStringLiteral("PAYMENTTEXT")).asString();
            // With two equal lines stored the count is 2. If the bank now delivers three of them,
            // the first two lower it to 1 and 0 and are skipped, and the third is inserted as new.
            ++vorhanden[z];
        }
        q.close();
    }

    fb::Statement s(c, transaktion_);
    s.setSql(QStringLiteral(
        "insert into MOV_BANKINGPAYMENTS (ID, INSERTUSER, INSERTDATE, EDITUSER, BANKACCOUNT, VALUTADATE, "
        "BOOKINGDATE, RECIEVERNAME, RECIEVERBANKCODE, RECIEVERBANKACCOUNT, AMOUNT, CURRENCY, PAYMENTTEXT, TEXTKEY, "
        "KINDCODE, ALLOCATION, CATEGORY) values (GEN_ID(MOV_BANKPAYM_PRIMARYKEY, 1), :USERID, :INSERTDATE, "
        ":USERID, :BANK, :VALUTADATE, :BOOKINGDATE, :RECIEVERNAME, :RECIEVERBANKCODE, :RECIEVERBANKACCOUNT, "
        ":AMOUNT, :CURRENCY, :PAYMENTTEXT, :TEXTKEY, :KINDCODE, :ALLOCATION, :CATEGORY)"));
    int gespeichert = 0;
    // a statement the bank sends twice in one answer is stored once: the lines of its first
    // copy; equal lines within one statement are separate bookings and each is stored
    std::map<QString, int> ersteKopie;
    for (const TUmsatz& u : umsaetze.Umsaetze) {
        // The first line of a statement records its AuszugNr under Auszug; later lines pass only
        // with the same number. If "A" was first seen with 1, a line "A" with 2 is skipped. The
        // test comes before the comparison below, so a second copy uses up no stored line. Lines
        // with an empty Auszug are not tested.
        if (!u.Auszug.isEmpty() && ersteKopie.try_emplace(u.Auszug, u.AuszugNr).first->second != u.AuszugNr)
            continue;
        const TZeile z = zeileAus(u);
        // Only lines of the last stored day are compared; a line with any other booking day is
        // inserted straight away.
        if (tagD.isValid() && u.Buchungsdatum == tagD) {
            auto it = vorhanden.find(z);
            if (it != vorhanden.end() && it->second > 0) {
                --it->second;
                continue;
            }
        }
        s.paramByName(QStringLiteral("USERID")).setInteger(benutzer());
        s.paramByName(QStringLiteral("INSERTDATE")).setDateTime(QDateTime::currentDateTime());
        s.paramByName(QStringLiteral("BANK")).setInteger(konto);
        s.paramByName(QStringLiteral("VALUTADATE")).setDateTime(QDateTime(u.Wertstellungsdatum, QTime(0, 0)));
        s.paramByName(QStringLiteral("BOOKINGDATE")).setDateTime(QDateTime(u.Buchungsdatum, QTime(0, 0)));
        s.paramByName(QStringLiteral("RECIEVERNAME")).setString(u.Name);
        s.paramByName(QStringLiteral("RECIEVERBANKCODE")).setValue(zahlOderNull(z.blz));
        s.paramByName(QStringLiteral("RECIEVERBANKACCOUNT")).setValue(zahlOderNull(z.konto));
        s.paramByName(QStringLiteral("AMOUNT")).setDouble(rtl::Money::fromAmount(u.Betrag).toDouble());
        s.paramByName(QStringLiteral("CURRENCY")).setString(u.Waehrung);
        s.paramByName(QStringLiteral("PAYMENTTEXT")).setString(z.text);
        s.paramByName(QStringLiteral("TEXTKEY")).setString(QString::number(u.Textschluessel));
        s.paramByName(QStringLiteral("KINDCODE")).setString(u.GVCode);
        s.paramByName(QStringLiteral("ALLOCATION")).setInteger(zuKeine);
        s.paramByName(QStringLiteral("CATEGORY")).setString(KategorieKeine());
        s.execute();
        ++gespeichert;
    }
    return gespeichert;
}

// The accounts query must be open and stand on the wanted row, as all account data is read from
// it.
std::uint8_t TFO_KontenUmsaetzeAbrufenDM::KontenUmsaetzeAbrufen()
{
    fb::Query& q = *IBOQueryBAS_CUSTOMERS_BANKACCOUNTS;
    const auto text = [&q](const QString& spalte) { return q.fieldByName(spalte).asString(); };
    const int konto = q.fieldByName(QStringLiteral("ID")).asInteger();
    // Read before storing, because the new lines would move the maximum to a later day.
    const QDate tagD = LetzterBuchungstag(konto);

    TBankverbindung bank;
    bank.ID = konto;
    bank.Bezeichnung = text(QStringLiteral("LABEL"));
    bank.Inhaber = text(QStringLiteral("CUSTNAME"));
    bank.Kontonummer = text(QStringLiteral("CUSTACCNO")).trimmed();
    bank.BLZ = text(QStringLiteral("BANKCODE")).trimmed();
    bank.Bankname = text(QStringLiteral("BANKNAME"));
    bank.Online = true;
    TOnlineParams params {};
    for (int i = 0; i < kOnlineParamAnzahl; ++i) {
        // The columns count from 1 and the array from 0: i = 0 reads ONLINEPARAM1_NAME.
        params[size_t(i)].ParamName = text(QStringLiteral("ONLINEPARAM%1_NAME").arg(i + 1));
        params[size_t(i)].DefaultValue = text(QStringLiteral("ONLINEPARAM%1_VALUE").arg(i + 1));
    }
    TUmsaetze umsaetze;
    // Any answer other than 1 ends here, before the savepoint and before the first write.
    if (uPaydrel::KontoUmsaetzeHolen(OnlineMandant(), TresorOrdner(), bank, params, text(QStringLiteral("CONNECTKIND")),
            tagD, q.fieldByName(QStringLiteral("MAXDAYSBACK")).asInteger(), umsaetze)
        != 1)
        return 0;
    // all rows of the statement or none
    transaktion_->savepoint(kSicherung);
    try {
        const int n = UmsaetzeSpeichern(konto, umsaetze, tagD);
        transaktion_->releaseSavepoint(kSicherung);
        // 0 also means that all delivered lines were already known. The balances are written by
        // then: they stay in a caller's transaction, while Anzeigen rolls back its own.
        return n > 0 ? 1 : 0;
    } catch (...) {
        // Undoes only what was written since the savepoint, so earlier work in a caller's
        // transaction survives; the exception is passed on.
        transaktion_->rollbackTo(kSicherung);
        throw;
    }
}

namespace uFO_KontenUmsaetzeAbrufenDM {

std::uint8_t Anzeigen(fb::Transaction* transaktion)
{
    ui::WaitCursor sanduhr;
    TFO_KontenUmsaetzeAbrufenDM dm(transaktion);
    fb::Query& konten = *dm.IBOQueryBAS_CUSTOMERS_BANKACCOUNTS;
    const bool eigene = transaktion == nullptr;
    std::uint8_t ergebnis = 0;
    try {
        konten.open();
        const int anzahl = konten.recordCount();
        // A single account is taken without asking. With none, ok stays false, nothing is fetched
        // and the result is 0.
        bool ok = anzahl == 1;
        if (anzahl > 1) {
            TFO_KontenUmsaetzeAbrufen01 auswahl(konten);
            ok = ui::execModal(auswahl) == ui::DialogBase::mrOk;
        }
        if (ok)
            ergebnis = dm.KontenUmsaetzeAbrufen();
        // The query is closed before its transaction ends.
        konten.close();
        if (eigene) {
            if (ergebnis == 1)
                dm.Transaktion().commit();
            else if (dm.Transaktion().started())
                dm.Transaktion().rollback();
        }
    } catch (...) {
        // The exception may come from before or after the close above, so the query's state is
        // checked first. A caller's transaction is left alone, and the caller learns of the
        // failure through the rethrow.
        if (konten.active())
            konten.close();
        if (eigene && dm.Transaktion().started())
            dm.Transaktion().rollback();
        throw;
    }
    return ergebnis;
}

} // namespace uFO_KontenUmsaetzeAbrufenDM

} // namespace banking
