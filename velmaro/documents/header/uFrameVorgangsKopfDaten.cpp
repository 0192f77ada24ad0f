/*
 * Builds one page of header fields for each document kind, shows the page that fits the current
 * document, and offers the same frame in a modal dialog. Aktivieren reopens the lookup lists,
 * binds the header and remembers the payment state; Deaktivieren posts and unbinds. On an invoice,
 * choosing a payment state may open payment dialogs or delete payments, and ZahlungsstatusAlt is
 * the state that such a choice is compared with and reset to. The visibility of the payments link
 * doubles as the sign that payments exist, so it has to follow the state.
 */
#include "velmaro/documents/header/uFrameVorgangsKopfDaten.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "platform/ui/widgets/MenuButton.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/header/uFormGeleisteteZahlungen.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// the payment states in the order of the combo's items (item index = value / 10 - 1)
constexpr int kOffen = 10, kTeilweiseBezahlt = 20, kVollstaendigBezahlt = 30;

// Besides being shown for an unknown entry, a message passed to lookup() is what makes the box
// typeable.
const QString kZahlungsbedingungUnbekannt
    = QStringLiteral("Die eingegebene Zahlungsbedingung existiert nicht in Ihren Stammdaten!\n\rBitte wählen Sie eine "
                     "Zahlungsbedingung aus der Liste.");
const QString kLieferbedingungUnbekannt = QStringLiteral(
    "Die eingegebene Lieferbedingung existiert nicht in Ihren Stammdaten!\n\rBitte wählen Sie eine Lieferbedingung "
    "aus der Liste.");
const QString kAuftragsartUnbekannt = QStringLiteral(
    "Die eingegebene Auftragsart existiert nicht in Ihren Stammdaten!\n\rBitte wählen Sie eine Auftragsart aus der "
    "Liste.");

// Only prepares the query; Aktivieren opens it. DataModuleMain has to exist by then, as its
// connection is used here.
std::unique_ptr<fb::Query> lookupAbfrage(const QString& sql)
{
    auto q = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    q->setSql(sql);
    q->setFetchWholeRows(true);
    return q;
}

// Gives the suffix that keeps object names unique across the pages, as in "TabSheetRechnung".
// Every other kind falls back to the letter.
const char* seitenName(int art)
{
    switch (art) {
    case vaAngebot:
        return "Angebot";
    case vaAuftrag:
        return "Auftrag";
    case vaLieferschein:
        return "Lieferschein";
    case vaRechnung:
        return "Rechnung";
    default:
        return "Brief";
    }
}

// one row of a page: caption, then the control
QWidget* zeile(QWidget* s, const QString& caption, QWidget* feld)
{
    // Relies on seite() having put a single group box with a grid layout on the page; neither the
    // search result nor the cast is checked.
    auto* g = static_cast<QGridLayout*>(s->findChild<QGroupBox*>()->layout());
    const int r = g->rowCount();
    g->addWidget(new QLabel(caption, s), r, 0);
    g->addWidget(feld, r, 1);
    return feld;
}

} // namespace

// Builds in order of dependency: queries, then the data sources on them, then the pages whose
// boxes use those sources. No list is opened yet, so the boxes stay empty until Aktivieren.
TFrameVorgangsKopfDaten::TFrameVorgangsKopfDaten(QWidget* parent)
    : ui::Frame(parent)
{
    setObjectName(QStringLiteral("FrameVorgangsKopfDaten"));
    DataSourceKopf = new ui::DataSource(this);
    IBOQuerySUP_PAYCONDITIONS = lookupAbfrage(
        QStringLiteral("select ID, LABEL, PAYDAYS, CASHDISCDAYS, CASHDISCPERC, PAYED, CASHBOOK from SUP_PAYCONDITIONS "
                       "order by LABEL"));
    IBOQueryBAS_EMPLOYEES = lookupAbfrage(
        QStringLiteral("select ID, NAME1, NAME2, ADDRESS from BAS_EMPLOYEES where HIDDEN = 0 ORDER BY NAME1, NAME2"));
    // the row -100 "(alle)" stands for every order type in filters, it is none of its own
    IBOQuerySUP_ORDERCATEGORIES
        = lookupAbfrage(QStringLiteral("select ID, LABEL from SUP_ORDERCATEGORIES where ID >= 0 order by LABEL"));
    IBOQuerySUP_DELCONDITIONS = lookupAbfrage(QStringLiteral("select ID, LABEL from SUP_DELCONDITIONS order by LABEL"));
    DataSourceSUP_PAYCONDITIONS = new ui::DataSource(*IBOQuerySUP_PAYCONDITIONS, this);
    DataSourceBAS_EMPLOYEES = new ui::DataSource(*IBOQueryBAS_EMPLOYEES, this);
    DataSourceSUP_ORDERCATEGORIES = new ui::DataSource(*IBOQuerySUP_ORDERCATEGORIES, this);
    DataSourceSUP_DELCONDITIONS = new ui::DataSource(*IBOQuerySUP_DELCONDITIONS, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControlKopfdaten = ui::make<QStackedWidget>(this, QStringLiteral("PageControlKopfdaten"));
    layout->addWidget(PageControlKopfdaten);

    const QStringList label { QStringLiteral("LABEL") };
    const QStringList mitarbeiter { QStringLiteral("NAME1"), QStringLiteral("NAME2") };
    auto edit = [this](QWidget* s, const QString& name, const char* feld) {
        auto* e = ui::make<QLineEdit>(s, name);
        ui::bind(e, DataSourceKopf, QLatin1String(feld));
        return e;
    };
    auto datum = [this](QWidget* s, const QString& name, const char* feld) {
        auto* e = ui::make<ui::DbDateEdit>(s, name);
        ui::bind(e, DataSourceKopf, QLatin1String(feld));
        return e;
    };
    // All five pages are created up front, and Aktivieren merely switches between them. That is
    // why the object names carry the kind as a suffix.
    for (int art : { vaAngebot, vaAuftrag, vaLieferschein, vaRechnung, vaBrief }) {
        const QString n = QLatin1String(seitenName(art));
        QString titel;
        switch (art) {
        case vaAngebot:
            titel = QStringLiteral("Weitere Angebotsdaten");
            break;
        case vaAuftrag:
            titel = QStringLiteral("Weitere Auftragsdaten");
            break;
        case vaLieferschein:
            titel = QStringLiteral("Weitere Lieferscheindaten");
            break;
        case vaRechnung:
            titel = QStringLiteral("Weitere Rechnungsdaten");
            break;
        default:
            titel = QStringLiteral("Weitere Einstellungen");
        }
        QWidget* s = seite(art, QStringLiteral("TabSheet") + n, titel);
        // Quotation and order share ORDERNO and ORDERDATE. The letter also ends up with ORDERNO
        // here but gets no number row below, so the value goes unused for it.
        const char* nummer = art == vaLieferschein ? "DELNO" : art == vaRechnung ? "INVNO" : "ORDERNO";
        const char* datumsFeld = art == vaLieferschein ? "DELDATE"
            : art == vaRechnung                        ? "INVDATE"
            : art == vaBrief                           ? "LETTERDATE"
                                                       : "ORDERDATE";
        if (art == vaAngebot)
            zeile(s, QStringLiteral("Angebots-Nr.:"), edit(s, QStringLiteral("wwDBEditNummer") + n, nummer));
        else if (art == vaAuftrag)
            zeile(s, QStringLiteral("Auftrags-Nr.:"), edit(s, QStringLiteral("wwDBEditNummer") + n, nummer));
        else if (art == vaLieferschein)
            zeile(s, QStringLiteral("Lieferschein-Nr.:"), edit(s, QStringLiteral("wwDBEditNummer") + n, nummer));
        else if (art == vaRechnung)
            zeile(s, QStringLiteral("Rechnungs-Nr.:"), edit(s, QStringLiteral("wwDBEditNummer") + n, nummer));
        zeile(s, QStringLiteral("Datum:"), datum(s, QStringLiteral("wwDBDateTimePickerDatum") + n, datumsFeld));
        if (art == vaRechnung) {
            wwDBComboBoxZahlungsstatus = ui::make<ui::ValueListCombo>(s, QStringLiteral("wwDBComboBoxZahlungsstatus"));
            // The values must stay in steps of ten without gaps, since other methods convert
            // between index and state by arithmetic: "in Prüfung" has index 3, and (3 + 1) * 10 =
            // 40.
            wwDBComboBoxZahlungsstatus->setItems(
                { { kOffen, QStringLiteral("offen") }, { kTeilweiseBezahlt, QStringLiteral("teilweise bezahlt") },
                    { kVollstaendigBezahlt, QStringLiteral("vollständig bezahlt") },
                    { 40, QStringLiteral("in Prüfung") }, { 50, QStringLiteral("uneinbringbar") } });
            ui::bind(wwDBComboBoxZahlungsstatus, DataSourceKopf, QStringLiteral("PAYSTATE"));
            // activated reports only the user's choice, so the setCurrentIndex calls in the
            // handlers do not start them again.
            connect(wwDBComboBoxZahlungsstatus, &QComboBox::activated, this,
                [this](int index) { ZahlungsstatusGewaehlt(index); });
            // Laid out by hand because the caption is kept in a member, while zeile() creates its
            // label without returning it.
            auto* g = static_cast<QGridLayout*>(s->findChild<QGroupBox*>()->layout());
            const int r = g->rowCount();
            LabelZahlungsstatus
                = ui::make<QLabel>(s, QStringLiteral("LabelZahlungsstatus"), QStringLiteral("Zahlungsstatus:"));
            g->addWidget(LabelZahlungsstatus, r, 0);
            g->addWidget(wwDBComboBoxZahlungsstatus, r, 1);
            // Kept in a member because Aktivieren locks it for reminded or locked invoices.
            wwDBLookupComboZahlungsbedingungRechnung = lookup(s, QStringLiteral("wwDBLookupComboZahlungsbedingung") + n,
                DataSourceSUP_PAYCONDITIONS, label, "PAYCONDITION", kZahlungsbedingungUnbekannt);
            zeile(s, QStringLiteral("Zahlungsart:"), wwDBLookupComboZahlungsbedingungRechnung);
        }
        if (art == vaAngebot || art == vaAuftrag || art == vaLieferschein)
            zeile(s, QStringLiteral("Lieferbedingung:"),
                lookup(s, QStringLiteral("wwDBLookupComboLieferbedingung") + n, DataSourceSUP_DELCONDITIONS, label,
                    "DELCONDITION", kLieferbedingungUnbekannt));
        // On the order page DELDATE is the delivery date; on the delivery note the same field name
        // stands behind the document's own date row.
        if (art == vaAuftrag)
            zeile(s, QStringLiteral("Liefertermin:"),
                datum(s, QStringLiteral("wwDBDateTimePickerLiefertermin"), "DELDATE"));
        if (art == vaAngebot || art == vaAuftrag)
            zeile(s, QStringLiteral("Zahlungsbedingung:"),
                lookup(s, QStringLiteral("wwDBLookupComboZahlungsbedingung") + n, DataSourceSUP_PAYCONDITIONS, label,
                    "PAYCONDITION", kZahlungsbedingungUnbekannt));
        if (art != vaBrief)
            zeile(s, QStringLiteral("Auftragsart:"),
                lookup(s, QStringLiteral("wwDBLookupComboAuftragsart") + n, DataSourceSUP_ORDERCATEGORIES, label,
                    "ORDERCATEGORY", kAuftragsartUnbekannt));
        // The empty message keeps lookup() from making this box editable, so an employee can only
        // be picked from the list.
        zeile(s, QStringLiteral("Sachbearbeiter/-in :"),
            lookup(s, QStringLiteral("wwDBLookupComboSachbearbeiter") + n, DataSourceBAS_EMPLOYEES, mitarbeiter,
                "EMPLID", QString()));
        if (art == vaAngebot || art == vaAuftrag)
            zeile(s, QStringLiteral("Ref.-Nr. d. Kunden:"),
                edit(s, QStringLiteral("wwDBEditKundenReferenz") + n, "CUSTORDERNO"));
        if (art == vaRechnung)
            rechnungsVerweiseBauen(s);
        // A stretch on a row far below the content pushes the fields to the top. It has to come
        // last: it raises rowCount() to 100, and a row added later would land beneath the gap.
        static_cast<QGridLayout*>(s->findChild<QGroupBox*>()->layout())->setRowStretch(99, 1);
    }
}

// the invoice's page ends in the customer's reference and the links to its payments and its dunning history
void TFrameVorgangsKopfDaten::rechnungsVerweiseBauen(QWidget* s)
{
    // Not bound to DataSourceKopf, because the value lives in the order. Aktivieren fills the box,
    // and the handler below writes back what the user types; textEdited stays silent for the
    // setText in Aktivieren, so loading never changes the order.
    EditKundenReferenzRechnung = ui::make<QLineEdit>(s, QStringLiteral("EditKundenReferenzRechnung"));
    zeile(s, QStringLiteral("Ref.-Nr. d. Kunden:"), EditKundenReferenzRechnung);
    // the reference of a 1:1 invoice belongs to its order
    connect(EditKundenReferenzRechnung, &QLineEdit::textEdited, this, [](const QString& text) {
        // AuftragID 0 means that the invoice has no single order the reference could go to.
        if (!DataModuleVorgaenge || DataModuleVorgaenge->AuftragID == 0)
            return;
        fb::Query& auftrag = DataModuleVorgaenge->IBOQueryMOV_ORDERS;
        if (!auftrag.active())
            return;
        // Only a record in Browse has to be opened; from the second keystroke on it is already
        // being edited.
        if (auftrag.state() == fb::DataSetState::Browse)
            auftrag.edit();
        // An emptied box is stored as null, not as an empty string.
        auftrag.fieldByName(QStringLiteral("CUSTORDERNO")).setValue(text.isEmpty() ? QVariant() : text);
    });
    auto* links = new QWidget(s);
    auto* h = new QHBoxLayout(links);
    h->setContentsMargins(0, 0, 0, 0);
    RzURLLabelGeleisteteZahlungen = ui::make<ui::LinkLabel>(
        links, QStringLiteral("RzURLLabelGeleisteteZahlungen"), QStringLiteral("(Geleistete Zahlungen...)"));
    // Hidden until Aktivieren or a change of state finds that there are payments to show.
    RzURLLabelGeleisteteZahlungen->hide();
    RzURLLabelMahnhistory
        = ui::make<ui::LinkLabel>(links, QStringLiteral("RzURLLabelMahnhistory"), QStringLiteral("Mahnhistory..."));
    h->addWidget(RzURLLabelGeleisteteZahlungen);
    h->addStretch(1);
    h->addWidget(RzURLLabelMahnhistory);
    auto* g = static_cast<QGridLayout*>(s->findChild<QGroupBox*>()->layout());
    // Spans both columns, so that the two links can sit at opposite edges.
    g->addWidget(links, g->rowCount(), 0, 1, 2);
    connect(RzURLLabelGeleisteteZahlungen, &QLabel::linkActivated, this, [this] { GeleisteteZahlungenKlick(); });
    connect(RzURLLabelMahnhistory, &QLabel::linkActivated, this, [this] { MahnhistoryKlick(); });
}

// Releases the header without posting it, while the bound child widgets still exist.
TFrameVorgangsKopfDaten::~TFrameVorgangsKopfDaten()
{
    DataSourceKopf->clearDataSet();
}

// Creates an empty page and registers it under its kind, which is how Aktivieren finds it. The
// group box and its grid must be there before the first zeile() call.
QWidget* TFrameVorgangsKopfDaten::seite(int art, const QString& name, const QString& titel)
{
    auto* s = ui::make<QWidget>(PageControlKopfdaten, name);
    auto* v = new QVBoxLayout(s);
    v->setContentsMargins(4, 4, 4, 4);
    // Drops the eight letters of "TabSheet": "TabSheetRechnung" becomes "RzGroupBoxRechnung". The
    // name passed in must therefore begin with that prefix.
    auto* gruppe = ui::make<QGroupBox>(s, QStringLiteral("RzGroupBox") + name.mid(8), titel);
    auto* g = new QGridLayout(gruppe);
    g->setColumnStretch(1, 1);
    g->setColumnMinimumWidth(0, 120);
    v->addWidget(gruppe);
    PageControlKopfdaten->addWidget(s);
    Seiten[art] = s;
    return s;
}

// Creates a box that shows the given list columns and ties the row's ID to the header field. With
// a message the user may also type, and a term missing from the list brings up that message. The
// handler is connected before the binding because Qt calls slots in the order of their connection.
ui::LookupCombo* TFrameVorgangsKopfDaten::lookup(QWidget* seite, const QString& name, ui::DataSource* liste,
    const QStringList& felder, const char* feld, const QString& meldung)
{
    auto* c = ui::make<ui::LookupCombo>(seite, name);
    c->setLookup(liste, QStringLiteral("ID"), felder);
    if (!meldung.isEmpty()) {
        // a typed term must be one of the list; checked before the binding writes it
        c->setEditable(true);
        // Otherwise pressing Enter would add the typed term to the list as a new item.
        c->setInsertPolicy(QComboBox::NoInsert);
        // lineEdit() is null until setEditable(true) has been called.
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [c, meldung] {
            const QString text = c->currentText();
            // An empty box is allowed. MatchFixedString ignores case, so a term typed in lower
            // case still finds its entry.
            if (text.isEmpty() || c->findText(text, Qt::MatchFixedString) >= 0)
                return;
            ui::showMessage(
                { ui::Icon::Information, QStringLiteral("Ungültige Eingabe..."), meldung, ui::buttons(ui::Ok) });
            if (ui::FieldLink* l = ui::FieldLink::of(c))
                l->show();
        });
    }
    ui::bind(c, DataSourceKopf, QLatin1String(feld));
    return c;
}

// Fetched anew on each call, as the engine may have moved to another document. Null without an
// engine or a current header.
fb::Query* TFrameVorgangsKopfDaten::kopf() const
{
    return DataModuleVorgaenge ? DataModuleVorgaenge->wwDataSourceAktuellerVorgangskopf.DataSet() : nullptr;
}

// More than display: ZahlungsstatusGewaehlt reads this visibility to decide whether going back to
// "offen" has to delete payments.
void TFrameVorgangsKopfDaten::zahlungenLinkZeigen(bool an)
{
    RzURLLabelGeleisteteZahlungen->setVisible(an);
}

// Reloads the lists, binds the header and sets up the page for the document's kind. It can be
// called again for another document. An invoice additionally gets its locks, the order's reference
// and the remembered payment state.
void TFrameVorgangsKopfDaten::Aktivieren()
{
    ui::WaitCursor sanduhr;
    try {
        // Unbound first, so that the boxes are not tied to a header while their lists are closed
        // and reopened.
        DataSourceKopf->clearDataSet();
        fb::Query* k = kopf();
        if (!k)
            return;
        const int art = DataModuleVorgaenge->Vorgangsart;
        // the lists first, so that the bound boxes find the header's values in them
        for (fb::Query* q : { IBOQuerySUP_PAYCONDITIONS.get(), IBOQueryBAS_EMPLOYEES.get(),
                 IBOQuerySUP_ORDERCATEGORIES.get(), IBOQuerySUP_DELCONDITIONS.get() }) {
            // Closing and reopening brings in changes made to the master data since the last
            // activation.
            if (q->active())
                q->close();
            q->open();
        }
        DataSourceKopf->setDataSet(*k);
        // Set only once the header is bound; until then ZahlungsstatusGewaehlt ignores choices.
        aktiv_ = true;
        // A kind without a page of its own leaves the current page showing.
        if (auto s = Seiten.find(art); s != Seiten.end())
            PageControlKopfdaten->setCurrentWidget(s->second);
        if (art == vaRechnung) {
            // The payment term is fixed once a first reminder date exists or LOCKED is 1 or more,
            // and can be changed only while neither applies.
            const bool gemahnt = !k->fieldByName(QStringLiteral("REMINDDATE1")).isNull();
            wwDBLookupComboZahlungsbedingungRechnung->setEnabled(
                !gemahnt && k->fieldByName(QStringLiteral("LOCKED")).asInteger() < 1);
            // Only an invoice tied to one order has a reference to edit; for the others the box is
            // emptied and disabled.
            const bool einsZuEins = DataModuleVorgaenge->AuftragID != 0;
            EditKundenReferenzRechnung->setEnabled(einsZuEins);
            fb::Query& auftrag = DataModuleVorgaenge->IBOQueryMOV_ORDERS;
            EditKundenReferenzRechnung->setText(einsZuEins && auftrag.active()
                    ? auftrag.fieldByName(QStringLiteral("CUSTORDERNO")).asString()
                    : QString());
            const int status = k->fieldByName(QStringLiteral("PAYSTATE")).asInteger();
            // States 20 and 30 show the link; 10, 40 and 50 do not.
            zahlungenLinkZeigen(status == kTeilweiseBezahlt || status == kVollstaendigBezahlt);
        }
        if (art == vaRechnung) {
            // State and index are kept together, so that a declined change can restore both the
            // field and the combo. This comes after binding and loading, when the combo already
            // shows the header's value.
            ZahlungsstatusAlt = static_cast<unsigned char>(k->fieldByName(QStringLiteral("PAYSTATE")).asInteger());
            ZahlungsstatusIndexAlt = wwDBComboBoxZahlungsstatus->currentIndex();
        }
    } catch (...) {
        // the frame shows what it could bind and load
    }
}

// Ends the work on the header and stores open changes. A caller that wants to discard them must
// cancel the header before this call, since anything still in Edit or Insert is posted.
void TFrameVorgangsKopfDaten::Deaktivieren(bool)
{
    // Cleared first, so that nothing during the post or the unbinding counts as a choice of
    // payment state.
    aktiv_ = false;
    // Once unbound there is no source, so a repeated call posts nothing.
    fb::Query* k = DataSourceKopf->source() ? kopf() : nullptr;
    if (k && (k->state() == fb::DataSetState::Edit || k->state() == fb::DataSetState::Insert))
        k->post();
    DataSourceKopf->clearDataSet();
}

// Writes the state into the header's edit buffer. Posting is left to Deaktivieren, the dialog's OK
// or one of the link handlers.
void TFrameVorgangsKopfDaten::zahlungsstatusSetzen(int status)
{
    fb::Query* k = kopf();
    if (!k)
        return;
    if (k->state() == fb::DataSetState::Browse)
        k->edit();
    k->fieldByName(QStringLiteral("PAYSTATE")).setInteger(status);
}

// Deletes the payments of the invoice and sets it back to "offen". All work runs in the document's
// transaction, so it stands or falls with the document.
void TFrameVorgangsKopfDaten::zahlungenLoeschen()
{
    fb::Query* k = kopf();
    fb::Transaction& t = DataModuleVorgaenge->IB_TransactionVorgang;
    const int rechnung = DataModuleVorgaenge->RechnungID;
    // Both id lists are read completely before anything is deleted, because they come from the
    // very rows that the deletion removes.
    QList<int> bankzeilen, gruppen;
    fb::Cursor c(DataModuleVorgaenge->Verbindung(), &t);
    c.setSql(
        QStringLiteral("select BANKINGPAYMENTID from MOV_PAYMENTS where INVID = :INVID group by BANKINGPAYMENTID"));
    c.paramByName(QStringLiteral("INVID")).setInteger(rechnung);
    // Grouping also yields a row for payments without a bank line; its null is skipped.
    for (c.open(); !c.eof(); c.next())
        if (!c.fields(0).isNull())
            bankzeilen << c.fields(0).asInteger();
    // The cursor is used again for the second statement, so it is closed first.
    c.close();
    // every payment group through the receivables routine, so that its cash discount,
    // surcharge, fee and cash-book rows go with it
    c.setSql(QStringLiteral("select MAINPAYMENTID from MOV_PAYMENTS where INVID = :INVID group by MAINPAYMENTID"));
    c.paramByName(QStringLiteral("INVID")).setInteger(rechnung);
    for (c.open(); !c.eof(); c.next())
        if (!c.fields(0).isNull())
            gruppen << c.fields(0).asInteger();
    c.close();
    int status = kOffen;
    if (auto& loeschen = VorgangsMaskenDienste().LoeschenKomplett)
        for (int gruppe : gruppen)
            loeschen(gruppe, status, false, t);
    // The bank lines are checked only now, when the payments that referred to them have been dealt
    // with.
    if (auto& pruefen = VorgangsMaskenDienste().BankingPaymentInhaltPruefen)
        for (int zeile : bankzeilen)
            pruefen(t, zeile);
    if (k)
        zahlungsstatusSetzen(kOffen);
    // Link and remembered state follow the new state, so the next choice starts from an invoice
    // without payments.
    zahlungenLinkZeigen(false);
    ZahlungsstatusAlt = kOffen;
}

// Handles a state picked by the user. "offen" with existing payments asks before deleting them,
// "teilweise bezahlt" opens the list of payments, and "vollständig bezahlt" goes to the registered
// service. For the last two it is the returned state that counts, not the one picked.
void TFrameVorgangsKopfDaten::ZahlungsstatusGewaehlt(int index)
{
    fb::Query* k = kopf();
    if (!aktiv_ || !k || DataModuleVorgaenge->Vorgangsart != vaRechnung)
        return;
    // Reverses the index rule: index 1 gives (1 + 1) * 10 = 20, "teilweise bezahlt".
    const int gewaehlt = (index + 1) * 10;
    try {
        // isVisibleTo looks only at hiding below this frame, so the answer does not depend on
        // whether the window itself is on screen.
        if (gewaehlt == kOffen && RzURLLabelGeleisteteZahlungen->isVisibleTo(this)) {
            if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Rechnungsstatus ändern..."),
                    QStringLiteral("Zu dieser Rechnung existieren Zahlungseingänge!\n\rWenn Sie den Status auf "
                                   "\"offen\" setzen, werden diese Zahlungseingänge gelöscht.\n\r\n\rWollen Sie den "
                                   "Status dieser Rechnung wirklich auf \"offen\" setzen?"),
                    ui::buttons(ui::Yes, ui::No) })
                != ui::Yes) {
                // After a "No", field and combo both go back to the remembered state, as the
                // binding may already have taken over the new choice.
                zahlungsstatusSetzen(ZahlungsstatusAlt);
                wwDBComboBoxZahlungsstatus->setCurrentIndex(ZahlungsstatusIndexAlt);
                return;
            }
            zahlungenLoeschen();
            return;
        }
        // "offen" without payments, "in Prüfung" and "uneinbringbar" involve no payment dialog and
        // are left to the combo's binding.
        if (gewaehlt != kTeilweiseBezahlt && gewaehlt != kVollstaendigBezahlt)
            return;
        fb::Transaction& t = DataModuleVorgaenge->IB_TransactionVorgang;
        const int rechnung = DataModuleVorgaenge->RechnungID;
        const int nummer = k->fieldByName(QStringLiteral("INVNO")).asInteger();
        // Starts with the old state, so a missing service is treated as if nothing had been
        // recorded.
        int neu = ZahlungsstatusAlt;
        if (gewaehlt == kTeilweiseBezahlt) {
            neu = GeleisteteZahlungenAnzeigen(rechnung, nummer, ZahlungsstatusAlt, t);
        } else if (auto& dienst = VorgangsMaskenDienste().Neu_NachZahlungsstatusaenderungInDerRechnung) {
            const int kunde = k->fieldByName(QStringLiteral("CUSTID")).asInteger();
            // Any CUSTID of 0 or less is passed on as -1000.
            neu = dienst(rechnung, nummer, kunde > 0 ? kunde : -1000, ZahlungsstatusAlt,
                k->fieldByName(QStringLiteral("TOTALGROSS")).asDouble(),
                k->fieldByName(QStringLiteral("NAME1")).asString(), t);
        }
        ZahlungsstatusNeu = static_cast<unsigned char>(neu);
        if (neu == ZahlungsstatusAlt) {
            // nothing was recorded: the combo shows the state the invoice still has
            zahlungsstatusSetzen(ZahlungsstatusAlt);
            // With an old state of 10, picking "vollständig bezahlt" and recording nothing returns
            // 10: index 10 / 10 - 1 = 0, the combo is back on "offen" and the link is hidden.
            wwDBComboBoxZahlungsstatus->setCurrentIndex(neu / 10 - 1);
            zahlungenLinkZeigen(neu / 10 - 1 > 0);
        } else {
            zahlungsstatusSetzen(neu);
            zahlungenLinkZeigen(true);
            // Moves along with the invoice, so that the next choice is compared with the state
            // just reached.
            ZahlungsstatusAlt = static_cast<unsigned char>(neu);
        }
    } catch (const std::exception& e) {
        // Errors from the services or the database end in a message here instead of passing
        // through Qt's signal handling.
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
}

// Opens the list of payments without a prior choice of state and takes over the state it returns.
void TFrameVorgangsKopfDaten::GeleisteteZahlungenKlick()
{
    fb::Query* k = kopf();
    if (!k)
        return;
    // Open header changes are stored before the payment dialog starts working on the same invoice.
    if (k->state() == fb::DataSetState::Edit || k->state() == fb::DataSetState::Insert)
        k->post();
    const int neu = GeleisteteZahlungenAnzeigen(DataModuleVorgaenge->RechnungID,
        k->fieldByName(QStringLiteral("INVNO")).asInteger(), ZahlungsstatusAlt,
        DataModuleVorgaenge->IB_TransactionVorgang);
    ZahlungsstatusNeu = static_cast<unsigned char>(neu);
    // An invoice back at "offen" has no payments left to show.
    if (neu == kOffen)
        zahlungenLinkZeigen(false);
    if (neu != ZahlungsstatusAlt) {
        zahlungsstatusSetzen(neu);
        ZahlungsstatusAlt = static_cast<unsigned char>(neu);
        // Going from 30 to 20, for instance, selects index 20 / 10 - 1 = 1. This does not emit
        // activated, so ZahlungsstatusGewaehlt stays out of it.
        wwDBComboBoxZahlungsstatus->setCurrentIndex(neu / 10 - 1);
    }
}

void TFrameVorgangsKopfDaten::MahnhistoryKlick()
{
    fb::Query* k = kopf();
    if (!k)
        return;
    // The service is handed the header query itself, so pending changes are posted first.
    if (k->state() == fb::DataSetState::Edit || k->state() == fb::DataSetState::Insert)
        k->post();
    auto& dienst = VorgangsMaskenDienste().Anzeigen_FormMahnhistory_Aus_Rechnung;
    // Only a positive result refreshes the display of the invoice's condition, and only if a
    // callback has been set.
    if (dienst && dienst(*k) > 0 && RechnungszustandsAnzeige)
        RechnungszustandsAnzeige();
}

// ---------------------------------------------------------------- the dialog

TFormVorgangsKopfDaten::TFormVorgangsKopfDaten(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormVorgangsKopfDaten"));
    setWindowTitle(QStringLiteral("Weitere Daten..."));
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(4, 4, 4, 4);
    FrameVorgangsKopfDaten1 = new TFrameVorgangsKopfDaten(clientArea());
    layout->addWidget(FrameVorgangsKopfDaten1);
    using F = TFormVorgangsKopfDaten;
    // Each entry links an action member with its name, caption, key and handler. The lambdas
    // capture nothing and receive the form as a parameter, which allows a constexpr table shared
    // by all instances. The two text commands do nothing while their service is not registered.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionOK, "ActionOK", "OK", Qt::Key_F11, [](F& f) { f.setModalResult(mrOk); } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12, [](F& f) { f.setModalResult(mrCancel); } },
        { &F::ActionEinleitungstext, "ActionEinleitungstext", "Einleitungstext bearbeiten...", Qt::Key_F3,
            [](F&) {
                if (auto& f = VorgangsMaskenDienste().RechungsEinleitungstextBearbeiten)
                    f();
            } },
        { &F::ActionSchlusstext, "ActionSchlusstext", "Schlußtext bearbeiten...", Qt::Key_F4,
            [](F&) {
                if (auto& f = VorgangsMaskenDienste().RechungsSchlusstextBearbeiten)
                    f();
            } },
    };
    // Fills the Action members, so it has to run before the menu and the footer use them.
    ui::addCommands(actions(), *this, kBefehle);
    auto* menu = new QMenu(this);
    menu->addAction(ActionEinleitungstext);
    menu->addAction(ActionSchlusstext);
    auto* weitere = ui::make<ui::MenuButton>(footer(), QStringLiteral("RzMenuButtonWeitereFunktionen"), menu);
    weitere->setText(QStringLiteral("Weitere Funktionen"));
    // F2 opens the same menu as a click on the button.
    ActionWeitereFunktionen = actions().add(QStringLiteral("ActionWeitereFunktionen"),
        QStringLiteral("Weitere Funktionen"), QKeySequence(Qt::Key_F2), [weitere] { weitere->showMenu(); });
    // Index 0 places the button ahead of the others in the footer.
    static_cast<QBoxLayout*>(footer()->layout())->insertWidget(0, weitere);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    resize(420, 330);
}

// Runs the dialog on the engine's current header and returns 1 after OK, 0 after any other way of
// closing it and -1 after an exception. Cancelling drops only the header's unposted edits;
// payments recorded or deleted meanwhile sit in the document's transaction, and their fate is up
// to the caller.
signed char VorgangsKopfDatenZeigen()
{
    ui::WaitCursor sanduhr;
    fb::Query* kopf = DataModuleVorgaenge ? DataModuleVorgaenge->wwDataSourceAktuellerVorgangskopf.DataSet() : nullptr;
    // Also called from the catch block below, so it swallows its own exceptions; otherwise one
    // could escape and replace the -1.
    auto verwerfen = [kopf] {
        try {
            if (kopf && (kopf->state() == fb::DataSetState::Edit || kopf->state() == fb::DataSetState::Insert))
                kopf->cancel();
        } catch (...) {
            // the header stays as it is; the caller's rollback removes the rest
        }
    };
    try {
        TFormVorgangsKopfDaten form(ui::mainWindow());
        form.FrameVorgangsKopfDaten1->Aktivieren();
        int ergebnis = 0;
        {
            // The wait cursor is meant for loading; while the dialog is open the user gets the
            // normal one.
            ui::ScreenCursor::set(ui::ScreenCursor::Default);
            ergebnis = ui::execModal(form);
        }
        signed char r = 0;
        if (ergebnis == ui::DialogBase::mrOk) {
            // Posted here rather than left to Deaktivieren. If the post throws, the edit is
            // cancelled and the result is -1, never 1.
            if (kopf && (kopf->state() == fb::DataSetState::Edit || kopf->state() == fb::DataSetState::Insert))
                kopf->post();
            r = 1;
        } else {
            verwerfen();
        }
        // By now the header has been posted or cancelled, so this only unbinds. Called before
        // verwerfen it would post the very changes the user gave up.
        form.FrameVorgangsKopfDaten1->Deaktivieren(true);
        return r;
    } catch (...) {
        verwerfen();
        return -1;
    }
}
