/*
 * Loads one account row of one booking year, lets the dialog edit it in place and posts it back
 * through a live query. Anzeigen drives the sequence: KontoOeffnen prepares the row, the modal
 * form works on it, and the outcome depends on both the dialog result and Bearbeitet().
 * Datensatzpruefung stamps and checks the row and may itself start an edit, so it belongs before
 * Speichern, which posts.
 */
#include "velmaro/bookkeeping/chart/uFO_FiBuKontoEinstellungenDM.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/bookkeeping/chart/uFO_FiBuKontoEinstellungen01.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QDateTime>

namespace {

// Can never be a stored number by way of the record check, because Datensatzpruefung rejects every
// ID of 0 or less.
constexpr int kNeuesKonto = -1000;

} // namespace

TFO_FiBuKontoEinstellungenDM::TFO_FiBuKontoEinstellungenDM(fb::Transaction* transaktion)
    : TFibuTransaktion(transaktion)
    , IBOQueryKonto(DataModuleMain->IB_ConnectionMain, &Transaktion())
{
    IBOQueryKonto.setSql(
        QStringLiteral("SELECT * FROM BAS_FINACC_PLAN WHERE (ID=:ID) and (BOOKINGYEAR = :BOOKINGYEAR)"));
    IBOQueryKonto.setRequestLive(true);
    // The account number alone does not identify a row, since the same number can exist in several
    // booking years.
    IBOQueryKonto.setKeyLinks({ QStringLiteral("ID"), QStringLiteral("BOOKINGYEAR") });
    // Fills only columns that are still null: an empty PRIORITY becomes 2, while a stored 5 stays
    // 5. This covers existing rows too, which do not pass through the defaults in KontoOeffnen.
    IBOQueryKonto.beforePost = [](fb::Query& q) {
        auto vorgabe = [&](const char* spalte, int wert) {
            if (q.fieldByName(QLatin1String(spalte)).isNull())
                q.fieldByName(QLatin1String(spalte)).setInteger(wert);
        };
        vorgabe("USTCODE", 0);
        vorgabe("AUTOACCOUNT", 0);
        vorgabe("TERNVERSION", 1);
        vorgabe("PRIORITY", 2);
    };
}

TFO_FiBuKontoEinstellungenDM::~TFO_FiBuKontoEinstellungenDM()
{
    IBOQueryKonto.close();
}

bool TFO_FiBuKontoEinstellungenDM::Bearbeitet() const
{
    return IBOQueryKonto.state() == fb::DataSetState::Edit || IBOQueryKonto.state() == fb::DataSetState::Insert;
}

void TFO_FiBuKontoEinstellungenDM::KontoOeffnen(int konto, int jahr)
{
    Buchungsjahr = jahr;
    IBOQueryKonto.paramByName(QStringLiteral("ID")).setInteger(konto);
    IBOQueryKonto.paramByName(QStringLiteral("BOOKINGYEAR")).setInteger(jahr);
    IBOQueryKonto.open();
    auto feld = [&](const char* s) { return IBOQueryKonto.fieldByName(QLatin1String(s)); };
    if (konto == kNeuesKonto) {
        IBOQueryKonto.append();
        const QDateTime jetzt = QDateTime::currentDateTime();
        feld("LOCATION").setInteger(FibuStandort());
        feld("INSERTUSER").setInteger(FibuBenutzer());
        feld("EDITUSER").setInteger(FibuBenutzer());
        feld("INSERTDATE").setDateTime(jetzt);
        feld("EDITDATE").setDateTime(jetzt);
        feld("EUER_SH").setInteger(0);
        feld("REPORTVAT").setInteger(0);
        feld("USTCODE").setInteger(0);
        feld("AUTOACCOUNT").setInteger(0);
        feld("TERNVERSION").setInteger(1);
        feld("PRIORITY").setInteger(2);
        feld("CATEGORY").setString(QStringLiteral("Ausgabe"));
        if (jahr > 0)
            feld("BOOKINGYEAR").setInteger(jahr);
        // The row stays in insert state with its ID unset, so Bearbeitet() is true at once and the
        // record check asks for the number until one is entered.
        return;
    }
    if (IBOQueryKonto.isEmpty())
        return;
    // the flags of older rows get their value at once
    for (const char* s : { "EUER_SH", "REPORTVAT" }) {
        if (feld(s).isNull()) {
            if (!Bearbeitet())
                IBOQueryKonto.edit();
            feld(s).setInteger(0);
        }
    }
    // Posting here returns the row to its resting state, so that a later Bearbeitet() reflects the
    // user's own changes and not this repair. Two empty flags cost one edit and one post.
    if (Bearbeitet())
        IBOQueryKonto.post();
}

bool TFO_FiBuKontoEinstellungenDM::PruefeVordruckPositionEUER(const QString& position)
{
    // The column names come from the prepared statement without fetching rows, and are read once
    // per module object.
    if (!euerGelesen_) {
        fb::Cursor c(Transaktion().connection(), &Transaktion());
        c.setSql(QStringLiteral("select * from MOV_TAX_EUER"));
        c.prepare();
        for (int i = 0; i < c.fieldCount(); ++i)
            euerSpalten_ << c.column(i).name;
        euerGelesen_ = true;
    }
    for (const QString& s : euerSpalten_)
        if (s.contains(position, Qt::CaseInsensitive))
            return true;
    return false;
}

void TFO_FiBuKontoEinstellungenDM::Datensatzpruefung(QString& feld)
{
    feld.clear();
    if (!IBOQueryKonto.active())
        return;
    if (!Bearbeitet()) {
        if (IBOQueryKonto.isEmpty())
            return;
        // The edit stamps below need a writable row, so after this call the row is in edit state
        // even if the user changed nothing.
        IBOQueryKonto.edit();
    }
    auto f = [&](const char* s) { return IBOQueryKonto.fieldByName(QLatin1String(s)); };
    if (f("LOCATION").isNull())
        f("LOCATION").setInteger(FibuStandort());
    if (f("INSERTUSER").isNull())
        f("INSERTUSER").setInteger(FibuBenutzer());
    if (f("INSERTDATE").isNull())
        f("INSERTDATE").setDateTime(QDateTime::currentDateTime());
    f("EDITUSER").setInteger(FibuBenutzer());
    f("EDITDATE").setDateTime(QDateTime::currentDateTime());
    // The number is judged before the text: ID 0 with an empty text yields "Konto", ID 4400 with a
    // text of blanks yields "Bezeichnung".
    const int id = f("ID").isNull() ? 0 : f("ID").asInteger();
    if (id >= 1 && f("ACCOUNTTEXT").asString().trimmed().isEmpty())
        feld = QStringLiteral("Bezeichnung");
    else if (id <= 0)
        feld = QStringLiteral("Konto");
}

bool TFO_FiBuKontoEinstellungenDM::Speichern()
{
    if (!Bearbeitet())
        return true;
    const bool neu = IBOQueryKonto.state() == fb::DataSetState::Insert;
    try {
        IBOQueryKonto.post();
        return true;
    } catch (const fb::Error& e) {
        // Only the duplicate number is handled here; other database errors go on to the caller.
        if (!e.hasCode(fb::isc::unique_key_violation))
            throw;
    }
    // the number exists in this year already
    if (neu)
        IBOQueryKonto.fieldByName(QStringLiteral("ID")).setValue(QVariant());
    else
        IBOQueryKonto.cancel();
    MeldungAnzeigen(QStringLiteral("Die von Ihnen eingegebene Kontonummer existiert bereits!\r\n\r\nGeben Sie bitte "
                                   "eine andere Kontonummer an."));
    return false;
}

namespace uFO_FiBuKontoEinstellungenDM {

bool Anzeigen(fb::Transaction* transaktion, int& konto, int jahr)
{
    if (!DataModuleMain)
        return false;
    // Held as an optional so that the wait cursor can end before a message or the form appears.
    std::optional<ui::WaitCursor> warten(std::in_place);
    TFO_FiBuKontoEinstellungenDM dm(transaktion);
    try {
        dm.KontoOeffnen(konto, jahr);
    } catch (const fb::Error& e) {
        warten.reset();
        MeldungException(
            QStringLiteral("In der Funktion uFO_FiBuKontoEinstellungenDM.Anzeigen ist ein Fehler aufgetreten!"),
            e.message());
        return false;
    }
    TFO_FiBuKontoEinstellungen01 form(dm, ui::mainWindow());
    warten.reset();
    const int ergebnis = ui::execModal(form);
    fb::Query& q = dm.IBOQueryKonto;
    if (ergebnis == ui::DialogBase::mrOk && !dm.Bearbeitet()) {
        // The number is read before the query closes, and goes back to the caller because the user
        // may have changed it.
        konto = q.fieldByName(QStringLiteral("ID")).asInteger();
        q.close();
        dm.Bestaetigen();
        return true;
    }
    if (dm.Bearbeitet())
        q.cancel();
    q.close();
    dm.Verwerfen();
    return false;
}

} // namespace uFO_FiBuKontoEinstellungenDM
