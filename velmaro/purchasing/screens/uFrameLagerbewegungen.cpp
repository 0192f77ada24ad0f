/*
 * Shows the stock movements of either one article or one purchase order in two grid views over two
 * queries, and lets the user add, edit or delete movements through dialogs defined elsewhere. The
 * stored article and order ids decide the mode, and the mode picks the query, the view, the
 * transaction and which actions are open. SetzeFilter stores the ids, Aktivieren opens the
 * matching query, and Deaktivieren closes both. After a change reported as 1, the list is reread
 * and the focus restored. The free functions at the end host the frame in a modal dialog or on a
 * tab page, and call SetzeFilter before Aktivieren.
 */
#include "velmaro/purchasing/screens/uFrameLagerbewegungen.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/purchasing/screens/uFormLagerbewegungenBearbeiten.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Captions contain umlauts, as in "Löschen", so literals are read as UTF-8. The column helper
// below uses QLatin1String for field names, which are plain ASCII.
QString S(const char* t)
{
    return QString::fromUtf8(t);
}

ui::GridColumn spalte(const char* feld, const char* caption, int breite)
{
    return ui::gridColumn(QLatin1String(feld), S(caption), breite);
}

ui::GridColumn datum()
{
    ui::GridColumn c = spalte("MOVDATE", "Datum", 90);
    c.displayFormat = S("dd.MM.yyyy");
    return c;
}

// The pattern groups thousands and prints at most two decimals, so whole quantities carry no
// trailing zeros.
ui::GridColumn anzahl()
{
    ui::GridColumn c = spalte("AMOUNT", "Anzahl", 80);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.displayFormat = S("#,##0.##");
    return c;
}

// The ID column is part of both views but stays hidden from the user.
ui::GridColumn kennung()
{
    ui::GridColumn c = spalte("ID", "ID", 50);
    c.visibility = ui::ColumnVisibility::Never;
    return c;
}

} // namespace

// One callback shared by all instances of the frame, returned by reference so that other code can
// assign it. It is empty until then, so callers must test it before the call, as aktualisieren
// does.
std::function<void()>& TFrameLagerbewegungen::BestellungenAktualisieren()
{
    static std::function<void()> f;
    return f;
}

TFrameLagerbewegungen::TFrameLagerbewegungen(QWidget* parent)
    : ui::Frame(parent)
    , actions_(new ui::ActionList(this))
{
    setObjectName(S("FrameLagerbewegungen"));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IBOQueryArtikel = std::make_unique<fb::Query>(c, &DataModuleMain->IB_TransactionMain());
    // PURCHASEPOSID and DELPOSID have no grid column, but ActionsEnablen looks them up by name.
    // Dropped from the select, they would count as 0 there and document-bound movements would
    // become editable. The outer joins keep movements that have neither a purchase-order line nor
    // a delivery note.
    IBOQueryArtikel->setSql(
        S("select MOV_STOCKMOVEMENTS.ID, MOV_STOCKMOVEMENTS.LOCATION, MOV_STOCKMOVEMENTS.MOVDATE, "
          "MOV_STOCKMOVEMENTS.ARTID, MOV_STOCKMOVEMENTS.AMOUNT, MOV_STOCKMOVEMENTS.DESCRIPTION, "
          "MOV_STOCKMOVEMENTS.PURCHASEPOSID, MOV_STOCKMOVEMENTS.DELPOSID, MOV_STOCKMOVEMENTS.EDITUSER, "
          "MOV_STOCKMOVEMENTS.EDITDATE, MOV_PURCHASE_POSITIONS.PURCHASENO, MOV_DELIVERIES.DELNO\n"
          "from MOV_STOCKMOVEMENTS\n"
          " left outer join MOV_PURCHASE_POSITIONS on (MOV_STOCKMOVEMENTS.PURCHASEPOSID = MOV_PURCHASE_POSITIONS.ID)\n"
          " left outer join MOV_DELIVERIES_POSITIONS on (MOV_STOCKMOVEMENTS.DELPOSID = MOV_DELIVERIES_POSITIONS.ID)\n"
          " left outer join MOV_DELIVERIES on (MOV_DELIVERIES_POSITIONS.DELID = MOV_DELIVERIES.ID)\n"
          "where MOV_STOCKMOVEMENTS.ARTID = :ARTID\n"
          "order by MOV_STOCKMOVEMENTS.MOVDATE"));
    IBOQueryArtikel->setKeyLinks({ S("ID") });
    IBOQueryBestellung = std::make_unique<fb::Query>(c, &DataModuleMain->IB_TransactionMain());
    // Movements are reached through the lines of the order, so one without a PURCHASEPOSID does
    // not appear here. This query keeps the main transaction for good; only the article query is
    // switched to another one in Aktivieren.
    IBOQueryBestellung->setSql(
        S("select MOV_STOCKMOVEMENTS.ID, MOV_STOCKMOVEMENTS.MOVDATE, MOV_STOCKMOVEMENTS.AMOUNT, "
          "MOV_STOCKMOVEMENTS.DESCRIPTION, BAS_ARTICLES.ARTNO, BAS_ARTICLES.DESCRIPTION as ARTDESCR\n"
          "from MOV_STOCKMOVEMENTS\n"
          " inner join BAS_ARTICLES on (MOV_STOCKMOVEMENTS.ARTID = BAS_ARTICLES.ID)\n"
          "where (PURCHASEPOSID in (select ID from MOV_PURCHASE_POSITIONS where PURCHASEID = :PURCHASEID))\n"
          "order by MOV_STOCKMOVEMENTS.MOVDATE"));
    IBOQueryBestellung->setKeyLinks({ S("ID") });
    DataSourceArtikel = new ui::DataSource(*IBOQueryArtikel, this);
    DataSourceBestellung = new ui::DataSource(*IBOQueryBestellung, this);

    ActionNeu = actions_->add(S("ActionNeu"), S("Neu..."), QKeySequence(Qt::Key_F10), [this] { Neu(); });
    ActionBearbeiten
        = actions_->add(S("ActionBearbeiten"), S("Bearbeiten..."), QKeySequence(Qt::Key_F11), [this] { Bearbeiten(); });
    ActionLoeschen
        = actions_->add(S("ActionLoeschen"), S("Löschen"), QKeySequence(Qt::Key_F12), [this] { Loeschen(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxGridLagerbewegungen = ui::make<ui::DataGrid>(this, S("cxGridLagerbewegungen"));
    cxGridLagerbewegungenArtikel = cxGridLagerbewegungen->addView(S("cxGridLagerbewegungenDBTableViewArtikel"));
    cxGridLagerbewegungenArtikel->setDataSource(DataSourceArtikel);
    ui::GridColumn anmerkung = spalte("DESCRIPTION", "Anmerkung", 260);
    cxGridLagerbewegungenArtikel->setColumns({ datum(), anzahl(), anmerkung, spalte("DELNO", "aus Lieferschein", 100),
        spalte("PURCHASENO", "aus Bestellung", 100), kennung() });
    cxGridLagerbewegungenBestellung = cxGridLagerbewegungen->addView(S("cxGridLagerbewegungenDBTableViewBestellung"));
    cxGridLagerbewegungenBestellung->setDataSource(DataSourceBestellung);
    cxGridLagerbewegungenBestellung->setColumns({ spalte("ARTNO", "Artikel-Nr.", 100),
        spalte("ARTDESCR", "Artikelbeschreibung", 220), datum(), anzahl(), anmerkung, kennung() });
    auto* menue = new QMenu(this);
    menue->setObjectName(S("PopupMenu1"));
    menue->addActions({ ActionNeu, ActionBearbeiten, ActionLoeschen });
    menue->setDefaultAction(ActionBearbeiten);
    for (ui::GridView* v : { cxGridLagerbewegungenArtikel, cxGridLagerbewegungenBestellung }) {
        v->setEditable(false);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QWidget::customContextMenuRequested, this,
            [menue, v](const QPoint& p) { menue->popup(v->viewport()->mapToGlobal(p)); });
        // A double click goes through the action, so rows locked by ActionsEnablen stay closed to
        // it as well.
        v->onDblClick = [this](const QModelIndex&) {
            if (ActionBearbeiten->isEnabled())
                ActionBearbeiten->trigger();
        };
        // Whether a movement may be changed depends on the row, so the actions are worked out
        // again at each change of focus.
        v->onFocusedRowChanged = [this] { ActionsEnablen(); };
    }
    layout->addWidget(cxGridLagerbewegungen, 1);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(4, 4, 4, 4);
    knoepfe->addStretch(1);
    for (QAction* a : { ActionNeu, ActionBearbeiten, ActionLoeschen }) {
        auto* b = new QPushButton(a->text(), this);
        // Cuts the six letters of "Action" off the name: "ActionNeu" gives "ButtonNeu".
        b->setObjectName(S("Button") + a->objectName().mid(6));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // The buttons copy the state of their action whenever it changes, so code elsewhere needs
        // to switch only the action.
        connect(a, &QAction::changed, b, [a, b] {
            b->setEnabled(a->isEnabled());
            b->setVisible(a->isVisible());
        });
        if (a == ActionNeu)
            ButtonNeu = b;
        knoepfe->addWidget(b);
    }
    layout->addLayout(knoepfe);
    // The actions stay suspended until Aktivieren resumes them.
    actions_->suspend();
}

// The data sources are children of the frame and are deleted by the base class, after the query
// members are already gone. They are therefore detached from their queries first.
TFrameLagerbewegungen::~TFrameLagerbewegungen()
{
    DataSourceArtikel->clearDataSet();
    DataSourceBestellung->clearDataSet();
}

fb::Query& TFrameLagerbewegungen::liste() const
{
    return Bestellmodus() ? *IBOQueryBestellung : *IBOQueryArtikel;
}

// In article mode this is the transaction handed to Aktivieren, or the main one if that was null.
// The pointer is not owned, so the caller must keep the transaction alive while the frame is
// active.
fb::Transaction& TFrameLagerbewegungen::transaktion() const
{
    // purchase-order mode works in the main transaction, which commits what is posted
    if (Bestellmodus() || !transaktion_)
        return DataModuleMain->IB_TransactionMain();
    return *transaktion_;
}

void TFrameLagerbewegungen::Aktivieren(int artikelID, int bestellungID, fb::Transaction* t)
{
    const ui::WaitCursor sanduhr;
    actions_->resume();
    // Must be set before the article query is prepared, because transaktion() reads it there.
    transaktion_ = t;
    artikelID_ = artikelID > 0 ? artikelID : 0;
    // A positive article id wins over the order: 17 and 5 give article 17 and order 0, while 0 and
    // 5 give article 0 and order 5.
    bestellungID_ = artikelID_ > 0 ? 0 : bestellungID;
    try {
        if (artikelID_ > 0) {
            // The query is closed before its transaction and parameter change, so a repeated
            // activation reads the rows again.
            IBOQueryArtikel->close();
            IBOQueryArtikel->setTransaction(&transaktion());
            IBOQueryArtikel->paramByName(S("ARTID")).setInteger(artikelID_);
            IBOQueryArtikel->open();
            cxGridLagerbewegungen->setActiveView(cxGridLagerbewegungenArtikel);
        } else {
            IBOQueryBestellung->close();
            IBOQueryBestellung->paramByName(S("PURCHASEID")).setInteger(bestellungID_);
            IBOQueryBestellung->open();
            cxGridLagerbewegungen->setActiveView(cxGridLagerbewegungenBestellung);
        }
    } catch (const std::exception&) {
        // an empty list rather than an error while a tab opens
    }
    ActionNeu->setVisible(!Bestellmodus());
    ActionsEnablen();
}

// Reopens a query only if it is already active, and neither switches the view nor opens a closed
// list. On a new frame it thus just stores the ids, and Aktivieren does the rest.
void TFrameLagerbewegungen::SetzeFilter(int artikelID, int bestellungID)
{
    if (artikelID > 0) {
        artikelID_ = artikelID;
        bestellungID_ = 0;
        ActionNeu->setVisible(true);
        if (IBOQueryArtikel->active()) {
            IBOQueryArtikel->close();
            IBOQueryArtikel->paramByName(S("ARTID")).setInteger(artikelID);
            IBOQueryArtikel->open();
        }
    } else {
        bestellungID_ = bestellungID;
        artikelID_ = 0;
        ActionNeu->setVisible(false);
        if (IBOQueryBestellung->active()) {
            IBOQueryBestellung->close();
            IBOQueryBestellung->paramByName(S("PURCHASEID")).setInteger(bestellungID);
            IBOQueryBestellung->open();
        }
    }
    ActionsEnablen();
}

void TFrameLagerbewegungen::Deaktivieren()
{
    actions_->suspend();
    IBOQueryArtikel->close();
    IBOQueryBestellung->close();
}

// Returns 0 when the list is closed or no row with a valid key has the focus; callers treat 0 as
// "no movement".
int TFrameLagerbewegungen::aktuelleID() const
{
    ui::GridView* v = Bestellmodus() ? cxGridLagerbewegungenBestellung : cxGridLagerbewegungenArtikel;
    if (!liste().active())
        return 0;
    return v->focusedKey().toInt();
}

void TFrameLagerbewegungen::ActionsEnablen()
{
    bool moeglich = aktuelleID() > 0;
    if (moeglich && !Bestellmodus()) {
        // movements of a delivery note or a purchase-order line belong to their documents
        const int zeile = cxGridLagerbewegungenArtikel->sourceRowOf(cxGridLagerbewegungenArtikel->focusedRow());
        fb::Query& q = *IBOQueryArtikel;
        auto id = [&](const char* feld) {
            const int i = q.fieldIndex(QLatin1String(feld));
            // A missing field, no focused row and a null value all count as 0, meaning no link to
            // a document.
            return i < 0 || zeile < 0 ? 0 : q.value(zeile, i).toInt();
        };
        // With PURCHASEPOSID 12 the first test fails and the movement is locked; with both at 0 it
        // can be edited and deleted. In purchase-order mode this test is skipped.
        moeglich = id("PURCHASEPOSID") <= 0 && id("DELPOSID") <= 0;
    }
    actions_->setEnabled(ActionBearbeiten, moeglich);
    actions_->setEnabled(ActionLoeschen, moeglich);
    actions_->setEnabled(ActionNeu, !Bestellmodus() && artikelID_ > 0);
}

void TFrameLagerbewegungen::aktualisieren()
{
    // The key is taken before the refresh, since the focused row may be gone afterwards.
    const QVariant id = aktuelleID();
    liste().refresh();
    ui::GridView* v = Bestellmodus() ? cxGridLagerbewegungenBestellung : cxGridLagerbewegungenArtikel;
    // After a deletion the old key is no longer found, so the first row gets the focus.
    if (!v->focusKey(id))
        v->focusFirst();
    ActionsEnablen();
    // Only movements of an order trigger the callback, and only after this list is up to date.
    if (Bestellmodus() && BestellungenAktualisieren()) {
        try {
            BestellungenAktualisieren()();
        } catch (const std::exception&) {
            // the purchase-order list catches up with its next refresh
        }
    }
}

// The dialog functions return 1 when something was changed; any other result leaves the list as it
// is.
void TFrameLagerbewegungen::Neu()
{
    if (LagerbewegungenNeu(artikelID_, Bestellmodus() ? bestellungID_ : 0, transaktion()) == 1)
        aktualisieren();
}

void TFrameLagerbewegungen::Bearbeiten()
{
    const int id = aktuelleID();
    // The action's state is checked again because this method can also be called directly, past
    // the button and the menu.
    if (id <= 0 || !ActionBearbeiten->isEnabled())
        return;
    if (LagerbewegungenBearbeiten(artikelID_, Bestellmodus() ? bestellungID_ : 0, id, transaktion()) == 1)
        aktualisieren();
}

void TFrameLagerbewegungen::Loeschen()
{
    const int id = aktuelleID();
    if (id <= 0 || !ActionLoeschen->isEnabled())
        return;
    if (LagerbewegungenLoeschen(id, transaktion()) == 1)
        aktualisieren();
}

// Returns 1 if the dialog ended with mrOk, 0 for any other ending such as the close button, and
// 255 after an exception, which is reported here and not passed on.
int LagerbewegungenZeigen(int artikelID, int bestellungID, fb::Transaction* transaktion)
{
    try {
        ui::DialogBase form(ui::mainWindow());
        form.setObjectName(S("FormLagerbewegungen"));
        form.setWindowTitle(S("Lagerbewegungen..."));
        form.resize(640, 400);
        auto* layout = new QVBoxLayout(form.clientArea());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* frame = new TFrameLagerbewegungen(form.clientArea());
        layout->addWidget(frame);
        QAction* schliessen = form.actions().add(S("ActionSchliessen"), S("Schließen"), QKeySequence(Qt::Key_F12),
            [&form] { form.setModalResult(ui::DialogBase::mrCancel); });
        form.addFooterButton(schliessen, S("RzBitBtnSchliessen"), true);
        frame->SetzeFilter(artikelID, bestellungID);
        frame->Aktivieren(artikelID, bestellungID, transaktion);
        const int ergebnis = ui::execModal(form);
        // The queries are closed while the dialog still exists; the frame itself goes with the
        // dialog.
        frame->Deaktivieren();
        return ergebnis == ui::DialogBase::mrOk ? 1 : 0;
    } catch (const std::exception&) {
        ui::showMessage({ ui::Icon::Error, S("Fehler..."),
            S("In der Funktion \"LagerbewegungenZeigen\" ist ein Fehler aufgetreten.") });
        return 255;
    }
}

namespace {

TFrameLagerbewegungen* seitenFrame(QWidget* seite)
{
    // Each page keeps one frame, created at the first activation and reused later. Only direct
    // children are searched, so a frame nested deeper in the page is not taken by mistake.
    auto* frame = seite->findChild<TFrameLagerbewegungen*>(QString(), Qt::FindDirectChildrenOnly);
    if (!frame) {
        frame = new TFrameLagerbewegungen(seite);
        auto* layout = seite->layout() ? seite->layout() : new QVBoxLayout(seite);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
    }
    return frame;
}

} // namespace

void LagerbewegungenSeiteAktivieren(QWidget* seite, int artikelID, int bestellungID, fb::Transaction* transaktion)
{
    if (!seite)
        return;
    TFrameLagerbewegungen* frame = seitenFrame(seite);
    frame->SetzeFilter(artikelID, bestellungID);
    frame->Aktivieren(artikelID, bestellungID, transaktion);
    frame->show();
}

// Looks the frame up without creating one, so a page that was never activated is left untouched.
// The frame stays on the page, ready for the next activation.
void LagerbewegungenSeiteDeaktivieren(QWidget* seite)
{
    if (!seite)
        return;
    if (auto* frame = seite->findChild<TFrameLagerbewegungen*>(QString(), Qt::FindDirectChildrenOnly))
        frame->Deaktivieren();
}
