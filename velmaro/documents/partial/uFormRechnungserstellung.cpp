/*
 * Moves positions of delivery notes onto one invoice and back, inside a database transaction that
 * belongs to the opener. The opener sets the public fields first, then calls Oeffnen, which loads
 * the header, the list of notes and the first note, and then runs the form modally. An arrow
 * button posts pending grid edits, lets the teilmengen routines change the tables, then refreshes
 * both position queries, whose signals recompute the enabled buttons. Article texts for both grids
 * come from one shared cache that has to be reloaded before rows are shown. Closing transfers
 * edited proposals that were not moved yet, and the result reaches the opener through the modal
 * result and RechnungserstellungStatus.
 */
#include "velmaro/documents/partial/uFormRechnungserstellung.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uTextVariablen.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/documents/header/uFormAdresseAendern.h"
#include "velmaro/documents/partial/uTeilmengen.h"
#include "velmaro/documents/partial/uTeilmengenMaske.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Outlives the dialog, so the opener can read it after the form is gone. LieferscheinLaden writes
// 1, cancelling or closing a new invoice without positions writes 1000, and the later write wins.
int RechnungserstellungStatus = 0;

using namespace teilmengenmaske;

namespace {

const QColor TeilweiseAbgerechnet(255, 151, 151);

QString text(const QVariant& v)
{
    return v.toString();
}

} // namespace

// Builds queries, grids and actions but opens nothing, because RechnungsID and the other public
// fields are still at their defaults here. The transaction is held by reference and must outlive
// the form. The list SQL is only stored; Oeffnen runs it.
TFormRechnungserstellung::TFormRechnungserstellung(
    fb::Transaction& transaktion, const QString& lieferscheineSql, QWidget* parent)
    : ui::DialogBase(parent)
    , transaktion_(transaktion)
    , lieferscheineSql_(lieferscheineSql)
{
    setObjectName(QStringLiteral("FormRechnungserstellung"));
    setWindowTitle(QStringLiteral("Rechnungserstellung"));
    setFixedSize(796, 560);
    fb::Connection& v = transaktion.connection();

    ActionAlleAbrechnen = Pfeilaktion(actions(), "ActionAlleAbrechnen", QStringLiteral("Alle Positionen abrechnen"),
        [this] { GewaehltePositionenAbrechnen(true); });
    ActionEinzelnAbrechnen = Pfeilaktion(actions(), "ActionEinzelnAbrechnen",
        QStringLiteral("Ausgewählte Positionen abrechnen"), [this] { GewaehltePositionenAbrechnen(false); });
    Rueckpfeile(
        actions(), [this](bool alle) { GewaehltePositionenRueckgaengig(alle); }, ActionEinzelnHoch, ActionAlleHoch);

    // The filter on INVCOMPLETE makes a row vanish from the upper grid at the next refresh once it
    // is completely invoiced; a partly invoiced row stays with its rest.
    IBOQueryLieferpositionen = Positionsabfrage(transaktion,
        QStringLiteral(
            "select * from MOV_DELIVERIES_POSITIONS where  ((DELID=:ID) and (INVCOMPLETE = 0)) order by POSID"));
    // the proposal stays inside the rest not yet invoiced
    OffeneMengeBegrenzen(*IBOQueryLieferpositionen, "INVINPUTAMOUNT");
    DataSourceLieferpositionen = new ui::DataSource(*IBOQueryLieferpositionen, this);

    IBOQueryRechnungspositionen = Positionsabfrage(
        transaktion, QStringLiteral("select * from MOV_INVOICES_POSITIONS where INVID=:ID order by POSID"));
    DataSourceRechnungspositionen = new ui::DataSource(*IBOQueryRechnungspositionen, this);

    // This live query is also the one handed to the routines that change the invoice date and the
    // address, so it has to stay open and updatable while the form is shown.
    IBOQueryKopf = std::make_unique<fb::Query>(v, &transaktion);
    IBOQueryKopf->setSql(QStringLiteral("select * from MOV_INVOICES where ID = :ID"));
    IBOQueryKopf->setRequestLive(true);
    KopfdatumVorbelegen(*IBOQueryKopf, "INVDATE");

    // Position rows carry no article data, so these columns are calculated: ORDPOSID is looked up
    // in artikel_, and index picks 0 the number, 1 the text, 2 the customer's number. The cells
    // are only as current as the last artikelLaden.
    auto artikelSpalte = [this](const char* feld, const QString& caption, int breite, int index) {
        ui::GridColumn c = ui::gridColumn(feld, caption, breite);
        c.calc = [this, index](const ui::RowSource& q, int zeile) {
            return QVariant(artikel(q.value(zeile, q.fieldIndex(QStringLiteral("ORDPOSID"))), index));
        };
        return c;
    };

    auto* haupt = new QVBoxLayout(clientArea());
    haupt->setContentsMargins(6, 6, 6, 6);

    // the delivery note
    auto* oben = new QGroupBox(QStringLiteral("Lieferschein"), clientArea());
    auto* obenLayout = new QGridLayout(oben);
    ComboLieferschein = ui::make<QComboBox>(oben, QStringLiteral("ComboLieferschein"));
    QFont fett = ComboLieferschein->font();
    fett.setBold(true);
    ComboLieferschein->setFont(fett);
    ComboLieferschein->setMaxVisibleItems(30);
    EditLieferdatum = ui::make<QLineEdit>(oben, QStringLiteral("EditLieferdatum"));
    EditLieferdatum->setReadOnly(true);
    MemoLieferanschrift = Anschriftsmemo(oben, "MemoLieferanschrift");
    obenLayout->addWidget(new QLabel(QStringLiteral("Lieferscheinnummer:"), oben), 0, 0);
    obenLayout->addWidget(ComboLieferschein, 0, 1);
    obenLayout->addWidget(new QLabel(QStringLiteral("Datum:"), oben), 1, 0);
    obenLayout->addWidget(EditLieferdatum, 1, 1);
    obenLayout->addWidget(new QLabel(QStringLiteral("Lieferanschrift:"), oben), 2, 0);
    obenLayout->addWidget(MemoLieferanschrift, 3, 0, 1, 2);
    cxGridLieferschein = ui::make<ui::DataGrid>(oben, QStringLiteral("cxGridLieferschein"));
    cxGridLieferscheinView = cxGridLieferschein->addView(QStringLiteral("cxGridLieferscheinView"));
    cxGridLieferscheinView->setDataSource(DataSourceLieferpositionen);
    cxGridLieferscheinView->setColumns(
        { Auswahl(), Nummer(), artikelSpalte("xARTNO", QStringLiteral("Artikelnummer"), 75, 0),
            artikelSpalte("xARTDESCR", QStringLiteral("Artikelbezeichnung"), 100, 1),
            ui::gridColumn("ORDERNO", QStringLiteral("aus Auftrag"), 62),
            Menge("INVINPUTAMOUNT", QStringLiteral("abgerechnet"), false),
            Menge("TMPAMOUNT", QStringLiteral("abzurechnen"), true),
            Verborgen(artikelSpalte("xCUSTARTNO", QStringLiteral("Art.-Nr. d. Kd."), 90, 2)) });
    cxGridLieferscheinView->setEditable(true);
    Faerben(cxGridLieferscheinView, *IBOQueryLieferpositionen, "INVINPUTAMOUNT", TeilweiseAbgerechnet, true);
    obenLayout->addWidget(cxGridLieferschein, 0, 2, 4, 1);
    obenLayout->setColumnStretch(2, 1);
    haupt->addWidget(oben, 1);

    haupt->addLayout(
        Pfeilleiste(clientArea(), ActionAlleAbrechnen, ActionEinzelnAbrechnen, ActionEinzelnHoch, ActionAlleHoch));

    // the invoice
    auto* unten = new QGroupBox(QStringLiteral("Rechnung"), clientArea());
    auto* untenLayout = new QGridLayout(unten);
    LabelRechnungsnummer = ui::make<QLabel>(unten, QStringLiteral("LabelRechnungsnummer"));
    LabelRechnungsnummer->setFont(fett);
    DateRechnungsdatum = ui::make<QDateEdit>(unten, QStringLiteral("DateRechnungsdatum"));
    DateRechnungsdatum->setCalendarPopup(true);
    DateRechnungsdatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    MemoRechnungsanschrift = Anschriftsmemo(unten, "MemoRechnungsanschrift");
    untenLayout->addWidget(new QLabel(QStringLiteral("Rechnungsnummer:"), unten), 0, 0);
    untenLayout->addWidget(LabelRechnungsnummer, 0, 1);
    untenLayout->addWidget(new QLabel(QStringLiteral("Datum:"), unten), 1, 0);
    untenLayout->addWidget(DateRechnungsdatum, 1, 1);
    untenLayout->addWidget(new QLabel(QStringLiteral("Rechnungsanschrift:"), unten), 2, 0);
    untenLayout->addWidget(MemoRechnungsanschrift, 3, 0, 1, 2);
    LinkRechnungsadresse = ui::make<ui::LinkLabel>(
        unten, QStringLiteral("LinkRechnungsadresse"), QStringLiteral("Rechnungsadresse ändern..."));
    untenLayout->addWidget(LinkRechnungsadresse, 4, 0, 1, 2);
    cxGridRechnung = ui::make<ui::DataGrid>(unten, QStringLiteral("cxGridRechnung"));
    cxGridRechnungView = cxGridRechnung->addView(QStringLiteral("cxGridRechnungView"));
    cxGridRechnungView->setDataSource(DataSourceRechnungspositionen);
    cxGridRechnungView->setColumns(
        { Auswahl(), Nummer(), artikelSpalte("xARTNO", QStringLiteral("Artikelnummer"), 75, 0),
            artikelSpalte("xARTDESCR", QStringLiteral("Artikelbezeichnung"), 100, 1),
            ui::gridColumn("ORDERNO", QStringLiteral("aus Auftrag"), 62),
            Menge("INPUTAMOUNT", QStringLiteral("Anzahl"), false) });
    cxGridRechnungView->setEditable(true);
    untenLayout->addWidget(cxGridRechnung, 0, 2, 5, 1);
    untenLayout->setColumnStretch(2, 1);
    haupt->addWidget(unten, 1);

    using F = TFormRechnungserstellung;
    // The table is static and shared by every instance, so the handlers capture nothing and
    // receive the form as their argument.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionSeitenvorschau, "ActionSeitenvorschau", "Seitenvorschau...", Qt::Key_F7,
            [](F& f) { f.Drucken(true); } },
        { &F::ActionDrucken, "ActionDrucken", "Drucken...", Qt::Key_F8, [](F& f) { f.Drucken(false); } },
        { &F::ActionOK, "ActionOK", "OK", Qt::Key_F11, [](F& f) { f.ActionOKExecute(); } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12, [](F& f) { f.ActionAbbrechenExecute(); } },
    };
    ui::addCommands(actions(), *this, kBefehle);
    addFooterButton(ActionSeitenvorschau, QStringLiteral("RzBitBtnSeitenvorschau"));
    addFooterButton(ActionDrucken, QStringLiteral("RzBitBtnDrucken"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setSizeGripEnabled(false);

    // Qt emits activated only for a choice made by the user. LieferscheinLaden sets the current
    // index itself, and with currentIndexChanged that would call it again from within.
    connect(ComboLieferschein, qOverload<int>(&QComboBox::activated), this,
        [this](int index) { LieferscheinLaden(ComboLieferschein->itemData(index).toInt()); });
    connect(LinkRechnungsadresse, &QLabel::linkActivated, this, [this] { RechnungsadresseAendern(); });
    connect(DateRechnungsdatum, &QDateEdit::dateChanged, this, [this](const QDate& d) { rechnungsdatumGeaendert(d); });
    // freigeben looks at both queries, so a change of either one must trigger it. It therefore
    // also runs halfway through loading, when one query may still be closed.
    for (ui::DataSource* quelle : { DataSourceLieferpositionen, DataSourceRechnungspositionen })
        for (auto signal : { &ui::DataSource::opened, &ui::DataSource::closed, &ui::DataSource::refreshed })
            connect(quelle, signal, this, [this] { freigeben(); });
}

// Defined here because the header only forward-declares fb::Query, and the unique_ptr members need
// the complete type to delete it.
TFormRechnungserstellung::~TFormRechnungserstellung() = default;

// RechnungsID, EigeneTransaktion, VorgabeLieferschein, KundenLieferanschrift and the list
// parameters are read in here, so they must be set before the call. KundenID is not needed yet and
// may follow afterwards, as PositionsZuordnungZuRechnung does.
void TFormRechnungserstellung::Oeffnen()
{
    // Clears the marks on the invoice's side before its positions are opened; those of a delivery
    // note are cleared by LieferscheinLaden each time one is shown.
    teilmengen::AuswahlAufheben(transaktion_, 0, 0, RechnungsID);
    // printing commits, which only the opener with a transaction of its own allows
    ActionSeitenvorschau->setVisible(EigeneTransaktion);
    ActionDrucken->setVisible(EigeneTransaktion);
    IBOQueryKopf->close();
    IBOQueryKopf->paramByName(QStringLiteral("ID")).setInteger(RechnungsID);
    IBOQueryKopf->open();
    rechnungsanschriftZeigen();

    ComboLieferschein->clear();
    fb::Cursor c(transaktion_.connection(), &transaktion_);
    c.setSql(lieferscheineSql_);
    // The list SQL may lack an ID parameter, or the opener may use ID for something else. The
    // invoice's id is filled in only when the parameter exists and was not supplied, so the
    // opener's value is not overridden.
    if (c.hasParam(QStringLiteral("ID")) && !LieferscheinlisteParameter.contains(QStringLiteral("ID")))
        c.paramByName(QStringLiteral("ID")).setInteger(RechnungsID);
    for (auto it = LieferscheinlisteParameter.cbegin(); it != LieferscheinlisteParameter.cend(); ++it)
        c.paramByName(it.key()).setValue(it.value());
    for (c.open(); !c.eof(); c.next())
        ComboLieferschein->addItem(
            QStringLiteral("%1   %2   %3")
                .arg(feldwerte::text(c, "DELNO"), rtl::DateToStr(feldwerte::wert(c, "DELDATE").toDate()),
                    feldwerte::text(c, "NAME1")),
            feldwerte::wert(c, "ID"));
    IBOQueryRechnungspositionen->paramByName(QStringLiteral("ID")).setInteger(RechnungsID);
    // The cache must be filled before the query opens, or the calculated columns would find no
    // texts. On the first opening lieferscheinID_ is still 0, so this pass serves the invoice's
    // positions, and LieferscheinLaden reads again for the note.
    artikelLaden();
    IBOQueryRechnungspositionen->open();
    // the delivery note of the invoice's first position, else the first one offered
    feldwerte::Zeile erste(transaktion_.connection(), transaktion_,
        QStringLiteral("select first 1 D.DELID from MOV_INVOICES_POSITIONS P join MOV_DELIVERIES_POSITIONS D on D.ID "
                       "= P.DELPOSID where P.INVID = :ID order by P.POSID"),
        QStringLiteral("ID"), RechnungsID);
    // findData gives -1 for a note that is not offered, and the lines below turn that into entry
    // 0. With a preset of 7 and a list holding 5 and 9, note 5 is loaded; the invoice's first
    // position is not consulted, since the preset is above 0.
    const int index = VorgabeLieferschein > 0 ? ComboLieferschein->findData(VorgabeLieferschein)
        : erste.leer()                        ? -1
                                              : ComboLieferschein->findData(erste["DELID"]);
    if (ComboLieferschein->count() > 0)
        LieferscheinLaden(ComboLieferschein->itemData(index >= 0 ? index : 0).toInt());
    // Needed for an empty list: no note is loaded then, so the arrows for invoicing must be
    // switched off from here.
    freigeben();
}

// Switches the upper half to another note, whether chosen in the combo, opened first or returned
// to after taking positions back. An id missing from the list leaves the combo's entry as it is,
// but address and positions are still loaded.
void TFormRechnungserstellung::LieferscheinLaden(int lieferscheinID)
{
    // Must be set before artikelLaden runs below, which takes the note from this member and not
    // from the parameter.
    lieferscheinID_ = lieferscheinID;
    teilmengen::AuswahlAufheben(transaktion_, 0, lieferscheinID, 0);
    const int index = ComboLieferschein->findData(lieferscheinID);
    if (index >= 0)
        ComboLieferschein->setCurrentIndex(index);
    feldwerte::Zeile l(transaktion_.connection(), transaktion_,
        QStringLiteral("select ID, DELNO, DELDATE, CUSTID, CUSTKIND, CONTACTID from MOV_DELIVERIES where ID=:ID"),
        QStringLiteral("ID"), lieferscheinID);
    EditLieferdatum->setText(rtl::DateToStr(l["DELDATE"].toDate()));
    const int kunde = l["CUSTID"].toInt();
    const int art = l["CUSTKIND"].toInt();
    // a deleted customer's note keeps its own address, else the customer's main address (at
    // the opening of a new partial invoice the customer's delivery address)
    const bool eigene = kunde == kopffelder::GeloeschterKunde;
    // The aliases give all three sources the same column names, so one formatting call serves
    // them. The deleted customer's variant has no CONTACTIDDEL but carries the contact itself,
    // which is why the contact is fetched differently for each case below.
    const QString sql = eigene
        ? QStringLiteral("select ID, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, "
                         "CONTACTADDR, CONTACTTITLE, CONTACTNAME1, CONTACTNAME2 from MOV_DELIVERIES where ID=:ID")
        : KundenLieferanschrift
        ? QStringLiteral("select ID, DELADDRESS as ADDRESS, DELTITLE as TITLE, DELNAME1 as NAME1, DELNAME2 as NAME2, "
                         "DELNAME3 as NAME3, DELSTREET as STREET, DELCOUNTRY as COUNTRY, DELZIPCODE as ZIPCODE, "
                         "DELCITY as CITY, CONTACTIDDEL from BAS_CUSTOMERS where ID=:ID")
        : QStringLiteral("select ID, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, "
                         "CONTACTIDDEL from BAS_CUSTOMERS where ID=:ID");
    // Works once: the first note loaded uses the customer's delivery address, and every later one
    // falls back to the main address.
    KundenLieferanschrift = false;
    feldwerte::Zeile a(
        transaktion_.connection(), transaktion_, sql, QStringLiteral("ID"), eigene ? lieferscheinID : kunde);
    QString kontakt[4];
    if (eigene) {
        const char* felder[] = { "CONTACTADDR", "CONTACTTITLE", "CONTACTNAME1", "CONTACTNAME2" };
        for (int i = 0; i < 4; ++i)
            kontakt[i] = text(a[felder[i]]);
    } else {
        feldwerte::Zeile k(transaktion_.connection(), transaktion_,
            QStringLiteral(
                "select ID, CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2 from BAS_CUSTOMERS_CONTACTS where ID=:ID"),
            QStringLiteral("ID"), a["CONTACTIDDEL"].isNull() ? QVariant(0) : a["CONTACTIDDEL"]);
        const char* felder[] = { "CONTADDR", "CONTTITLE", "CONTNAME1", "CONTNAME2" };
        for (int i = 0; i < 4; ++i)
            kontakt[i] = text(k[felder[i]]);
    }
    MemoLieferanschrift->setPlainText(AnschriftFormatierenNachVorlage(art, text(a["ADDRESS"]), text(a["TITLE"]),
        text(a["NAME1"]), text(a["NAME2"]), text(a["NAME3"]), text(a["STREET"]), text(a["COUNTRY"]), text(a["ZIPCODE"]),
        text(a["CITY"]), kontakt[0], kontakt[1], kontakt[2], kontakt[3]));

    // Order matters: the parameter is changed while the query is closed, and the article cache is
    // renewed before the new rows appear.
    IBOQueryLieferpositionen->close();
    IBOQueryLieferpositionen->paramByName(QStringLiteral("ID")).setInteger(lieferscheinID);
    artikelLaden();
    IBOQueryLieferpositionen->open();
    // A note in use elsewhere is still shown, but its grid and the arrows for invoicing are
    // locked.
    inBearbeitung_ = DataModuleVorgaenge->LieferscheinDatenSatzInBearbeitung(lieferscheinID, &transaktion_, false);
    if (inBearbeitung_) {
        RechnungserstellungStatus = 1;
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Information"),
            QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"),
            ui::buttons(ui::Ok) });
    }
    cxGridLieferschein->setEnabled(!inBearbeitung_);
    // Opening the query has already triggered freigeben, but with the flag of the previous note.
    // This call applies the new value of inBearbeitung_.
    freigeben();
}

// Rebuilds the cache for both grids in one pass. It needs both sources: a position moved down
// completely leaves the upper grid, yet its invoice row still needs the texts.
void TFormRechnungserstellung::artikelLaden()
{
    artikel_.clear();
    fb::Cursor c(transaktion_.connection(), &transaktion_);
    // the order positions behind the delivery note shown and behind the invoice's positions
    c.setSql(QStringLiteral(
        "select ID, ARTNO, ARTDESCR, CUSTARTNO from MOV_ORDERS_POSITIONS where ID in (select ORDPOSID from "
        "MOV_DELIVERIES_POSITIONS where DELID = :DELID) or ID in (select ORDPOSID from MOV_INVOICES_POSITIONS where "
        "INVID = :INVID)"));
    c.paramByName(QStringLiteral("DELID")).setInteger(lieferscheinID_);
    c.paramByName(QStringLiteral("INVID")).setInteger(RechnungsID);
    ArtikelLesen(c, artikel_);
}

// An order position that is not in the cache yields an empty list, so the size check fails (0 < 0)
// and the cell stays blank.
QString TFormRechnungserstellung::artikel(const QVariant& auftragspositionID, int spalte) const
{
    const QStringList werte = artikel_.value(auftragspositionID.toInt());
    return spalte < werte.size() ? werte[spalte] : QString();
}

// The teilmengen routines and the SQL here work on the tables, not on the grids' edit buffers. A
// tick or quantity still being edited would be missed unless it is posted first.
void TFormRechnungserstellung::beidePosten()
{
    OffeneZeilenSpeichern({ IBOQueryLieferpositionen.get(), IBOQueryRechnungspositionen.get() });
}

void TFormRechnungserstellung::GewaehltePositionenAbrechnen(bool alle)
{
    beidePosten();
    teilmengen::GewaehltePositionenAbrechnen(transaktion_, lieferscheinID_, RechnungsID, alle);
    artikelLaden();
    IBOQueryLieferpositionen->refresh();
    IBOQueryRechnungspositionen->refresh();
    freigeben();
}

void TFormRechnungserstellung::GewaehltePositionenRueckgaengig(bool alle)
{
    beidePosten();
    // A result above 0 is the note to show next, so the user sees where the positions went.
    // Loading it reopens the upper query and the cache; otherwise a refresh of the note already
    // shown is enough.
    const int zuletzt = teilmengen::RechnungspositionenRueckgaengig(transaktion_, RechnungsID, alle);
    if (zuletzt > 0)
        LieferscheinLaden(zuletzt);
    else
        IBOQueryLieferpositionen->refresh();
    IBOQueryRechnungspositionen->refresh();
    freigeben();
}

// The upward arrows, printing and OK depend on the invoice's rows alone, so a locked note in the
// upper half does not block them. ActionAbbrechen is deliberately absent from both groups: once
// Drucken has disabled it, no refresh may enable it again.
void TFormRechnungserstellung::freigeben()
{
    const bool lieferpositionen = IBOQueryLieferpositionen->active() && !IBOQueryLieferpositionen->isEmpty();
    const bool rechnungspositionen = IBOQueryRechnungspositionen->active() && !IBOQueryRechnungspositionen->isEmpty();
    ActionAlleAbrechnen->setEnabled(lieferpositionen && !inBearbeitung_);
    ActionEinzelnAbrechnen->setEnabled(lieferpositionen && !inBearbeitung_);
    for (QAction* a : { ActionEinzelnHoch, ActionAlleHoch, ActionSeitenvorschau, ActionDrucken, ActionOK })
        a->setEnabled(rechnungspositionen);
}

void TFormRechnungserstellung::ActionOKExecute()
{
    beidePosten();
    setModalResult(mrOk);
}

void TFormRechnungserstellung::UebertragBeimSchliessen()
{
    beidePosten();
    // Without a note there is nothing to transfer, and the rows of a note in use elsewhere must
    // not be touched.
    if (lieferscheinID_ <= 0 || inBearbeitung_)
        return;
    // a row whose proposal no longer matches its open rest was changed without an arrow
    fb::Statement s(transaktion_.connection(), &transaktion_);
    // Example: of 10 delivered, 4 are invoiced and 6 proposed; 4 + 6 equals 10, so the row is left
    // alone. If the user lowers the proposal to 5, the sum is 9, the row is marked and 5 are
    // invoiced. The coalesce lets rows without any invoiced quantity take part, as a NULL sum
    // would never match.
    s.setSql(QStringLiteral("update MOV_DELIVERIES_POSITIONS set TMPSELECT = 1 where (DELID = :ID) and (INVCOMPLETE = "
                            "0) and (coalesce(INVINPUTAMOUNT, 0) + TMPAMOUNT <> INPUTAMOUNT)"));
    s.paramByName(QStringLiteral("ID")).setInteger(lieferscheinID_);
    s.execute();
    if (s.rowsAffected() > 0)
        GewaehltePositionenAbrechnen(false);
}

void TFormRechnungserstellung::FormCloseQuery(int result, bool& canClose)
{
    (void)result;
    // Comes first because the transfer can add the invoice's first position, and the check for an
    // empty invoice must see the final state. It also runs on cancelling; those writes disappear
    // when the opener rolls back.
    UebertragBeimSchliessen();
    const bool leer = !IBOQueryRechnungspositionen->active() || IBOQueryRechnungspositionen->isEmpty();
    // In this mode an empty invoice keeps the dialog open. ActionAbbrechenExecute gets past the
    // check because it sets ZuordnungAbgebrochen before it sets the modal result.
    if (Zuordnungsmodus && !ZuordnungAbgebrochen && leer) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Daten..."),
            QStringLiteral("Eine Rechnung muss mindestens eine Artikelposition besitzen!"), ui::buttons(ui::Ok) });
        canClose = false;
        return;
    }
    // a new invoice left without positions is discarded by the opener
    if (NeueRechnung && leer)
        RechnungserstellungStatus = 1000;
}

void TFormRechnungserstellung::rechnungsanschriftZeigen()
{
    KopfZeigen(*IBOQueryKopf, "INVNO", "INVDATE", LabelRechnungsnummer, DateRechnungsdatum, MemoRechnungsanschrift);
}

void TFormRechnungserstellung::rechnungsdatumGeaendert(const QDate& datum)
{
    // the date can not be emptied: an invalid one goes back to the stored date
    if (!KopfdatumAendern(*IBOQueryKopf, "INVDATE", datum))
        rechnungsanschriftZeigen();
}

void TFormRechnungserstellung::Drucken(bool vorschau)
{
    ui::WaitCursor warten;
    beidePosten();
    // freigeben disables the print actions for an empty invoice, but this method is public and can
    // be called directly. Returning here, before totals and commit, leaves cancelling possible.
    if (!IBOQueryRechnungspositionen->active() || IBOQueryRechnungspositionen->isEmpty()) {
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Druck erstellen..."),
            QStringLiteral("Bei dieser Rechnung sind keine Positionen angelegt worden!\n\r\n\rAus diesem Grund kann "
                           "kein Druck erstellt werden!"),
            ui::buttons(ui::Ok) });
        return;
    }
    // Totals are written before the commit so that they are part of it; the payment terms follow
    // in the work after it.
    GesamtwertBerechnen(RechnungsID, KundenID, transaktion_);
    if (EigeneTransaktion)
        transaktion_.commit();
    ZahlungskonditionFuellen(RechnungsID, KundenID, transaktion_);
    // the print probes the invoice with a fresh snapshot, which commits the terms
    RechnungDrucken(RechnungsID, vorschau, true, false);
    // the invoice is committed: there is nothing left to cancel
    ActionAbbrechen->setEnabled(false);
    // Totals and terms were written past these queries, so all three are read again before the
    // header and the buttons are brought up to date.
    IBOQueryKopf->refresh();
    IBOQueryLieferpositionen->refresh();
    IBOQueryRechnungspositionen->refresh();
    rechnungsanschriftZeigen();
    freigeben();
}

void TFormRechnungserstellung::RechnungsadresseAendern()
{
    beidePosten();
    // The totals change the invoice header in the table. They are written and read back first, so
    // the address dialog starts from the current row and not from an outdated one.
    GesamtwertBerechnen(RechnungsID, KundenID, transaktion_);
    IBOQueryKopf->refresh();
    KopfadresseAendern(*IBOQueryKopf, 2);
    rechnungsanschriftZeigen();
}

void TFormRechnungserstellung::ActionAbbrechenExecute()
{
    if (Zuordnungsmodus)
        ZuordnungAbgebrochen = true;
    RechnungserstellungStatus = 1000;
    setModalResult(mrCancel);
}

double TFormRechnungserstellung::GesamtwertBerechnen(int rechnungID, int kundeID, fb::Transaction& transaktion)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    bool mwstFrei = false;
    // Without a customer id the invoice is calculated with VAT. For a customer, only a VATFREE of
    // exactly 1 counts as free; NULL or 0 does not.
    if (kundeID >= 1) {
        feldwerte::Zeile k(transaktion.connection(), transaktion,
            QStringLiteral("select ID, DISCOUNT, VATFREE from BAS_CUSTOMERS where (ID=:CUSTID)"),
            QStringLiteral("CUSTID"), kundeID);
        mwstFrei = k["VATFREE"].toInt() == 1;
    }
    // The calculation takes the VAT setting from this field of the shared engine object, not from
    // an argument. The previous value is put back afterwards so that the document the engine is
    // working on keeps its own setting.
    const bool vorher = e.KundeMwstFrei;
    e.KundeMwstFrei = mwstFrei;
    const double brutto = e.Rechnung_GesamtwertBerechnen(rechnungID, &transaktion);
    e.KundeMwstFrei = vorher;
    return brutto;
}

void PositionsZuordnungZuRechnung(int rechnungID)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Transaction& t = e.IB_TransactionVorgang;
    // Set before the form exists, because Oeffnen already writes when it clears marks; a rollback
    // to the savepoint undoes that as well.
    e.SavepointSetzen(QStringLiteral("RPos"));
    bool behalten = false;
    int kundeID = 0;
    try {
        // Besides the notes with DELINVSTATE below 2, the list offers those whose number already
        // occurs in this invoice, so their positions can be shown and taken back. No list
        // parameters are given, so Oeffnen fills ID with the invoice's id.
        TFormRechnungserstellung form(t,
            QStringLiteral("select ID, DELNO, DELDATE, NAME1, ORDERCATEGORY, CUSTID, CUSTKIND, CONTACTID from "
                           "MOV_DELIVERIES where (DELINVSTATE < 2) or (DELNO in (SELECT DELNO FROM "
                           "MOV_INVOICES_POSITIONS WHERE (INVID=:ID))) order by DELNO desc"),
            ui::mainWindow());
        form.RechnungsID = rechnungID;
        form.Zuordnungsmodus = true;
        // Hides preview and print, because their commit would end the transaction and the
        // savepoint with it.
        form.EigeneTransaktion = false;
        form.Oeffnen();
        // The customer is taken from the note that Oeffnen has just loaded, so this cannot be
        // moved before it.
        kundeID
            = feldwerte::Zeile(t.connection(), t, QStringLiteral("select CUSTID from MOV_DELIVERIES where ID = :ID"),
                QStringLiteral("ID"), form.LieferscheinID())["CUSTID"]
                  .toInt();
        form.KundenID = kundeID;
        behalten = ui::execModal(form) == ui::DialogBase::mrOk;
        // Calculated after the dialog has closed, because closing may still move edited proposals
        // onto the invoice.
        if (behalten)
            TFormRechnungserstellung::GesamtwertBerechnen(rechnungID, kundeID, t);
    } catch (...) {
        // the moves made so far go with the savepoint, which is released on every path
        try {
            // Has a try of its own so that a second failure here does not replace the first error,
            // which the throw below passes on unchanged.
            e.SavepointZuruecksetzen(QStringLiteral("RPos"));
            e.SavepointFreigeben(QStringLiteral("RPos"));
        } catch (const std::exception&) {
            // the transaction is gone with the connection
        }
        throw;
    }
    if (!behalten)
        e.SavepointZuruecksetzen(QStringLiteral("RPos"));
    // Rolling back to a savepoint leaves the savepoint itself in place, so it is released after a
    // cancel just as after OK.
    e.SavepointFreigeben(QStringLiteral("RPos"));
}
