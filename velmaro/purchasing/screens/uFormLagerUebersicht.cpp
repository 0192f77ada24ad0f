/*
 * Lists the stock-keeping articles with their stock figures and turns typed counts into stock
 * corrections; a second, small dialog asks for the count of one article. Anzeigen has Einlesen
 * copy the query result into the memory table dxMemDataArtikel and shows the window only if that
 * worked. The grid edits the memory table alone, so nothing reaches the database until
 * BestandAktualisieren compares typed and listed stock. Reading and writing share
 * IB_TransactionLagerliste but run as two transactions, so no snapshot or lock is held while the
 * user types.
 */
#include "velmaro/purchasing/screens/uFormLagerUebersicht.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/ColumnChooser.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"
#include "velmaro/purchasing/screens/uLagerlisten.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

QString S(const char* t)
{
    return QString::fromUtf8(t);
}

const char* const kMengenformat = "0.##,";

// two quantities that differ by less than half a hundredth count as equal
bool gleich(double a, double b)
{
    // 12.00 against 12.004 is no change, 12.00 against 12.01 is one.
    return std::fabs(a - b) < 0.005;
}

// True when another transaction holds the row or has changed it since the snapshot began. The
// answer only chooses the wording of the message; the run is rolled back either way.
bool sperrKonflikt(const fb::Error& e)
{
    return e.hasCode(fb::isc::lock_conflict) || e.hasCode(fb::isc::update_conflict) || e.hasCode(fb::isc::deadlock);
}

ui::GridColumn menge(const char* feld, const QString& titel, ui::ColumnVisibility sichtbar)
{
    ui::GridColumn c = ui::gridColumn(feld, titel, 110, sichtbar);
    c.displayFormat = S(kMengenformat);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

} // namespace

TFormLagerUebersicht::TFormLagerUebersicht(QWidget* parent)
    : ui::DialogBase(parent)
    , IB_TransactionLagerliste(DataModuleMain->IB_ConnectionMain)
{
    using V = ui::ColumnVisibility;
    setObjectName(S("FormLagerUebersicht"));
    setWindowTitle(S("Lagerübersicht..."));
    resize(900, 560);
    // One snapshot makes the articles and their computed stocks belong to the same moment. Without
    // lock wait, a row held by someone else raises an error at once instead of blocking the
    // window.
    IB_TransactionLagerliste.setIsolation(fb::Isolation::Concurrency);
    IB_TransactionLagerliste.setRecVersion(false);
    IB_TransactionLagerliste.setLockWait(false);

    using memtable::FieldType;
    // Einlesen copies by name, so these names must match the columns of its query. NeuerBestand
    // has no column there: it takes the user's count.
    dxMemDataArtikel.addField(S("ID"), FieldType::Integer);
    dxMemDataArtikel.addField(S("ARTNO"), FieldType::String, 50);
    dxMemDataArtikel.addField(S("DESCRIPTION"), FieldType::Memo);
    dxMemDataArtikel.addField(S("ARTCATEGORY"), FieldType::Integer);
    dxMemDataArtikel.addField(S("ARTCATEGORYLABEL"), FieldType::String, 50);
    dxMemDataArtikel.addField(S("STOCK_PILE"), FieldType::String, 30);
    for (const char* f : { "REPLACEMENT_DURATION", "STOCK_MINIMUM", "STOCK_CRITICAL", "STOCK_RESERVED",
             "STOCK_PURCHASED", "STOCK_REAL", "NeuerBestand" })
        dxMemDataArtikel.addField(QLatin1String(f), FieldType::Float);
    dxMemDataArtikel.open();

    auto* layout = new QVBoxLayout(clientArea());
    DataSourceArtikel = new ui::DataSource(dxMemDataArtikel, this);
    cxGridArtikel = ui::make<ui::DataGrid>(clientArea(), S("cxGridArtikel"));
    cxGridArtikelDBTableView = cxGridArtikel->addView(S("cxGridArtikelDBTableView"));
    cxGridArtikelDBTableView->setDataSource(DataSourceArtikel);
    ui::GridColumn neu = menge("NeuerBestand", S("Neuer Bestand"), V::Shown);
    neu.readOnly = false;
    ui::GridColumn dauer = ui::gridColumn("REPLACEMENT_DURATION", S("Wiederbeschaffungsdauer"), 90, V::Offered);
    dauer.alignment = Qt::AlignRight | Qt::AlignVCenter;
    cxGridArtikelDBTableView->setColumns(
        { ui::gridColumn("ID", {}, 0, V::Never), ui::gridColumn("ARTNO", S("Artikelnummer"), 110, V::Shown),
            ui::gridColumn("DESCRIPTION", S("Artikelbezeichnung"), 260, V::Shown),
            ui::gridColumn("ARTCATEGORY", S("Artikelkategorie"), 0, V::Never),
            ui::gridColumn("ARTCATEGORYLABEL", S("Artikelkategorie"), 120, V::Shown),
            ui::gridColumn("STOCK_PILE", S("Lagerort"), 90, V::Offered), dauer,
            menge("STOCK_MINIMUM", S("Mindestbestand"), V::Offered),
            menge("STOCK_CRITICAL", S("kritischer Bestand"), V::Never),
            menge("STOCK_RESERVED", S("reserviert"), V::Offered), menge("STOCK_PURCHASED", S("bestellt"), V::Offered),
            menge("STOCK_REAL", S("aktueller Bestand"), V::Shown), neu });
    cxGridArtikelDBTableView->setEditable(true);
    layout->addWidget(cxGridArtikel, 1);
    auto* menue = new QMenu(this);
    menue->setObjectName(S("PopupMenuSpalten"));
    menue->addAction(S("Spalten definieren..."), this, [this] { ui::ColumnChooser::edit(*cxGridArtikelDBTableView); });
    cxGridArtikelDBTableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGridArtikelDBTableView, &QWidget::customContextMenuRequested, this,
        [this, menue](const QPoint& p) { menue->popup(cxGridArtikelDBTableView->viewport()->mapToGlobal(p)); });

    ActionAktualisieren = actions().add(S("ActionAktualisieren"), S("Bestand aktualisieren"), QKeySequence(Qt::Key_F11),
        [this] { BestandAktualisieren(); });
    ActionAbbrechen = actions().add(S("ActionAbbrechen"), S("Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
        ergebnis_ = 0;
        setModalResult(mrCancel);
    });
    addFooterButton(ActionAktualisieren, S("RzBitBtnAktualisieren"), true);
    addFooterButton(ActionAbbrechen, S("RzBitBtnAbbrechen"));
    ActionAktualisieren->setEnabled(false);
}

TFormLagerUebersicht::~TFormLagerUebersicht()
{
    // The table is a member and is destroyed before the base class deletes the child objects, the
    // data source among them. Detaching it here keeps the data source from pointing at a table
    // that is gone.
    DataSourceArtikel->clearDataSet();
    if (IB_TransactionLagerliste.started())
        IB_TransactionLagerliste.rollback();
}

// Replaces the list on a second call, as the table is emptied first. An empty result still returns
// true, with the update action disabled; false means an error the user has already seen.
bool TFormLagerUebersicht::Einlesen(int archiviert)
{
    ui::WaitCursor sanduhr;
    fb::Transaction& t = IB_TransactionLagerliste;
    dxMemDataArtikel.emptyTable();
    try {
        fb::Cursor c(DataModuleMain->IB_ConnectionMain, &t);
        // The left join keeps articles without a category. With ARCHIVIERT 1 an ARCHIV of 0 or
        // null passes and 1 does not; with 2 all three pass.
        c.setSql(S("select BAS_ARTICLES.ID, BAS_ARTICLES.ARTNO, BAS_ARTICLES.ARTCATEGORY, BAS_ARTICLES.DESCRIPTION, "
                   "BAS_ARTICLES.STOCK_PILE, BAS_ARTICLES.REPLACEMENT_DURATION, BAS_ARTICLES.STOCK_MINIMUM, "
                   "BAS_ARTICLES.STOCK_CRITICAL, SUP_ARTCATEGORIES.LABEL as ARTCATEGORYLABEL, "
                   "(SELECT WERT FROM GET_STOCK_REAL(BAS_ARTICLES.ID)) AS STOCK_REAL, "
                   "(SELECT WERT FROM GET_STOCK_RESERVED(BAS_ARTICLES.ID)) AS STOCK_RESERVED, "
                   "(SELECT WERT FROM GET_STOCK_PURCHASED(BAS_ARTICLES.ID)) AS STOCK_PURCHASED "
                   "from BAS_ARTICLES left join SUP_ARTCATEGORIES on (SUP_ARTCATEGORIES.ID = BAS_ARTICLES.ARTCATEGORY) "
                   "WHERE (BAS_ARTICLES.ID > 0) AND (BAS_ARTICLES.STOCKKIND = 2) AND "
                   "((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or (BAS_ARTICLES.ARCHIV is null)) "
                   "order by BAS_ARTICLES.ARTNO"));
        c.paramByName(S("ARCHIVIERT")).setInteger(archiviert);
        for (c.open(); !c.eof(); c.next()) {
            dxMemDataArtikel.append();
            for (const char* f :
                { "ID", "ARTNO", "ARTCATEGORY", "DESCRIPTION", "STOCK_PILE", "REPLACEMENT_DURATION", "STOCK_MINIMUM",
                    "STOCK_CRITICAL", "ARTCATEGORYLABEL", "STOCK_REAL", "STOCK_RESERVED", "STOCK_PURCHASED" }) {
                const fb::Field x = c.fieldByName(QLatin1String(f));
                dxMemDataArtikel.setValue(QLatin1String(f), x.isNull() ? QVariant() : x.value());
            }
            const fb::Field real = c.fieldByName(S("STOCK_REAL"));
            // The count starts at the listed stock, so an untouched row shows no difference later.
            // A null stock starts at 0 and also reads as 0 in BestandAktualisieren, so it yields
            // no correction either.
            dxMemDataArtikel.setValue(S("NeuerBestand"), real.isNull() ? 0.0 : real.asDouble());
            dxMemDataArtikel.post();
        }
        c.close();
        // the list was read in one snapshot; the run starts a fresh one
        t.commit();
    } catch (const std::exception& e) {
        if (t.started())
            t.rollback();
        ui::showMessage({ ui::Icon::Error, S("Fehler..."),
            S("Fehler beim Einlesen der Artikel") + S("\n(") + QString::fromUtf8(e.what()) + S(")"),
            ui::buttons(ui::Ok) });
        // The table may hold only part of the articles now; no run may start from it.
        ActionAktualisieren->setEnabled(false);
        return false;
    }
    dxMemDataArtikel.first();
    ActionAktualisieren->setEnabled(!dxMemDataArtikel.isEmpty());
    cxGridArtikelDBTableView->focusFirst();
    return true;
}

// Collects the differences, asks about order proposals, writes in one transaction and reports. The
// run starts only after the user's answer, so no row stays locked while the question is open.
void TFormLagerUebersicht::BestandAktualisieren()
{
    // Stores a row still being edited, so that the count typed last takes part in the comparison.
    if (dxMemDataArtikel.state() != memtable::State::Browse)
        dxMemDataArtikel.post();
    const QVariant fokus = cxGridArtikelDBTableView->focusedKey();
    // a count is the stock at the time the list was read: the correction is the count less the
    // stock listed, so that movements booked after the count stay on top of it
    struct Korrektur
    {
        int id;
        // Both numbers are kept because ArtikelbestandAktualisieren takes both: with 10 listed and
        // 12 counted it gets 10 and 12, not just the 2 between them.
        double gezaehlt, gelistet;
    };
    std::vector<Korrektur> korrekturen;
    const int fId = dxMemDataArtikel.fieldByName(S("ID"));
    const int fReal = dxMemDataArtikel.fieldByName(S("STOCK_REAL"));
    const int fNeu = dxMemDataArtikel.fieldByName(S("NeuerBestand"));
    for (int r = 0; r < dxMemDataArtikel.rowCount(); ++r) {
        const double neu = dxMemDataArtikel.value(r, fNeu).toDouble();
        const double gelistet = dxMemDataArtikel.value(r, fReal).toDouble();
        if (!gleich(neu, gelistet))
            korrekturen.push_back({ dxMemDataArtikel.value(r, fId).toInt(), neu, gelistet });
    }
    if (korrekturen.empty()) {
        ui::showMessage({ ui::Icon::Warning, S("Unvollständige Angaben..."),
            S("Sie haben bei keinem der Artikel Angaben zum neuen Bestand gemacht!"), ui::buttons(ui::Ok) });
        // No modal result is set on this path, so the window stays open and the user returns to
        // the same row.
        if (fokus.isValid())
            cxGridArtikelDBTableView->focusKey(fokus);
        return;
    }
    const bool vorschlaege
        = ui::showMessage({ ui::Icon::Question, S("Bestellvorschläge"),
              S("Sollen falls erforderlich, Bestellvorschläge generiert werden?"), ui::buttons(ui::Yes, ui::No) })
        == ui::Yes;

    fb::Transaction& t = IB_TransactionLagerliste;
    bool fehler = false;
    bool gesperrt = false;
    QString ursache;
    {
        ui::WaitCursor sanduhr;
        try {
            // Ends a transaction still open, so that the run does not work on an older snapshot.
            if (t.started())
                t.commit();
            fb::Connection& v = DataModuleMain->IB_ConnectionMain;
            fb::Statement sperre(v, &t);
            // In Firebird, "with lock" locks the row as it is read, before its stock is changed.
            // The lock lasts until commit or rollback, so articles already handled stay held to
            // the end of the run.
            sperre.setSql(S("select ID from BAS_ARTICLES where ID = :ID with lock"));
            for (const Korrektur& k : korrekturen) {
                // the article is held for the run: a user working on it stops the whole run
                sperre.paramByName(S("ID")).setInteger(k.id);
                sperre.execute();
                // A negative result is a failure without an exception. The loop stops at once, as
                // one failure undoes the whole run; ursache stays empty, so the message then
                // carries no detail.
                if (ArtikelbestandAktualisieren(&t, k.id, S("Listenkorrektur"), k.gelistet, k.gezaehlt, vorschlaege)
                    < 0) {
                    fehler = true;
                    break;
                }
            }
        } catch (const fb::Error& e) {
            // Handlers are tried in order, so this one stands before the general one: only here
            // can a lock conflict be told from other failures.
            fehler = true;
            gesperrt = sperrKonflikt(e);
            ursache = e.serverText().isEmpty() ? e.message() : e.serverText();
        } catch (const std::exception& e) {
            fehler = true;
            ursache = QString::fromUtf8(e.what());
        }
        // The statement ended with the try block, before the transaction does. If the fourth
        // correction fails, the three before it are undone too.
        if (fehler) {
            if (t.started())
                t.rollback();
        } else {
            // The commit can fail as well; its own handler turns that into the failure message
            // instead of a report of success.
            try {
                t.commit();
            } catch (const std::exception& e) {
                fehler = true;
                ursache = QString::fromUtf8(e.what());
                if (t.started())
                    t.rollback();
            }
        }
    }
    // Set after success and failure alike: 1 tells the caller that a run took place, not that it
    // succeeded. The window closes either way, so another attempt starts from a freshly read list.
    ergebnis_ = 1;
    if (fehler) {
        QString text = S("Bei mindestens einem Artikel konnte der Bestand nicht aktualisiert werden,");
        if (gesperrt)
            text += S("\nda dieser Artikel von einem anderen Benutzer verwendet wird!");
        else
            text += S("\nkeine der Änderungen wurde gespeichert!")
                + (ursache.isEmpty() ? QString() : S("\n(") + ursache.trimmed() + S(")"));
        ui::showMessage({ ui::Icon::Warning, S("Aktualisierung nicht komplett..."), text, ui::buttons(ui::Ok) });
    } else {
        ui::showMessage({ ui::Icon::Information, S("Aktualisierung erfolgreich..."),
            S("Artikelbestand wurde erfolgreich aktualisiert."), ui::buttons(ui::Ok) });
    }
    setModalResult(mrOk);
}

namespace uFormLagerUebersicht {

// A failed read returns 0 without showing the window. Closing the window without a run also gives
// 0, the start value of ergebnis_.
int Anzeigen(int archiviert)
{
    TFormLagerUebersicht form(ui::mainWindow());
    if (!form.Einlesen(archiviert))
        return 0;
    ui::execModal(form);
    return form.Ergebnis();
}

} // namespace uFormLagerUebersicht

// ---- "Eingabe Lagerbestand" -----------------------------------------------------------------------

namespace {

class TFormEingabeLagerbestand : public ui::DialogBase
{
public:
    explicit TFormEingabeLagerbestand(double bestand, QWidget* parent)
        : ui::DialogBase(parent)
    {
        setObjectName(S("FormEingabeLagerbestand"));
        setWindowTitle(S("Eingabe Lagerbestand"));
        auto* layout = new QVBoxLayout(clientArea());
        layout->addWidget(new QLabel(S("Geben Sie den aktuellen Lagerbestand ein:"), clientArea()));
        EditBestand = ui::make<QDoubleSpinBox>(clientArea(), S("EditBestand"));
        EditBestand->setDecimals(2);
        // Must come before setValue: a QDoubleSpinBox clamps to its range, which ends at 99.99 by
        // default, so a stock of 150 would open as 99.99.
        EditBestand->setRange(-1e9, 1e9);
        EditBestand->setGroupSeparatorShown(true);
        EditBestand->setButtonSymbols(QAbstractSpinBox::NoButtons);
        EditBestand->setValue(bestand > 0 ? bestand : 0);
        layout->addWidget(EditBestand);
        QAction* ok = actions().add(S("ActionOK"), S("OK"), QKeySequence(Qt::Key_F11), [this] {
            // F11 can fire while the field still has the focus; this turns the typed text into the
            // value before the dialog closes.
            EditBestand->interpretText();
            setModalResult(mrOk);
        });
        QAction* abbrechen = actions().add(
            S("ActionAbbrechen"), S("Abbrechen"), QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
        addFooterButton(ok, S("RzBitBtnOK"), true);
        addFooterButton(abbrechen, S("RzBitBtnAbbrechen"));
        EditBestand->selectAll();
        EditBestand->setFocus();
    }
    QDoubleSpinBox* EditBestand = nullptr;
};

} // namespace

// Writes bestand only after OK, so the caller keeps its number on cancel or error. Exceptions are
// shown here and not passed on.
int EingabeLagerbastand(double& bestand)
{
    try {
        TFormEingabeLagerbestand form(bestand, ui::mainWindow());
        if (ui::execModal(form) != ui::DialogBase::mrOk)
            return 0;
        bestand = form.EditBestand->value();
        return 1;
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, S("Fehler..."),
            S("Fehler in der Funktion \"uFormEingabeLagerbestand.EingabeLagerbastand\"!\n(")
                + QString::fromUtf8(e.what()) + S(")"),
            ui::buttons(ui::Ok) });
        return 0;
    }
}
