/*
 * Shows letters in two forms: grouped by period in the main view and as a plain list by date in
 * the customer's tab. Spalten() builds the columns, and ClientSpalten() takes that set and changes
 * it for the tab. New, edit and copy go to the engine, whose result decides whether the list
 * reloads or also moves to a letter. Delete runs its own SQL here, in a separate transaction.
 */
#include "velmaro/documents/lists/uFrameBriefe.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/RowSource.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QMenu>

namespace {

TFrameVorgangsListe::Art art()
{
    TFrameVorgangsListe::Art a;
    a.Name = QStringLiteral("Briefe");
    a.Ereignis = QStringLiteral("MOV_LETTERS");
    // The cast drops the time of day, so letters of the same day have equal dates and their order
    // among themselves is left open.
    a.Sql = QStringLiteral(
        "SELECT ID, cast(LETTERDATE as date) as LETTERDATE, EMPLNAME1, CUSTID, ADDRESS, NAME1, NAME2, NAME3, STREET, "
        "COUNTRY, ZIPCODE, CITY, CONTACTID, CONTACTADDR, CONTACTNAME1, CONTACTNAME2, TEXTLABEL, TEXT1,\n"
        "INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5, TMPSELECT\n"
        "FROM MOV_LETTERS order by LETTERDATE desc");
    a.Datumsfeld = QStringLiteral("LETTERDATE");
    a.HauptView = QStringLiteral("cxGrid1DBTableViewBriefe");
    a.ClientView = QStringLiteral("cxGridBriefeDBTableViewClient");
    return a;
}

// The period functions take a QDateTime. A plain date, as the cast in the query gives, becomes the
// start of that day; other values go through toDateTime().
QDateTime alsZeit(const QVariant& v)
{
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

} // namespace

TFrameBriefe::TFrameBriefe(ui::FrameHost* host, QWidget* parent)
    : TFrameVorgangsListe(art(), host, parent)
{
    BearbeitenAktionen([this] { Neu(); }, [this] { Bearbeiten(); }, [this] { Loeschen(); });
    ActionKopieren = aktion("ActionKopieren", QStringLiteral("Kopieren und bearbeiten..."), QKeySequence(Qt::Key_F5),
        [this] { Kopieren(); });
    KundenAktion();
}

void TFrameBriefe::createFrame()
{
    // The base has to run first, because the views and the popup menu changed below must exist by
    // then.
    TFrameVorgangsListe::createFrame();
    // one letter at a time
    for (ui::GridView* v : { HauptView, ClientView })
        v->setSelectionMode(QAbstractItemView::SingleSelection);
    HauptView->applyGrouping();
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionAlleAnzeigen);
    // The search uses the client view's columns, so a change to them has to reach the search
    // fields too.
    ClientView->onCustomization = [this] { SuchfelderAktualisieren(); };
}

void TFrameBriefe::ListeGeladen()
{
    // after activation, a new, edited or found letter
    HauptView->expandAllGroups();
}

std::vector<ui::GridColumn> TFrameBriefe::Spalten() const
{
    using V = ui::ColumnVisibility;
    std::vector<ui::GridColumn> s;
    // the period ("Zeitraum") groups the main view: later dates first, the oldest last
    ui::GridColumn zeitraum = ui::gridColumn("LETTERDATE", QStringLiteral("Zeitraum"), 90);
    zeitraum.groupIndex = 0;
    // Compares the periods, not the dates: two letters of the same period give 0 and so fall into
    // one group. Otherwise the lower index from HoleDatumsWertIndex comes first.
    zeitraum.compare = [](const QVariant& a, const QVariant& b) {
        const int x = HoleDatumsWertIndex(alsZeit(a)), y = HoleDatumsWertIndex(alsZeit(b));
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    zeitraum.groupText = [](const QVariant& v) { return HoleDatumsGruppierungsDisplayText(alsZeit(v)); };
    s.push_back(zeitraum);
    // LETTERDATE is taken up by the grouping, so this calculated column repeats its value to show
    // the exact date in the row.
    ui::GridColumn datum = ui::gridColumn("xDATUM", QStringLiteral("Datum"), 90);
    datum.calc
        = [](const ui::RowSource& q, int zeile) { return q.value(zeile, q.fieldIndex(QStringLiteral("LETTERDATE"))); };
    s.push_back(datum);
    s.push_back(ui::gridColumn("TEXT1", QStringLiteral("Betreff"), 260));
    s.push_back(ui::gridColumn("NAME1", QStringLiteral("Nachname/Firma"), 180));
    s.push_back(ui::gridColumn("ZIPCODE", QStringLiteral("PLZ"), 60));
    s.push_back(ui::gridColumn("CITY", QStringLiteral("Ort"), 120));
    s.push_back(ui::gridColumn("EMPLNAME1", QStringLiteral("Sachbearbeiter/-in"), 130));
    s.push_back(ui::gridColumn("TEXTLABEL", QStringLiteral("Vorlage"), 120, V::Offered));
    // ZIPCODE and CITY were added above at a chosen place; without this test they would appear
    // twice.
    for (ui::GridColumn& c : AdressSpalten(false))
        if (c.field != QLatin1String("ZIPCODE") && c.field != QLatin1String("CITY"))
            s.push_back(std::move(c));
    for (const char* feld : { "ID", "CUSTID", "CONTACTID", "TMPSELECT" })
        s.push_back(ui::gridColumn(feld, QLatin1String(feld), 60, V::Never));
    return s;
}

std::vector<ui::GridColumn> TFrameBriefe::ClientSpalten() const
{
    std::vector<ui::GridColumn> s = NurDieseSpaltenZeigen(Spalten(),
        { QStringLiteral("LETTERDATE"), QStringLiteral("TEXTLABEL"), QStringLiteral("NAME1"), QStringLiteral("STREET"),
            QStringLiteral("COUNTRY"), QStringLiteral("ZIPCODE"), QStringLiteral("CITY"), QStringLiteral("CONTACTADDR"),
            QStringLiteral("CONTACTNAME1"), QStringLiteral("EMPLNAME1") });
    // the customer's tab lists his letters by date, not by period
    for (ui::GridColumn& c : s) {
        if (c.field == QLatin1String("LETTERDATE")) {
            c.caption = QStringLiteral("Datum");
            // The tab sorts by real dates. With the period comparison left in place, two dates of
            // one period would count as equal and their order would be lost.
            c.groupIndex = -1;
            c.compare = nullptr;
        } else if (c.field == QLatin1String("CONTACTNAME1")) {
            c.width = 110; // the caption "Ansp. Nachname" whole
        } else if (c.field == QLatin1String("xDATUM") || c.field == QLatin1String("TEXT1")) {
            // LETTERDATE already shows the date here, so xDATUM is merely offered.
            c.visibility = ui::ColumnVisibility::Offered;
        }
    }
    return s;
}

TFrameVorgangsListe::Freigaben TFrameBriefe::AktionsFreigaben() const
{
    Freigaben f;
    f.mitDokument = { ActionBearbeiten, ActionLoeschen, ActionKopieren };
    return f;
}

void TFrameBriefe::Neu()
{
    if (!ClientModus())
        AlleAnzeigen();
    int neu = 0;
    int ergebnis = 0;
    {
        const ui::WaitCursor sanduhr;
        ergebnis = BriefNeu(0, neu, ClientKundenID(), 0);
    }
    if (ergebnis > 0 && neu > 0)
        AktualisierenUndFinden(neu);
}

void TFrameBriefe::Bearbeiten()
{
    const int id = AktuelleID();
    if (id > 0 && BriefBearbeiten(id) > 0)
        Aktualisieren();
}

void TFrameBriefe::Loeschen()
{
    // The lock probe comes before the question, so the user is not asked about a letter that
    // cannot be deleted. False tells EinzelnLoeschen that nothing was removed, be it after a lock,
    // a No or an error.
    EinzelnLoeschen([](int id) {
        // another workstation's open letter: the probe has told the user
        if (DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("MOV_LETTERS"), id, true))
            return false;
        if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschbestätigung..."),
                QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?"),
                ui::buttons(ui::Yes, ui::No) })
            != ui::Yes)
            return false;
        // A transaction of its own lets the delete be committed or rolled back without touching
        // the main transaction.
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        try {
            t.start();
            fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
            s.setSql(QStringLiteral("delete from MOV_LETTERS where ID = :ID"));
            s.paramByName(QStringLiteral("ID")).setInteger(id);
            s.execute();
            t.commit();
        } catch (const std::exception& fehler) {
            // start() itself may have thrown, and then there is nothing to roll back. The rollback
            // comes before the message, so the transaction does not stay open while the dialog
            // waits.
            if (t.started())
                t.rollback();
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(fehler.what()) });
            return false;
        }
        return true;
    });
}

void TFrameBriefe::Kopieren()
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    int neu = 0;
    int ergebnis = 0;
    {
        const ui::WaitCursor sanduhr;
        ergebnis = BriefKopierenBearbeiten(id, neu);
    }
    // Results from 1 to 127 together with a new id lead to the copy; any other outcome just
    // reloads the list.
    if (ergebnis >= 1 && ergebnis < 128 && neu > 0)
        AktualisierenUndFinden(neu);
    else
        Aktualisieren();
}

void BriefeFrameRegistrieren()
{
    TListe<TFrameBriefe>::Instanz().Registrieren();
}
