/*
 * Keeps the rows of MOV_TAX_USTVA as an editable list ordered by start date and takes the current
 * row to the form viewer. A period code and the booking year become dates in a new row, and
 * Ausfuehren reads these dates back to fill the booking table before it passes the row's ID on.
 * All list work runs in one transaction, which Aktualisieren commits in between. The free function
 * Anzeigen drives the life cycle: open the list, show the window modally, then confirm or discard
 * by its result.
 */
#include "velmaro/bookkeeping/taxforms/uFO_USTVoranmeldungenDM.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/bookkeeping/records/uFO_FibuTabelleFuellenDM.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/bookkeeping/taxforms/uFO_USTVoranmeldungen01.h"
#include "velmaro/bookkeeping/taxforms/uFormMeldungDatenSteuervordruck.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QDateTime>

namespace {

// Every code below 13 counts as a month, so the quarters have to follow directly on December's 12;
// kMonate is indexed by the same rule.
constexpr int kErsterQuartalsCode = 13, kLetzterCode = 16;

const char* const kMonate[] = { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
    "Oktober", "November", "Dezember" };

} // namespace

TFO_USTVoranmeldungenDM::TFO_USTVoranmeldungenDM(fb::Transaction* transaktion)
    : transaktion_(transaktion)
    , liste_(std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &transaktion_.Transaktion()))
{
    liste_->setSql(QStringLiteral("select * from MOV_TAX_USTVA order by DATE_FROM"));
    liste_->setRequestLive(true);
    // NeueVoranmeldungHinzufuegen assigns no ID itself and reads it back after the post, so a new
    // row's key hangs on this generator link.
    liste_->setGeneratorLinks({ QStringLiteral("ID=MOV_TAX_USTVA_PRIMARYKEY") });
}

TFO_USTVoranmeldungenDM::~TFO_USTVoranmeldungenDM()
{
    liste_->close();
}

int TFO_USTVoranmeldungenDM::Buchungsjahr()
{
    return Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->AktuellesBuchungsjahr : 0;
}

TVoranmeldungszeitraum TFO_USTVoranmeldungenDM::ZeitraumErmitteln(int code, int jahr)
{
    TVoranmeldungszeitraum z;
    if (code <= 0)
        return z;
    z.Jahr = jahr;
    // Code 2 in 2007 gives 1 February; one month later minus one day is 28 February, so month
    // lengths and leap years come from the calendar.
    if (code < kErsterQuartalsCode) {
        z.Monat = code;
        z.Von = QDate(jahr, code, 1);
        z.Bis = z.Von.addMonths(1).addDays(-1);
    } else if (code <= kLetzterCode) {
        // Code 14 is quarter 2, its first month is 3 * 2 - 2 = 4, and the period runs from 1 April
        // to 30 June.
        z.Quartal = code - kErsterQuartalsCode + 1;
        z.Von = QDate(jahr, 3 * z.Quartal - 2, 1);
        z.Bis = z.Von.addMonths(3).addDays(-1);
    }
    return z;
}

QString TFO_USTVoranmeldungenDM::ZeitraumUeberschriftErmitteln(int code, int jahr)
{
    if (code <= 0)
        return {};
    QString name;
    if (code < kErsterQuartalsCode)
        name = QString::fromUtf8(kMonate[code - 1]);
    else if (code <= kLetzterCode)
        name = QStringLiteral("%1. Quartal").arg(code - kErsterQuartalsCode + 1);
    return name.isEmpty() ? QString::number(jahr) : name + u' ' + QString::number(jahr);
}

void TFO_USTVoranmeldungenDM::Oeffnen()
{
    // The transaction may already be running, so it is started only when needed. Closing before
    // opening runs the select again, which brings new rows into date order.
    if (!IB_TransactionUSTVoranmeldungen().started())
        IB_TransactionUSTVoranmeldungen().start();
    liste_->close();
    liste_->open();
    liste_->fetchAll();
}

bool TFO_USTVoranmeldungenDM::NeueVoranmeldungHinzufuegen(int code)
{
    const int jahr = Buchungsjahr();
    if (!FormularJahr(jahr)) {
        MeldungAnzeigen(KeinFormularMeldung(jahr));
        return false;
    }
    const TVoranmeldungszeitraum z = ZeitraumErmitteln(code, jahr);
    // A code outside 1 to 16 has no start date and is refused here without a message, before a row
    // is appended.
    if (!z.Von.isValid())
        return false;
    const TSteuerFirmenDaten firma = FirmenDatenLesen(IB_TransactionUSTVoranmeldungen());
    fb::Query& q = *liste_;
    q.append();
    try {
        USTVAStandardwerte(q, firma);
        q.fieldByName(QStringLiteral("TIMESLICE")).setString(ZeitraumUeberschriftErmitteln(code, jahr));
        q.fieldByName(QStringLiteral("DATE_FROM")).setDate(z.Von);
        q.fieldByName(QStringLiteral("DATE_TO")).setDate(z.Bis);
        // A period has either a month or a quarter, so one of the two columns is not set here.
        if (z.Monat > 0)
            q.fieldByName(QStringLiteral("TIMESLICE_MONTH")).setInteger(z.Monat);
        if (z.Jahr > 0)
            q.fieldByName(QStringLiteral("TIMESLICE_YEAR")).setInteger(z.Jahr);
        if (z.Quartal > 0)
            q.fieldByName(QStringLiteral("TIMESLICE_QUARTER")).setInteger(z.Quartal);
        q.post();
    } catch (...) {
        // The half-filled row is dropped before the exception goes on to the caller.
        q.cancel();
        throw;
    }
    // the list keeps the order of the periods
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    // Reopening loses the cursor position, so the ID was read before and the new row is looked up
    // again.
    Oeffnen();
    q.locate(QStringLiteral("ID"), id);
    return true;
}

bool TFO_USTVoranmeldungenDM::VoranmeldungLoeschen()
{
    fb::Query& q = *liste_;
    if (!q.active() || q.isEmpty() || q.fieldByName(QStringLiteral("ID")).asInteger() <= 0)
        return false;
    if (MeldungDatensatzLoeschen() != ui::Yes)
        return false;
    q.remove();
    return true;
}

void TFO_USTVoranmeldungenDM::Aktualisieren(int id)
{
    fb::Transaction& t = IB_TransactionUSTVoranmeldungen();
    // The commit makes earlier changes in the list permanent; a later Verwerfen cannot take them
    // back.
    if (t.started())
        t.commit();
    Oeffnen();
    if (id > 0)
        liste_->locate(QStringLiteral("ID"), id);
}

int TFO_USTVoranmeldungenDM::Ausfuehren()
{
    fb::Query& q = *liste_;
    if (!q.active() || q.isEmpty())
        return 0;
    if (q.state() != fb::DataSetState::Browse)
        q.post();
    // These values are copied out because Aktualisieren closes and reopens the query they come
    // from.
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    const QDate von = q.fieldByName(QStringLiteral("DATE_FROM")).asDate();
    const QDate bis = q.fieldByName(QStringLiteral("DATE_TO")).asDate();
    // the tax-form module reads in a transaction of its own: the row must be committed
    Aktualisieren(id);
    int ergebnis = 0;
    // Choice 1 opens the viewer only when filling from the bookings returned 1; a cancelled
    // question leaves the result at 0.
    switch (uFormMeldungDatenSteuervordruck::Anzeigen()) {
    case 1:
        if (FibuTabelleFuellen(true, true, true, von, bis, true) == 1)
            ergebnis = SteuerVordruckAnzeigen_USTVA(id, true);
        break;
    case 2:
        ergebnis = SteuerVordruckAnzeigen_USTVA(id, false);
        break;
    default:
        break;
    }
    // the stored box 83 shows
    Aktualisieren(id);
    return ergebnis;
}

void TFO_USTVoranmeldungenDM::Bestaetigen()
{
    if (liste_->state() != fb::DataSetState::Browse && liste_->active())
        liste_->post();
    liste_->close();
    transaktion_.Bestaetigen();
}

void TFO_USTVoranmeldungenDM::Verwerfen()
{
    if (liste_->state() != fb::DataSetState::Browse && liste_->active())
        liste_->cancel();
    liste_->close();
    transaktion_.Verwerfen();
}

namespace uFO_USTVoranmeldungenDM {

int Anzeigen(fb::Transaction* transaktion)
{
    // The optional lets the hourglass end before a message or the modal window appears instead of
    // at the end of the function.
    std::optional<ui::WaitCursor> sanduhr(std::in_place);
    TFO_USTVoranmeldungenDM dm(transaktion);
    try {
        dm.Oeffnen();
    } catch (const std::exception& e) {
        sanduhr.reset();
        MeldungAnzeigen(QString::fromStdString(e.what()));
        return 0;
    }
    TFO_USTVoranmeldungen01 fenster(dm);
    sanduhr.reset();
    const int ergebnis = ui::execModal(fenster);
    try {
        // An online update counts as a confirmation too, so the list's changes are kept before the
        // program closes.
        if (ergebnis == ui::DialogBase::mrOk || ergebnis == TFO_USTVoranmeldungen01::kErgebnisOnlineUpdate)
            dm.Bestaetigen();
        else
            dm.Verwerfen();
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromStdString(e.what()));
        dm.Verwerfen();
        return 0;
    }
    if (ergebnis == TFO_USTVoranmeldungen01::kErgebnisOnlineUpdate)
        return 2;
    return ergebnis == ui::DialogBase::mrOk ? 1 : 0;
}

} // namespace uFO_USTVoranmeldungenDM
