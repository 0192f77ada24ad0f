/*
 * Opens the chart of the current booking year, lets the window edit it or pick an account, and
 * then confirms or discards the work. Anzeigen drives the sequence: it loads the year, offers a
 * take-over when the chart is empty, runs the window and ends the module's transaction according
 * to the modal result. Posts, deletions and the copy into the next year go through that one
 * transaction, whereas the take-over from an earlier year commits in its own. The current booking
 * year is also held in memory in Global, so it has to be set back when a copy is discarded.
 */
#include "velmaro/bookkeeping/chart/uFO_KontenplanBearbeitenDM.h"

#include "platform/fb/Transaction.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/bookkeeping/chart/uFO_KontenplanBearbeiten01.h"
#include "velmaro/bookkeeping/chart/uFO_KontenplanUebernehmenDM.h"
#include "velmaro/bookkeeping/chart/uFO_NeuesBuchungsjahrDM.h"
#include "velmaro/bookkeeping/chart/uKontenplanDaten.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/uKontenplanDienste.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>

#include <stdexcept>

namespace {

// In both states the row holds values that are not yet posted, so callers must post or cancel
// before they close the data set.
bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

void fehlendeDaten(const QString& text)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = QStringLiteral("Fehlende Daten...");
    r.text = text;
    ui::showMessage(r);
}

// a post refused by the before-post check (the message was shown)
struct PostAbgebrochen : std::runtime_error
{
    // A type of its own lets Anzeigen catch it apart from fb::Error and add no second message.
    PostAbgebrochen()
        : std::runtime_error("post refused")
    {
    }
};

} // namespace

TFO_KontenplanBearbeitenDM::TFO_KontenplanBearbeitenDM(fb::Transaction* transaktion)
    : TFibuTransaktion(transaktion)
    , IBOQueryKontenplan(DataModuleMain->IB_ConnectionMain, &Transaktion())
{
    IBOQueryKontenplan.setSql(
        QStringLiteral("select * from BAS_FINACC_PLAN where BOOKINGYEAR = :BOOKINGYEAR order by ID"));
    IBOQueryKontenplan.setRequestLive(true);
    // The same account number can occur in several booking years, so ID alone does not identify a
    // row; without BOOKINGYEAR a change or deletion would match that account in other years too.
    IBOQueryKontenplan.setKeyLinks({ QStringLiteral("ID"), QStringLiteral("BOOKINGYEAR") });
    IBOQueryKontenplan.setFetchWholeRows(true);
    IBOQueryKontenplan.onNewRecord = [](fb::Query& q) {
        q.fieldByName(QStringLiteral("INSERTUSER")).setInteger(FibuBenutzer());
        q.fieldByName(QStringLiteral("INSERTDATE")).setDateTime(QDateTime::currentDateTime());
        q.fieldByName(QStringLiteral("AUTOACCOUNT")).setInteger(0);
    };
    // Throwing is what stops the post. The number is checked before the text, so a row lacking
    // both shows just the message about the number. Numbers below 1 are refused, which keeps 0
    // free to mean "no account" in FokussiertesKonto. The edit columns are stamped last, after the
    // row has passed.
    IBOQueryKontenplan.beforePost = [](fb::Query& q) {
        if (q.fieldByName(QStringLiteral("ID")).asInteger() < 1) {
            fehlendeDaten(QStringLiteral("Sie müssen eine Kontonummer eingeben!"));
            throw PostAbgebrochen();
        }
        if (q.fieldByName(QStringLiteral("ACCOUNTTEXT")).asString().isEmpty()) {
            fehlendeDaten(QStringLiteral("Sie müssen eine Bezeichnung eingeben!"));
            throw PostAbgebrochen();
        }
        q.fieldByName(QStringLiteral("EDITUSER")).setInteger(FibuBenutzer());
        q.fieldByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
    };
}

TFO_KontenplanBearbeitenDM::~TFO_KontenplanBearbeitenDM()
{
    // The transaction belongs to the base class, which is destroyed after this body, so the data
    // set is closed while its transaction still exists.
    IBOQueryKontenplan.close();
}

void TFO_KontenplanBearbeitenDM::BuchungsjahreFuellen(QComboBox* box)
{
    if (!box)
        return;
    box->clear();
    // Reads in the module's transaction, so a year just copied by KontenplanKopieren is listed
    // before it is committed. The grouping yields each year once, however many accounts it has.
    fb::Cursor q(Transaktion().connection(), &Transaktion());
    q.setSql(QStringLiteral("select BOOKINGYEAR from BAS_FINACC_PLAN group by BOOKINGYEAR order by BOOKINGYEAR;"));
    for (q.open(); !q.eof(); q.next())
        box->addItem(QString::number(q.fields(0).asInteger()));
    q.close();
}

void TFO_KontenplanBearbeitenDM::KontenplanZuBuchungsjahrAnzeigen(const QString& jahr)
{
    if (IBOQueryKontenplan.active())
        IBOQueryKontenplan.close();
    // toInt gives 0 for an empty or non-numeric text, which then asks for the chart of year 0 and
    // raises no error.
    IBOQueryKontenplan.paramByName(QStringLiteral("BOOKINGYEAR")).setInteger(jahr.toInt());
    IBOQueryKontenplan.open();
}

void TFO_KontenplanBearbeitenDM::FuelleStandardkontenArray()
{
    // Emptied before the check, so without parameters the list is empty and KontoInStandardkonten
    // answers false for every account.
    Standardkonten.clear();
    if (!Global || !Global->Anwendungsparameter)
        return;
    Global->Anwendungsparameter->HoleAlleFibuParameter();
    Standardkonten = bookkeeping::StandardkontenSammeln(*Global->Anwendungsparameter);
}

bool TFO_KontenplanBearbeitenDM::WirdKontoVerwendet(int konto, QString& text)
{
    return bookkeeping::KontoVerwendung(Transaktion(), konto, Standardkonten, text);
}

int TFO_KontenplanBearbeitenDM::FokussiertesKonto() const
{
    // Without an open data set or a current row there is nothing to read; callers take 0 as "no
    // account".
    if (!IBOQueryKontenplan.active() || IBOQueryKontenplan.recNo() < 0)
        return 0;
    // The cast is there because this method is const and the field is reached through a non-const
    // query; the row is read and not changed.
    return const_cast<fb::Query&>(IBOQueryKontenplan).fieldByName(QStringLiteral("ID")).asInteger();
}

bool TFO_KontenplanBearbeitenDM::KontoLoeschen()
{
    const int konto = FokussiertesKonto();
    if (konto < 1)
        return false;
    QString text;
    int antwort;
    // A used account is not locked: the usage sentence becomes part of the question and the user
    // may still delete it. An unused account gets the standard deletion question. Both answers are
    // judged by the same test against ui::Yes.
    if (WirdKontoVerwendet(konto, text))
        antwort = FrageAnzeigen_JaNein(text + QStringLiteral("\r\n\r\nSoll das Konto dennoch gelöscht werden?"));
    else
        antwort = MeldungDatensatzLoeschen();
    if (antwort != ui::Yes)
        return false;
    try {
        // Deletes through the live data set in the module's transaction, so the deletion shares
        // the fate of the other changes made there.
        IBOQueryKontenplan.remove();
    } catch (const fb::Error& e) {
        MeldungException(QStringLiteral("Beim Löschen des Kontos ist ein Fehler aufgetreten!"), e.message());
        return false;
    }
    return true;
}

bool TFO_KontenplanBearbeitenDM::KontenplanExportieren()
{
    ui::FileRequest r;
    r.caption = QStringLiteral("Kontenplan exportieren...");
    r.filters = QStringList { QStringLiteral("Kontenpläne (*.fkp)") };
    r.defaultSuffix = QStringLiteral("fkp");
    r.fileName = QStringLiteral("Kontenplan am ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yy"))
        + QStringLiteral(".fkp");
    r.folder = TPfade::GetFrontendPath() + QStringLiteral("financial accounting");
    // Creates the folder when it is missing, so that the save dialog has an existing folder to
    // start in.
    QDir().mkpath(r.folder);
    r.overwritePrompt = true;
    const QString datei = ui::saveFileName(r);
    if (datei.isEmpty())
        return false;
    QString fehler;
    bool ok = false;
    {
        // The inner block ends the wait cursor before a message or hint is shown below.
        ui::WaitCursor warten;
        try {
            // The reason for a failure arrives in two ways, as the text filled in by the call or
            // as an exception; both end in `fehler` and one message.
            ok = bookkeeping::KontenplanExportieren(Transaktion(), datei, fehler);
        } catch (const fb::Error& e) {
            fehler = e.message();
        }
    }
    if (!ok) {
        MeldungAnzeigen(fehler);
        return false;
    }
    HinweisAnzeigen(QStringLiteral("Kontenplan wurde exportiert."));
    return true;
}

bool TFO_KontenplanBearbeitenDM::KontenplanKopieren()
{
    if (!Global || !Global->Anwendungsparameter)
        return false;
    ui::WaitCursor warten;
    const int jahr = Global->Anwendungsparameter->AktuellesBuchungsjahr;
    try {
        // An open edit must be posted first: the next step closes the data set, and the copy
        // should include the values just typed.
        if (bearbeitet(IBOQueryKontenplan))
            IBOQueryKontenplan.post();
        KontenplanZuBuchungsjahrAnzeigen(QString::number(jahr));
        bookkeeping::KontenplanKopieren(Transaktion(), jahr, FibuBenutzer());
        // The option is written in the transaction that holds the copied rows, so year and chart
        // are kept or lost together. With current year 2024 it receives "2025"; any result other
        // than 1 counts as a failure.
        if (DataModuleMain->SchreibeOptionsWert(&Transaktion(), 14, QString::number(jahr + 1)) != 1)
            throw std::runtime_error("Option 14");
    } catch (const std::exception& e) {
        MeldungException(
            QStringLiteral("Beim Kopieren des Kontenplans ist ein Fehler aufgetreten!"), QString::fromUtf8(e.what()));
        return false;
    }
    // The year in memory moves after both database steps have succeeded, so a failure above leaves
    // it as it was. It is not part of the transaction, which is why Anzeigen restores it on
    // cancel.
    Global->Anwendungsparameter->AktuellesBuchungsjahr = short(jahr + 1);
    Geaendert = true;
    return true;
}

void TFO_KontenplanBearbeitenDM::Datensatzpruefung(QString& text)
{
    text.clear();
    if (!IBOQueryKontenplan.active() || IBOQueryKontenplan.recNo() < 0)
        return;
    // Field values can be set in an edit or insert state only, so a browsed row is switched to
    // edit and stays pending until it is posted or cancelled.
    if (!bearbeitet(IBOQueryKontenplan))
        IBOQueryKontenplan.edit();
    auto leer = [&](const char* s) { return IBOQueryKontenplan.fieldByName(QLatin1String(s)).isNull(); };
    // The location and creation columns are filled only where they are null, which preserves the
    // original creator and date of an existing row. The edit columns further down are overwritten
    // on each call.
    if (leer("LOCATION"))
        IBOQueryKontenplan.fieldByName(QStringLiteral("LOCATION")).setInteger(FibuStandort());
    if (leer("INSERTUSER"))
        IBOQueryKontenplan.fieldByName(QStringLiteral("INSERTUSER")).setInteger(FibuBenutzer());
    if (leer("INSERTDATE"))
        IBOQueryKontenplan.fieldByName(QStringLiteral("INSERTDATE")).setDateTime(QDateTime::currentDateTime());
    IBOQueryKontenplan.fieldByName(QStringLiteral("EDITUSER")).setInteger(FibuBenutzer());
    IBOQueryKontenplan.fieldByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
}

namespace uFO_KontenplanBearbeitenDM {

bool KontenplanAusJahrUebernehmen(int von, int nach)
{
    ui::WaitCursor warten;
    // A separate transaction on the main connection, so the copy is committed whatever the chart
    // window's outcome. Anzeigen therefore refreshes its own transaction afterwards.
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    try {
        t.start();
        bookkeeping::KontenplanUebertragen(
            t, von, nach, FibuBenutzer(),
            [](int anzahl) {
                uFO_Statusanzeige01::Anzeigen(anzahl, QStringLiteral("Kontenplan wird kopiert..."), true);
            },
            [] { uFO_Statusanzeige01::Aktualisieren(); });
        t.commit();
    } catch (const fb::Error& e) {
        uFO_Statusanzeige01::Schliessen();
        // The error may come from start() itself, in which case no transaction is running that
        // could be rolled back.
        if (t.inTransaction())
            t.rollback();
        MeldungException(QStringLiteral("Beim Kopieren des Kontenplans ist ein Fehler aufgetreten!"), e.message());
        return false;
    }
    uFO_Statusanzeige01::Schliessen();
    return true;
}

int Anzeigen(fb::Transaction* transaktion, unsigned char modus, int& konto)
{
    if (!DataModuleMain || !Global || !Global->Anwendungsparameter)
        return -1;
    // Held in an optional so the wait cursor can be removed before a question or window appears
    // and set again for the loading that follows.
    std::optional<ui::WaitCursor> warten(std::in_place);
    TFO_KontenplanBearbeitenDM dm(transaktion);
    dm.Bearbeitungsmodus = modus != 0;
    try {
        // the current booking year without a chart: the chart of the latest earlier year, or
        // the standard chart
        const int jahr = Global->Anwendungsparameter->AktuellesBuchungsjahr;
        dm.KontenplanZuBuchungsjahrAnzeigen(QString::number(jahr));
        if (dm.IBOQueryKontenplan.isEmpty()) {
            dm.IBOQueryKontenplan.close();
            dm.Transaktion().refresh(true);
            warten.reset();
            // A user without the right to change master data gets no question and no import
            // window; the call ends with -1.
            if (!(Global->User && Global->User->StammdatenAendern))
                return -1;
            const int frueher = bookkeeping::LetzterKontenplanVor(dm.Transaktion(), jahr);
            // The order of the conditions matters: the question needs an earlier chart, and the
            // copy needs the answer Yes. If 2025 is current and 2023 is the latest year with a
            // chart, the question names both and 2023 is copied into 2025. With no earlier chart,
            // another answer or a failed copy, the import window below is the next offer.
            const bool uebernommen = frueher > 0
                && FrageAnzeigen_JaNein(QStringLiteral("Für das Buchungsjahr %1 ist noch kein Kontenplan "
                                                       "angelegt.\r\n\r\nSoll der Kontenplan des Buchungsjahres %2 "
                                                       "übernommen werden?")
                                            .arg(jahr)
                                            .arg(frueher))
                    == ui::Yes
                && KontenplanAusJahrUebernehmen(frueher, jahr);
            if (!uebernommen && !uFO_KontenplanUebernehmenDM::Anzeigen(nullptr))
                return -1;
            warten.emplace();
            dm.Transaktion().refresh(true);
        }
        dm.FuelleStandardkontenArray();
    } catch (const std::exception& e) {
        MeldungException(
            QStringLiteral("In der Funktion uFO_KontenplanBearbeitenDM.Anzeigen ist ein Fehler aufgetreten!"),
            QString::fromUtf8(e.what()));
        return -1;
    }

    // Remembered after a possible take-over and before the window runs, because KontenplanKopieren
    // raises the year there. If 2024 is copied and the window then cancelled, the year goes from
    // 2025 back to 2024, provided the transaction is the module's own.
    const short jahrVorher = Global->Anwendungsparameter->AktuellesBuchungsjahr;
    TFO_KontenplanBearbeiten01 form(dm, konto, ui::mainWindow());
    warten.reset();
    const int ergebnis = ui::execModal(form);

    fb::Query& q = dm.IBOQueryKontenplan;
    if (ergebnis == ui::DialogBase::mrOk) {
        try {
            if (bearbeitet(q))
                q.post();
            // Must be read before the data set is closed, since FokussiertesKonto returns 0 for an
            // inactive one.
            const int gewaehlt = dm.FokussiertesKonto();
            dm.Bestaetigen();
            // A confirmed window without a focused row still returns 1, and the caller's account
            // then keeps its old value.
            if (gewaehlt > 0)
                konto = gewaehlt;
            q.close();
            return 1;
        } catch (const PostAbgebrochen&) {
            // The refused row is dropped and control goes on to the discard path below, so the
            // call returns 0.
            q.cancel();
        } catch (const fb::Error& e) {
            MeldungException(
                QStringLiteral("In der Funktion uFO_KontenplanBearbeitenDM.Anzeigen ist ein Fehler aufgetreten!"),
                e.message());
        }
    }
    if (bearbeitet(q))
        q.cancel();
    q.close();
    dm.Verwerfen();
    // a copy to the next year went back with the transaction, and so did the year
    if (dm.EigeneTransaktion())
        Global->Anwendungsparameter->AktuellesBuchungsjahr = jahrVorher;
    return 0;
}

} // namespace uFO_KontenplanBearbeitenDM

namespace bookkeeping {

void KontenplanDiensteEinrichten()
{
    // The lambda passes `konto` on by reference, so the picked account reaches the caller through
    // the slot. Calling this function again assigns the same targets anew.
    KontenplanDienste().KontenplanAnzeigen = [](fb::Transaction* t, unsigned char modus, int& konto) {
        return uFO_KontenplanBearbeitenDM::Anzeigen(t, modus, konto);
    };
    KontenplanDienste().KontenplanUebernehmen = uFO_KontenplanUebernehmenDM::Anzeigen;
    KontenplanDienste().BuchungsjahrWechseln = uFO_NeuesBuchungsjahrDM::Anzeigen;
}

} // namespace bookkeeping
