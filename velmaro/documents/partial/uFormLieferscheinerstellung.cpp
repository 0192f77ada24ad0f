/*
 * Runs the dialog that moves positions of a customer's order onto a delivery note and back, with
 * the order in the upper grid and the note in the lower one. LieferscheinID and flags such as
 * EigeneTransaktion have to be set before Oeffnen, which fills the order list and hands on to
 * AuftragLaden. The arrows go through verschieben: save open edits, change the tables, reread both
 * grids, then set the actions with freigeben. Printing and invoicing can commit the work, after
 * which Cancel is disabled. Closing passes through FormCloseQuery, which first transfers
 * quantities changed without an arrow.
 */
#include "velmaro/documents/partial/uFormLieferscheinerstellung.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKomplettrechnung.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uTextVariablen.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/documents/header/uFormAdresseAendern.h"
#include "velmaro/documents/partial/uFormRechnungserstellung.h"
#include "velmaro/documents/partial/uTeilmengen.h"
#include "velmaro/documents/partial/uTeilmengenMaske.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace teilmengenmaske;

namespace {

// Both colours are handed to Faerben: the pale yellow for the order grid with DELINPUTAMOUNT, the
// light red for the note grid with INVINPUTAMOUNT.
const QColor TeilweiseGeliefert(0xFF, 0xFF, 0xD5);
const QColor TeilweiseAbgerechnet(0xFF, 0x97, 0x97);

// A null or invalid variant becomes an empty string, so empty address fields need no check of
// their own.
QString text(const QVariant& v)
{
    return v.toString();
}

// a panel of the dialog with its caption on a header strip; the strip takes the edition
// layout's gradient when the dialog is shown
QFrame* panel(QWidget* parent, const QString& caption, ui::GradientPanel*& kopf, QGridLayout*& inhalt)
{
    // kopf and inhalt are set for the caller: the strip is kept so that FormShow can colour it,
    // and the grid layout takes the caller's widgets. The frame owns both, and the parent passed
    // in owns the frame.
    auto* p = new QFrame(parent);
    p->setFrameShape(QFrame::StyledPanel);
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(1, 1, 1, 1);
    l->setSpacing(4);
    kopf = new ui::GradientPanel(p);
    kopf->setFixedHeight(20);
    auto* kopfLayout = new QHBoxLayout(kopf);
    kopfLayout->setContentsMargins(6, 0, 6, 0);
    auto* titel = new QLabel(caption, kopf);
    QFont fett = titel->font();
    fett.setBold(true);
    titel->setFont(fett);
    kopfLayout->addWidget(titel);
    l->addWidget(kopf);
    inhalt = new QGridLayout;
    inhalt->setContentsMargins(6, 0, 6, 6);
    // Stretch 1 gives the content all spare height, while the strip stays at its fixed 20 pixels.
    l->addLayout(inhalt, 1);
    return p;
}

} // namespace

// Queries, grids and actions are set up here; the data is read later by Oeffnen and AuftragLaden,
// once LieferscheinID is known. The queries work on the transaction passed in, which must
// therefore outlive the dialog.
TFormLieferscheinerstellung::TFormLieferscheinerstellung(fb::Transaction& transaktion, QWidget* parent)
    : ui::DialogBase(parent)
    , transaktion_(transaktion)
{
    setObjectName(QStringLiteral("FormLieferscheinerstellung"));
    setWindowTitle(QStringLiteral("Lieferscheinerstellung"));
    setFixedSize(796, 560);
    fb::Connection& v = transaktion.connection();

    ActionAlleLiefern = Pfeilaktion(actions(), "ActionAlleLiefern", QStringLiteral("Alle Positionen liefern"),
        [this] { GewaehltePositionenLiefern(true); });
    ActionEinzelnLiefern = Pfeilaktion(actions(), "ActionEinzelnLiefern",
        QStringLiteral("Ausgewählte Positionen liefern"), [this] { GewaehltePositionenLiefern(false); });
    Rueckpfeile(
        actions(), [this](bool alle) { GewaehltePositionenRueckgaengig(alle); }, ActionEinzelnHoch, ActionAlleHoch);

    // DELCOMPLETE = 0 leaves out positions delivered in full, so a position drops out of the upper
    // grid at the refresh after its last part was moved. When no position is left, freigeben
    // disables the down arrows.
    IBOQueryAuftrag = Positionsabfrage(transaktion,
        QStringLiteral("select * from MOV_ORDERS_POSITIONS where (ORDERID=:ID) and (DELCOMPLETE = 0) order by POSID"));
    // the quantity to deliver stays inside the quantity not yet delivered
    OffeneMengeBegrenzen(*IBOQueryAuftrag, "DELINPUTAMOUNT");
    DataSourceAuftrag = new ui::DataSource(*IBOQueryAuftrag, this);

    IBOQueryLieferschein = Positionsabfrage(
        transaktion, QStringLiteral("select * from MOV_DELIVERIES_POSITIONS where DELID=:ID order by POSID"));
    DataSourceLieferschein = new ui::DataSource(*IBOQueryLieferschein, this);

    // Holds the single head row of the note. It is requested live because the date and the address
    // are changed through this query.
    IBOQueryMOV_DELIVERIES = std::make_unique<fb::Query>(v, &transaktion);
    IBOQueryMOV_DELIVERIES->setSql(QStringLiteral("select * from MOV_DELIVERIES where ID=:ID"));
    IBOQueryMOV_DELIVERIES->setRequestLive(true);
    KopfdatumVorbelegen(*IBOQueryMOV_DELIVERIES, "DELDATE");

    auto* haupt = new QVBoxLayout(clientArea());
    haupt->setContentsMargins(6, 6, 6, 6);

    QGridLayout* obenLayout = nullptr;
    QWidget* oben = panel(clientArea(), QStringLiteral("Auftrag"), PanelKopfAuftrag, obenLayout);
    ComboAuftrag = ui::make<QComboBox>(oben, QStringLiteral("wwDBLookupComboAuftragsnummer"));
    QFont fett = ComboAuftrag->font();
    fett.setBold(true);
    ComboAuftrag->setFont(fett);
    ComboAuftrag->setMaxVisibleItems(30);
    ComboAuftrag->setMinimumContentsLength(15);
    ComboAuftrag->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    EditAuftragsdatum = ui::make<QLineEdit>(oben, QStringLiteral("EditAuftragsdatum"));
    EditAuftragsdatum->setReadOnly(true);
    obenLayout->addWidget(new QLabel(QStringLiteral("Auftragsnummer:"), oben), 0, 0);
    obenLayout->addWidget(ComboAuftrag, 0, 1);
    obenLayout->addWidget(new QLabel(QStringLiteral("Datum:"), oben), 1, 0);
    obenLayout->addWidget(EditAuftragsdatum, 1, 1);
    MemoKundenname = Anschriftsmemo(oben, "MemoKundenname");
    obenLayout->addWidget(new QLabel(QStringLiteral("Kundenname:"), oben), 2, 0);
    obenLayout->addWidget(MemoKundenname, 3, 0, 1, 2);
    cxGridAuftrag = ui::make<ui::DataGrid>(oben, QStringLiteral("cxGridAuftrag"));
    cxGridAuftragView = cxGridAuftrag->addView(QStringLiteral("cxGridAuftragView"));
    // the customer's order number, by the order of the row or by the note position's order number
    auto referenzSpalte = [this](bool nachNummer) {
        ui::GridColumn c = ui::gridColumn("CUSTORDERNO", QStringLiteral("Referenz-Nr. Kd."), 90);
        c.calc = [this, nachNummer](const ui::RowSource& q, int zeile) {
            const QVariant schluessel
                = q.value(zeile, q.fieldIndex(nachNummer ? QStringLiteral("ORDERNO") : QStringLiteral("ORDERID")));
            return QVariant(
                referenzen_.value((nachNummer ? QStringLiteral("N") : QStringLiteral("I")) + schluessel.toString()));
        };
        return c;
    };
    cxGridAuftragView->setDataSource(DataSourceAuftrag);
    cxGridAuftragView->setColumns({ Auswahl(), Nummer(), ui::gridColumn("ARTNO", QStringLiteral("Artikelnummer"), 80),
        ui::gridColumn("ARTDESCR", QStringLiteral("Artikelbezeichnung"), 110),
        ui::gridColumn("DELDATE", QStringLiteral("gepl. Lief.-term."), 80),
        Menge("DELINPUTAMOUNT", QStringLiteral("geliefert"), false),
        Menge("TMPAMOUNT", QStringLiteral("zu liefern"), true),
        Verborgen(ui::gridColumn("CUSTARTNO", QStringLiteral("Art.-Nr. d. Kd."), 80)),
        Verborgen(referenzSpalte(false)) });
    cxGridAuftragView->setEditable(true);
    Faerben(cxGridAuftragView, *IBOQueryAuftrag, "DELINPUTAMOUNT", TeilweiseGeliefert, false);
    obenLayout->addWidget(cxGridAuftrag, 0, 2, 4, 1);
    obenLayout->setColumnStretch(2, 1);
    haupt->addWidget(oben, 1);

    haupt->addLayout(
        Pfeilleiste(clientArea(), ActionAlleLiefern, ActionEinzelnLiefern, ActionEinzelnHoch, ActionAlleHoch));

    QGridLayout* untenLayout = nullptr;
    QWidget* unten = panel(clientArea(), QStringLiteral("Lieferschein"), PanelKopfLieferschein, untenLayout);
    LabelLieferscheinnummer = ui::make<QLabel>(unten, QStringLiteral("LabelLieferscheinnummer"));
    LabelLieferscheinnummer->setFont(fett);
    DateLieferdatum = ui::make<QDateEdit>(unten, QStringLiteral("DateLieferdatum"));
    DateLieferdatum->setCalendarPopup(true);
    DateLieferdatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    untenLayout->addWidget(new QLabel(QStringLiteral("Lieferscheinnummer:"), unten), 0, 0);
    untenLayout->addWidget(LabelLieferscheinnummer, 0, 1);
    untenLayout->addWidget(new QLabel(QStringLiteral("Datum:"), unten), 1, 0);
    untenLayout->addWidget(DateLieferdatum, 1, 1);
    MemoLieferanschrift = Anschriftsmemo(unten, "MemoLieferanschrift");
    untenLayout->addWidget(new QLabel(QStringLiteral("Lieferanschrift:"), unten), 2, 0);
    untenLayout->addWidget(MemoLieferanschrift, 3, 0, 1, 2);
    LinkLieferadresse = ui::make<ui::LinkLabel>(
        unten, QStringLiteral("LinkLieferadresse"), QStringLiteral("Lieferadresse ändern..."));
    untenLayout->addWidget(LinkLieferadresse, 4, 0, 1, 2);
    cxGridLieferschein = ui::make<ui::DataGrid>(unten, QStringLiteral("cxGridLieferschein"));
    cxGridLieferscheinView = cxGridLieferschein->addView(QStringLiteral("cxGridLieferscheinView"));
    cxGridLieferscheinView->setDataSource(DataSourceLieferschein);
    // A row of the note points to its order position with ORDPOSID, and the article texts come
    // from artikel_ under that ID. The index picks the text: 0 for ARTNO, 1 for ARTDESCR, 2 for
    // CUSTARTNO, the order in which artikelLaden selects them.
    auto artikelSpalte = [this](const char* feld, const QString& caption, int breite, int index) {
        ui::GridColumn c = ui::gridColumn(feld, caption, breite);
        c.calc = [this, index](const ui::RowSource& q, int zeile) {
            const QStringList w = artikel_.value(q.value(zeile, q.fieldIndex(QStringLiteral("ORDPOSID"))).toInt());
            // An ID that is not in the map gives an empty list; the size check then shows an empty
            // cell instead of reading past the end.
            return QVariant(index < w.size() ? w[index] : QString());
        };
        return c;
    };
    cxGridLieferscheinView->setColumns({ Auswahl(), Nummer(),
        artikelSpalte("xArtikelnummer", QStringLiteral("Artikelnummer"), 80, 0),
        artikelSpalte("xArtikelBezeichnung", QStringLiteral("Artikelbezeichnung"), 110, 1),
        ui::gridColumn("ORDERNO", QStringLiteral("aus Auftrag"), 66),
        Menge("INVINPUTAMOUNT", QStringLiteral("abgerechnet"), false),
        Menge("TMPAMOUNT", QStringLiteral("abzurechnen"), false),
        Verborgen(ui::gridColumn("INVCOMPLETE", QStringLiteral("INVCOMPLETE"), 50)), Verborgen(referenzSpalte(true)),
        Verborgen(artikelSpalte("xCustartno", QStringLiteral("Art.-Nr. d. Kd."), 80, 2)) });
    cxGridLieferscheinView->setEditable(true);
    Faerben(cxGridLieferscheinView, *IBOQueryLieferschein, "INVINPUTAMOUNT", TeilweiseAbgerechnet, false);
    // Spans five rows against four in the upper panel, because the address link takes a row of its
    // own here.
    untenLayout->addWidget(cxGridLieferschein, 0, 2, 5, 1);
    untenLayout->setColumnStretch(2, 1);
    haupt->addWidget(unten, 1);

    // The footer's actions have to exist before the connections below, because freigeben uses them
    // without a null check.
    knopfleisteBauen();

    // The signal also comes when the order already shown is picked again. Loading it once more
    // would run AuswahlAufheben on it and reopen its query, so an unchanged ID is ignored.
    connect(ComboAuftrag, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const int gewaehlt = ComboAuftrag->itemData(index).toInt();
        if (gewaehlt != auftragID_)
            AuftragLaden(gewaehlt);
    });
    // closing the list or Enter in the box goes on to the order grid
    ComboAuftrag->installEventFilter(this);
    ComboAuftrag->view()->installEventFilter(this);
    setEnterAsTab(true);
    setTabOrder(ComboAuftrag, cxGridAuftragView);
    connect(LinkLieferadresse, &QLabel::linkActivated, this, [this] { LieferadresseAendern(); });
    connect(DateLieferdatum, &QDateEdit::dateChanged, this, [this](const QDate& d) { lieferdatumGeaendert(d); });
    // Two sources with three signals each make six connections, so the actions follow when either
    // grid's query is opened, closed or refreshed.
    for (ui::DataSource* quelle : { DataSourceAuftrag, DataSourceLieferschein })
        for (auto signal : { &ui::DataSource::opened, &ui::DataSource::closed, &ui::DataSource::refreshed })
            connect(quelle, signal, this, [this] { freigeben(); });
}

// the footer: page view, print, the two invoices, OK and cancel
void TFormLieferscheinerstellung::knopfleisteBauen()
{
    using F = TFormLieferscheinerstellung;
    // The lambdas capture nothing and get the dialog as f, so one constant table can serve all
    // instances. addCommands has to run before addFooterButton, which needs the actions that the
    // table assigns to the members.
    static constexpr ui::Command<F> kFussBefehle[] = {
        { &F::ActionSeitenvorschau, "ActionSeitenvorschau", "Seiten&vorschau...", Qt::Key_F7,
            [](F& f) { f.Drucken(true); } },
        { &F::ActionDrucken, "ActionDrucken", "&Drucken...", Qt::Key_F8, [](F& f) { f.Drucken(false); } },
        { &F::ActionKomplettrechnung, "ActionKomplettrechnung", "&Komplettrechnung", Qt::Key_F2,
            [](F& f) { f.Komplettrechnung(); } },
        { &F::ActionTeilSammelrechnung, "ActionTeilSammelrechnung", "&Teil-/Sammelrechnung...", Qt::Key_F3,
            [](F& f) { f.TeilSammelrechnung(); } },
        { &F::ActionOK, "ActionOK", "&OK", Qt::Key_F11, [](F& f) { f.ActionOKExecute(); } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "&Abbrechen", Qt::Key_F12,
            [](F& f) {
                // FormCloseQuery reads this flag to let an existing note be left without its check
                // for positions, so it is set before the modal result.
                if (f.BestehenderLieferschein)
                    f.Abgebrochen = true;
                f.setModalResult(mrCancel);
            } },
    };
    ui::addCommands(actions(), *this, kFussBefehle);
    addFooterButton(ActionSeitenvorschau, QStringLiteral("RzBitBtnSeitenvorschau"));
    addFooterButton(ActionDrucken, QStringLiteral("RzBitBtnDrucken"));
    addFooterButton(ActionKomplettrechnung, QStringLiteral("RzBitBtnKomplettrechnung"));
    addFooterButton(ActionTeilSammelrechnung, QStringLiteral("RzBitBtnTeilSammelrechnung"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setSizeGripEnabled(false);
}

// Defined here because destroying the owned queries needs the complete type fb::Query, which this
// file includes.
TFormLieferscheinerstellung::~TFormLieferscheinerstellung() = default;

void TFormLieferscheinerstellung::FormShow()
{
    // Stands in when Global or its layout is missing. The reference below may point to it, so it
    // has to live until the end of the method.
    TAnwendungslayout standard;
    const TAnwendungslayout& layout = Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
    for (ui::GradientPanel* kopf : { PanelKopfAuftrag, PanelKopfLieferschein }) {
        kopf->setGradient(ui::toQColor(layout.Farbe_BackgroundFrameHeaderStart),
            ui::toQColor(layout.Farbe_BackgroundFrameHeaderEnd), ui::GradientDirection(int(layout.GradientDirection)));
        // panel does not hand out its caption label, so it is found as a child of the strip. It
        // gets the layout's caption colour to go with the new gradient.
        for (QLabel* titel : kopf->findChildren<QLabel*>()) {
            QPalette p = titel->palette();
            p.setColor(QPalette::WindowText, ui::toQColor(layout.Farbe_FontFrameCaption));
            titel->setPalette(p);
        }
    }
}

// Three ways lead from a choice in the box to AuftragLaden: the activated signal, the closing of
// the list and the box losing the focus. One choice can set off more than one of them, and the
// comparison with auftragID_ makes the later ones do nothing. The events are passed on to the base
// class in every case.
bool TFormLieferscheinerstellung::eventFilter(QObject* watched, QEvent* event)
{
    const bool liste = watched == ComboAuftrag->view();
    if (watched != ComboAuftrag && !liste)
        return ui::DialogBase::eventFilter(watched, event);
    // the box's own Enter (the dialog moves Enter on as Tab) and the list closing: the chosen
    // order is shown and the focus goes to its positions
    // (Enter itself moves on to the grid, the next control after the box)
    if (liste && event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(
            this, [this] { zumAuftragsgrid(); }, Qt::QueuedConnection);
    // leaving the box shows the order chosen in it
    if (watched == ComboAuftrag && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Opening the list takes the focus from the box as well, but with PopupFocusReason, which
        // the condition above leaves out. An empty box has no data and gives 0, so nothing is
        // loaded for it.
        const int gewaehlt = ComboAuftrag->currentData().toInt();
        if (gewaehlt > 0 && gewaehlt != auftragID_)
            AuftragLaden(gewaehlt);
    }
    return ui::DialogBase::eventFilter(watched, event);
}

// Called through the event queue when the list closes, so the box has finished taking over the
// choice before its current data is read here.
void TFormLieferscheinerstellung::zumAuftragsgrid()
{
    const int gewaehlt = ComboAuftrag->currentData().toInt();
    if (gewaehlt > 0 && gewaehlt != auftragID_)
        AuftragLaden(gewaehlt);
    // The grid of a locked order is disabled and could not take the focus, so the focus stays
    // where it is.
    if (inBearbeitung_)
        return;
    cxGridAuftrag->setEnabled(true);
    cxGridAuftragView->setFocus(Qt::OtherFocusReason);
}

void TFormLieferscheinerstellung::Oeffnen(int auftragID)
{
    // Here the note's ID is given and the order's is 0; AuftragLaden makes the same call the other
    // way round. Together they cover the positions of both grids.
    teilmengen::AuswahlAufheben(transaktion_, 0, LieferscheinID, 0);
    // printing and invoicing commit, which only an opener without a transaction of its own allows
    for (QAction* a : { ActionSeitenvorschau, ActionDrucken, ActionKomplettrechnung, ActionTeilSammelrechnung })
        a->setVisible(EigeneTransaktion);
    IBOQueryMOV_DELIVERIES->close();
    IBOQueryMOV_DELIVERIES->paramByName(QStringLiteral("ID")).setInteger(LieferscheinID);
    IBOQueryMOV_DELIVERIES->open();
    lieferanschriftZeigen();
    // Has to be set before AuftragLaden below, whose address display reads it.
    kundenLieferanschrift_ = true;
    feldwerte::Zeile auftrag(transaktion_.connection(), transaktion_,
        QStringLiteral("select ID, CUSTID from MOV_ORDERS where ID=:ID"), QStringLiteral("ID"), auftragID);
    ComboAuftrag->clear();
    fb::Cursor c(transaktion_.connection(), &transaktion_);
    // Lists the customer's orders of type 2 with ORDERDELSTATE below 2, highest number first. The
    // second branch keeps the order passed in on the list in any case: with state 2 it fails the
    // first branch but is still found by its ID.
    c.setSql(QStringLiteral("select ID, ORDERNO, ORDERDATE, CUSTKIND, CUSTID, CONTACTID, NAME1, ORDERCATEGORY  from "
                            "MOV_ORDERS where (((ORDERDELSTATE < 2) and (ORDERTYPE = 2) and (CUSTID = :CUSTID)) or "
                            "(ID = :ID)) order by ORDERNO desc"));
    c.paramByName(QStringLiteral("CUSTID")).setValue(auftrag["CUSTID"]);
    c.paramByName(QStringLiteral("ID")).setInteger(auftragID);
    for (c.open(); !c.eof(); c.next())
        // the list's columns: number and date 15 characters wide, the name 35
        ComboAuftrag->addItem(feldwerte::text(c, "ORDERNO").leftJustified(15)
                + rtl::DateToStr(feldwerte::wert(c, "ORDERDATE").toDate()).leftJustified(15)
                + feldwerte::text(c, "NAME1").left(35),
            feldwerte::wert(c, "ID"));
    // 65 is the sum of the columns above: 15 + 15 + 35 characters. leftJustified pads but does not
    // cut, so an order number longer than 15 characters would push the date and name to the right.
    ComboAuftrag->view()->setMinimumWidth(ComboAuftrag->fontMetrics().averageCharWidth() * 65);
    IBOQueryLieferschein->paramByName(QStringLiteral("ID")).setInteger(LieferscheinID);
    // The note's article columns are looked up in artikel_, so it has to be filled before the rows
    // appear.
    artikelLaden();
    IBOQueryLieferschein->open();
    // findData gives -1 when the order is not on the list; then the first entry, the one with the
    // highest ORDERNO, is loaded. An empty list loads no order.
    const int index = ComboAuftrag->findData(auftragID);
    if (ComboAuftrag->count() > 0)
        AuftragLaden(ComboAuftrag->itemData(index >= 0 ? index : 0).toInt());
    freigeben();
}

void TFormLieferscheinerstellung::AuftragLaden(int auftragID)
{
    // Set at the start, and the box is moved to the same order soon after, so that the message
    // further down cannot start a second load: when it takes the focus from the box, the event
    // filter finds both IDs equal.
    auftragID_ = auftragID;
    teilmengen::AuswahlAufheben(transaktion_, auftragID, 0, 0);
    const int index = ComboAuftrag->findData(auftragID);
    if (index >= 0)
        ComboAuftrag->setCurrentIndex(index);
    feldwerte::Zeile a(transaktion_.connection(), transaktion_,
        QStringLiteral("select ID, ORDERDATE, CUSTORDERNO from MOV_ORDERS where ID=:ID"), QStringLiteral("ID"),
        auftragID);
    // Entered before the positions are opened, so that their hidden reference column finds the
    // number under the order's ID.
    referenzen_.insert(QStringLiteral("I%1").arg(auftragID), text(a["CUSTORDERNO"]));
    EditAuftragsdatum->setText(rtl::DateToStr(a["ORDERDATE"].toDate()));
    auftragsanschriftZeigen(auftragID);
    IBOQueryAuftrag->close();
    IBOQueryAuftrag->paramByName(QStringLiteral("ID")).setInteger(auftragID);
    IBOQueryAuftrag->open();
    // Checked once the positions are open, so a locked order can still be read. Its grid is then
    // disabled and freigeben blocks the down arrows.
    inBearbeitung_ = DataModuleVorgaenge->AuftragDatenSatzInBearbeitung(auftragID, &transaktion_, false);
    if (inBearbeitung_)
        MeldungAnzeigen(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"));
    cxGridAuftrag->setEnabled(!inBearbeitung_);
    freigeben();
}

// Two sources fill the same arrays: the order itself for a deleted customer, otherwise the
// customer's record and its contact. The formatting call at the end does not need to know which
// one was used.
void TFormLieferscheinerstellung::auftragsanschriftZeigen(int auftragID)
{
    fb::Connection& v = transaktion_.connection();
    feldwerte::Zeile auftrag(v, transaktion_,
        QStringLiteral("select ID, CUSTKIND, CUSTID, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, "
                       "CITY, CONTACTADDR, CONTACTTITLE, CONTACTNAME1, CONTACTNAME2 from MOV_ORDERS where ID=:ID"),
        QStringLiteral("ID"), auftragID);
    const int kunde = auftrag["CUSTID"].toInt();
    QString a[9], k[4];
    // The order of the names matters, because the values are passed on by index: a[2] is NAME1,
    // a[5] the street and a[6] the country. A change here has to be matched in the call at the
    // end.
    const char* const anschrift[]
        = { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" };
    if (kunde == kopffelder::GeloeschterKunde) {
        // a deleted customer's order keeps its own address
        for (int i = 0; i < 9; ++i)
            a[i] = text(auftrag[anschrift[i]]);
        const char* const kontakt[] = { "CONTACTADDR", "CONTACTTITLE", "CONTACTNAME1", "CONTACTNAME2" };
        for (int i = 0; i < 4; ++i)
            k[i] = text(auftrag[kontakt[i]]);
    } else {
        // the customer's delivery address when the dialog opens, the main address after a change
        const QString praefix = kundenLieferanschrift_ ? QStringLiteral("DEL") : QString();
        // The aliases let one loop read both kinds of address. With the prefix the list holds
        // "DELNAME1 as NAME1", without it "NAME1 as NAME1", and the value is read as NAME1 either
        // way.
        QStringList spalten;
        for (const char* feld : anschrift)
            spalten << praefix + QLatin1String(feld) + QStringLiteral(" as ") + QLatin1String(feld);
        feldwerte::Zeile c(v, transaktion_,
            QStringLiteral("select ID, %1, CONTACTIDORD from BAS_CUSTOMERS where ID=:ID")
                .arg(spalten.join(QStringLiteral(", "))),
            QStringLiteral("ID"), kunde);
        for (int i = 0; i < 9; ++i)
            a[i] = text(c[anschrift[i]]);
        // A customer with no contact in CONTACTIDORD is looked up with ID 0, so the parameter is
        // not null.
        feldwerte::Zeile p(v, transaktion_,
            QStringLiteral(
                "select ID, CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2 from BAS_CUSTOMERS_CONTACTS where ID=:ID"),
            QStringLiteral("ID"), c["CONTACTIDORD"].isNull() ? QVariant(0) : c["CONTACTIDORD"]);
        const char* const kontakt[] = { "CONTADDR", "CONTTITLE", "CONTNAME1", "CONTNAME2" };
        for (int i = 0; i < 4; ++i)
            k[i] = text(p[kontakt[i]]);
    }
    // Used up by the first address after opening, even if that was a deleted customer's. Orders
    // chosen later in the same dialog show the main address.
    kundenLieferanschrift_ = false;
    MemoKundenname->setPlainText(AnschriftFormatierenNachVorlage(
        auftrag["CUSTKIND"].toInt(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], k[0], k[1], k[2], k[3]));
}

void TFormLieferscheinerstellung::lieferanschriftZeigen()
{
    KopfZeigen(
        *IBOQueryMOV_DELIVERIES, "DELNO", "DELDATE", LabelLieferscheinnummer, DateLieferdatum, MemoLieferanschrift);
}

void TFormLieferscheinerstellung::lieferdatumGeaendert(const QDate& datum)
{
    // the date can not be emptied: an invalid one goes back to the stored date
    if (!KopfdatumAendern(*IBOQueryMOV_DELIVERIES, "DELDATE", datum))
        lieferanschriftZeigen();
}

// The head is shown again whether or not the address was changed, so the memo matches the query in
// both cases.
void TFormLieferscheinerstellung::LieferadresseAendern()
{
    KopfadresseAendern(*IBOQueryMOV_DELIVERIES, 1);
    lieferanschriftZeigen();
}

// Saves open rows before it looks, so the answer rests on stored positions. grund completes the
// last sentence of the message, which is why callers pass just its ending.
bool TFormLieferscheinerstellung::positionenVorhanden(const QString& caption, const QString& grund)
{
    beidePosten();
    if (IBOQueryLieferschein->active() && !IBOQueryLieferschein->isEmpty())
        return true;
    ui::showMessage({ ui::Icon::Information, caption,
        QStringLiteral("Bei diesem Lieferschein sind keine Positionen angelegt worden!\n\r\n\rAus diesem Grund kann ")
            + grund,
        ui::buttons(ui::Ok) });
    return false;
}

// Brings the dialog up to date after printing or invoicing. The lookups are filled before the
// grids are refreshed, since the calculated columns read them, and a query that is not open stays
// closed.
void TFormLieferscheinerstellung::neuLesen()
{
    artikelLaden();
    for (fb::Query* q : { IBOQueryMOV_DELIVERIES.get(), IBOQueryAuftrag.get(), IBOQueryLieferschein.get() })
        if (q->active())
            q->refresh();
    lieferanschriftZeigen();
    freigeben();
}

void TFormLieferscheinerstellung::Drucken(bool vorschau)
{
    ui::WaitCursor warten;
    if (!positionenVorhanden(QStringLiteral("Druck erstellen..."), QStringLiteral("kein Druck erstellt werden!")))
        return;
    // the print probes the note with a fresh snapshot, which commits the dialog's work first
    const int ergebnis = vorschau ? LieferscheinDrucken(LieferscheinID, true, true, true, true)
                                  : LieferscheinDrucken(LieferscheinID, false, true, false, true);
    // A result above 0 is taken as committed: cancelling could no longer take the note back, so
    // Cancel is disabled. With 0 or less both stay as they were.
    if (ergebnis > 0) {
        Festgeschrieben = true;
        ActionAbbrechen->setEnabled(false);
    }
    neuLesen();
}

// Gate for both kinds of invoice: with no position on the note nothing is committed, and the false
// result makes the caller stop.
bool TFormLieferscheinerstellung::festschreibenFuerRechnung()
{
    if (!positionenVorhanden(
            QStringLiteral("Rechnung erstellen..."), QStringLiteral("keine Rechnung erstellt werden!")))
        return false;
    // A transaction lent by the opener is left for the opener to end; the dialog commits just its
    // own.
    if (EigeneTransaktion)
        transaktion_.commit();
    Festgeschrieben = true;
    return true;
}

void TFormLieferscheinerstellung::Komplettrechnung()
{
    ui::WaitCursor warten;
    if (!festschreibenFuerRechnung())
        return;
    // Disabled right after the commit, because cancelling cannot undo it, whatever comes of the
    // invoice.
    ActionAbbrechen->setEnabled(false);
    LieferscheinKomplettrechnung(LieferscheinID, true, nullptr, 1, 0);
    neuLesen();
}

void TFormLieferscheinerstellung::TeilSammelrechnung()
{
    ui::WaitCursor warten;
    if (!festschreibenFuerRechnung())
        return;
    // The result decides about this dialog: true closes it with mrOk, false leaves it open. The
    // data is reread in both cases, as the invoice step may have changed the positions.
    const bool behalten = Teilrechnung(LieferscheinID, 0, QStringLiteral("LieferscheinerstellungFormular"));
    ActionAbbrechen->setEnabled(false);
    neuLesen();
    if (behalten)
        setModalResult(mrOk);
}

void TFormLieferscheinerstellung::FormCloseQuery(int result, bool& canClose)
{
    (void)result;
    // Has to come before the test for an empty note, because it saves open edits and can still
    // move quantities onto the note.
    UebertragBeimSchliessen();
    // A new note may be closed without positions. An existing one may be left empty just by
    // cancelling; otherwise the dialog stays open.
    if (BestehenderLieferschein && !Abgebrochen && IBOQueryLieferschein->isEmpty()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Daten..."),
            QStringLiteral("Ein Lieferschein muss mindestens eine Artikelposition besitzen!"), ui::buttons(ui::Ok) });
        canClose = false;
    }
}

void TFormLieferscheinerstellung::artikelLaden()
{
    artikel_.clear();
    fb::Cursor c(transaktion_.connection(), &transaktion_);
    c.setSql(QStringLiteral("select ID, ARTNO, ARTDESCR, CUSTARTNO from MOV_ORDERS_POSITIONS where ID in (select "
                            "ORDPOSID from MOV_DELIVERIES_POSITIONS where DELID = :DELID)"));
    c.paramByName(QStringLiteral("DELID")).setInteger(LieferscheinID);
    ArtikelLesen(c, artikel_);
    // the customer's order numbers of the orders on the note
    fb::Cursor r(transaktion_.connection(), &transaktion_);
    r.setSql(QStringLiteral("select ORDERNO, CUSTORDERNO from MOV_ORDERS where (ORDERTYPE = 2) and ORDERNO in (select "
                            "ORDERNO from MOV_DELIVERIES_POSITIONS where DELID = :DELID)"));
    r.paramByName(QStringLiteral("DELID")).setInteger(LieferscheinID);
    for (r.open(); !r.eof(); r.next())
        referenzen_.insert(QStringLiteral("N") + feldwerte::text(r, "ORDERNO"), feldwerte::text(r, "CUSTORDERNO"));
}

// The steps that follow work on the tables by SQL and would miss an edit still open in a grid row,
// so both queries are saved first.
void TFormLieferscheinerstellung::beidePosten()
{
    OffeneZeilenSpeichern({ IBOQueryAuftrag.get(), IBOQueryLieferschein.get() });
}

// Frame for the arrow steps, whose order matters. Edits are saved before schritt reads the tables,
// the article lookup is refilled before the rows that need it are reread, and freigeben comes last
// because it tests both queries for rows.
void TFormLieferscheinerstellung::verschieben(const std::function<void()>& schritt)
{
    beidePosten();
    schritt();
    artikelLaden();
    IBOQueryAuftrag->refresh();
    IBOQueryLieferschein->refresh();
    freigeben();
}

void TFormLieferscheinerstellung::GewaehltePositionenLiefern(bool alle)
{
    // Capturing by reference works because verschieben runs the step before it returns.
    verschieben([&] { teilmengen::GewaehltePositionenLiefern(transaktion_, auftragID_, LieferscheinID, alle); });
}

void TFormLieferscheinerstellung::GewaehltePositionenRueckgaengig(bool alle)
{
    // Takes no order ID, unlike delivering: the note can hold positions from several orders, and
    // they are taken back by the note's ID.
    verschieben([&] { teilmengen::LieferpositionenRueckgaengig(transaktion_, LieferscheinID, alle); });
}

void TFormLieferscheinerstellung::UebertragBeimSchliessen()
{
    beidePosten();
    // with nothing on the note yet a changed quantity is not delivered on closing: a new note
    // is only made by the arrows
    if (auftragID_ <= 0 || inBearbeitung_ || !IBOQueryLieferschein->active() || IBOQueryLieferschein->isEmpty())
        return;
    // a row whose "zu liefern" no longer matches its open quantity was changed without an arrow
    fb::Statement s(transaktion_.connection(), &transaktion_);
    // Example: of 10 ordered, 4 are delivered and 6 are to be delivered; 6 + 4 = 10, so the row is
    // left alone. If the 6 was changed to 5, 5 + 4 = 9 differs from 10 and the row is marked for
    // the transfer. A row with a null amount is not marked, because the comparison is then
    // unknown.
    s.setSql(QStringLiteral("update MOV_ORDERS_POSITIONS set TMPSELECT = 1 where (ORDERID = :ID) and (DELCOMPLETE = "
                            "0) and (TMPAMOUNT + DELINPUTAMOUNT <> INPUTAMOUNT)"));
    s.paramByName(QStringLiteral("ID")).setInteger(auftragID_);
    s.execute();
    // Without a marked row the transfer is skipped, and with it the rereading of both grids.
    if (s.rowsAffected() > 0)
        GewaehltePositionenLiefern(false);
}

// A query that is not open counts as empty, so this can also be called while Oeffnen is still
// loading. The lock on the order affects the down arrows; the up arrows depend on the note alone.
void TFormLieferscheinerstellung::freigeben()
{
    const bool auftrag = IBOQueryAuftrag->active() && !IBOQueryAuftrag->isEmpty();
    const bool lieferschein = IBOQueryLieferschein->active() && !IBOQueryLieferschein->isEmpty();
    ActionAlleLiefern->setEnabled(auftrag && !inBearbeitung_);
    ActionEinzelnLiefern->setEnabled(auftrag && !inBearbeitung_);
    ActionEinzelnHoch->setEnabled(lieferschein);
    ActionAlleHoch->setEnabled(lieferschein);
    // An existing note keeps OK enabled even without positions; FormCloseQuery then explains why
    // it cannot be closed. For a new note OK waits for the first position.
    ActionOK->setEnabled(lieferschein || BestehenderLieferschein);
    for (QAction* a : { ActionSeitenvorschau, ActionDrucken, ActionKomplettrechnung, ActionTeilSammelrechnung })
        a->setEnabled(lieferschein);
}

void TFormLieferscheinerstellung::ActionOKExecute()
{
    // Saves open edits before closing starts, so the comparison in UebertragBeimSchliessen sees
    // the quantities as last entered.
    beidePosten();
    setModalResult(mrOk);
}
