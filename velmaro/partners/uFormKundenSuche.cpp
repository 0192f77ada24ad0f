/*
 * Finds one customer or supplier, either directly from a given text or number or through a list
 * the user can search, filter by letter and extend. KundenLieferantenSuche builds the dialog, sets
 * the archive parameter, opens the query and restores the search column. A given text or number
 * then goes through Suchen, and Antwort turns the count of matches into a result, showing the
 * dialog only for several. Without either one the dialog is shown at once. The kind passed as art
 * decides the table, the number column, the captions and which partner dialog creates a new row.
 */
#include "velmaro/partners/uFormKundenSuche.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/lists/SearchBar.h"
#include "platform/ui/widgets/PropertyStore.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormKundenDialog.h"
#include "velmaro/partners/uFormLieferanten.h"
#include "velmaro/partners/uFormLieferantenDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>

TFormKundenSuche::TFormKundenSuche(int art, fb::Transaction* transaktion, QWidget* parent)
    : ui::PickerDialog(nullptr, QString(), parent)
    , art_(art == 0 ? 0 : 1)
    , transaktion_(transaktion)
{
    setObjectName(QStringLiteral("FormKundenSuche"));
    const QString wer = kunden() ? QStringLiteral("Kunden") : QStringLiteral("Lieferanten");
    setWindowTitle(kunden() ? QStringLiteral("Kunde suchen...") : QStringLiteral("Lieferanten suchen..."));
    // In the caller's transaction the list also shows partners that were posted there but are not
    // committed yet.
    fb::Transaction* t = transaktion ? transaktion : &DataModuleMain->IB_TransactionMain();
    IBOQuerySuche = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, t);
    // ARCHIVIERT is an exclusive upper bound: with 1 the rows with ARCHIV 0 or null are listed,
    // with 2 those with ARCHIV 1 as well.
    IBOQuerySuche->setSql(kunden()
            ? QStringLiteral(
                "select ID, CUSTNO, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY from BAS_CUSTOMERS "
                "where (ID > 0) and ((ARCHIV < :ARCHIVIERT) or (ARCHIV is null)) order by NAME1")
            : QStringLiteral("select ID, SUPPNO, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY from BAS_SUPPLIER "
                             "where (ID > 0) and ((ARCHIV < :ARCHIVIERT) or (ARCHIV is null)) order by NAME1"));
    auto* ds = new ui::DataSource(*IBOQuerySuche, this);
    view()->setDataSource(ds);
    letterBar()->applyFilter = [this, ds](const QString& filter) {
        if (ds->source())
            ds->source()->setFilterText(filter);
        // An empty filter lifts the letter choice, and the search text goes with it. Suchen has to
        // save its text from this when it switches the letter bar.
        if (filter.isEmpty())
            searchBar()->clear();
        view()->focusFirst();
    };
    grid()->setObjectName(QStringLiteral("cxGrid1"));
    view()->setObjectName(kunden() ? QStringLiteral("cxGrid1DBTableView1") : QStringLiteral("cxGrid1DBTableView2"));
    std::vector<ui::GridColumn> spalten;
    const char* const s[][3]
        = { { "ID", "", "0" }, { kunden() ? "CUSTNO" : "SUPPNO", "", "80" }, { "NAME1", "Nachname/Firma", "200" },
              { "NAME2", "Vorname", "120" }, { "NAME3", "Namenszusatz", "140" }, { "STREET", "Straße", "160" },
              { "COUNTRY", "Land", "50" }, { "ZIPCODE", "PLZ", "60" }, { "CITY", "Ort", "150" } };
    for (const auto& z : s) {
        ui::GridColumn c = ui::gridColumn(QString::fromLatin1(z[0]), QString::fromUtf8(z[1]), QByteArray(z[2]).toInt());
        if (c.field == QLatin1String("ID") || (!kunden() && c.field == QLatin1String("NAME2")))
            c.visibility = ui::ColumnVisibility::Never;
        spalten.push_back(c);
    }
    // Index 1 is the number column, so the order of the table above must keep it in second place.
    spalten[1].caption = kunden() ? QStringLiteral("Kunden-Nr.") : QStringLiteral("Lieferanten-Nr.");
    spalten[1].alignment = Qt::AlignRight | Qt::AlignVCenter;
    view()->setColumns(spalten);
    ActionNeuerKunde = actions().add(QStringLiteral("ActionNeuerKunde"), QStringLiteral("Neuen %1 anlegen...").arg(wer),
        QKeySequence(Qt::Key_F2), [this] { NeuerKunde(); });
    ActionNeuerKunde->setToolTip(QStringLiteral("Klicken Sie hier, um einen neuen %1 anzulegen.").arg(wer));
    addFooterButton(ActionNeuerKunde, QStringLiteral("ButtonNeuerKunde"));
    searchBar()->RzEditSucheingabe->installEventFilter(this);
    resize(760, 460);
}

TFormKundenSuche::~TFormKundenSuche()
{
    // The data source is a child of the form and is destroyed after the form's members, so it must
    // let go of the query before IBOQuerySuche is freed.
    if (view() && view()->dataSource())
        view()->dataSource()->clearDataSet();
}

QString TFormKundenSuche::nummernSpalte() const
{
    return kunden() ? QStringLiteral("CUSTNO") : QStringLiteral("SUPPNO");
}

// Empty while the global paths are not set up or name no settings folder; reading and saving the
// search column are then skipped.
QString TFormKundenSuche::einstellungsDatei() const
{
    const QString ordner = Global && Global->Pfade ? Global->Pfade->Settings : QString();
    return ordner.isEmpty() ? QString() : QDir(ordner).filePath(QStringLiteral("FormKundensuche.INI"));
}

void TFormKundenSuche::einstellungenLesen()
{
    const QString datei = einstellungsDatei();
    if (datei.isEmpty())
        return;
    // Customers and suppliers share this file, so the stored caption may come from the other kind
    // and is translated below.
    ui::PropertyStore store(this, datei);
    store.add(QStringLiteral("RzComboBoxSuchfeld"), "currentText");
    store.restore();
    // the other kind's number column reads as this kind's
    QComboBox* c = searchBar()->RzComboBoxSuchfeld;
    if (!kunden() && c->currentText() == QLatin1String("Kunden-Nr."))
        c->setCurrentText(QStringLiteral("Lieferanten-Nr."));
    // NAME2 is hidden for suppliers, so a stored first name column falls back to the name.
    if (!kunden() && c->currentText() == QLatin1String("Vorname"))
        c->setCurrentText(QStringLiteral("Nachname/Firma"));
    if (kunden() && c->currentText() == QLatin1String("Lieferanten-Nr."))
        c->setCurrentText(QStringLiteral("Kunden-Nr."));
}

void TFormKundenSuche::einstellungenSpeichern() const
{
    const QString datei = einstellungsDatei();
    if (datei.isEmpty())
        return;
    QDir().mkpath(QFileInfo(datei).absolutePath());
    ui::PropertyStore store(const_cast<TFormKundenSuche*>(this), datei);
    store.add(QStringLiteral("RzComboBoxSuchfeld"), "currentText");
    store.store();
}

bool TFormKundenSuche::eventFilter(QObject* o, QEvent* e)
{
    if (o == searchBar()->RzEditSucheingabe && e->type() == QEvent::KeyPress) {
        const int taste = static_cast<QKeyEvent*>(e)->key();
        if (taste == Qt::Key_Return || taste == Qt::Key_Enter) {
            Suchen();
            // Consuming the key keeps Enter from reaching the dialog, where QDialog would press
            // its default button.
            return true;
        }
    }
    return ui::PickerDialog::eventFilter(o, e);
}

bool TFormKundenSuche::Suchen()
{
    ui::SearchBar* s = searchBar();
    const QString text = s->RzEditSucheingabe->text().trimmed();
    // Only the number column demands an integer, and an empty text passes. "12a" is refused, and
    // so is 99999999999, because it does not fit an int.
    bool zahl = true;
    if (s->currentField() == nummernSpalte() && !text.isEmpty())
        text.toInt(&zahl);
    if (!zahl) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Ungültige Eingabe..."),
            QStringLiteral("Der Wert muss nummerisch sein!"), ui::buttons(ui::Ok) });
        s->RzEditSucheingabe->selectAll();
        return false;
    }
    // The search covers all letters. Switching to "Alle" can empty the search field through the
    // letter filter, so the typed text is put back afterwards.
    if (letterBar()->current() != QLatin1String("Alle")) {
        const QString behalten = s->RzEditSucheingabe->text();
        letterBar()->choose(QStringLiteral("Alle"));
        s->RzEditSucheingabe->setText(behalten);
    }
    const bool ok = s->search();
    view()->focusFirst();
    s->RzEditSucheingabe->selectAll();
    return ok;
}

void TFormKundenSuche::NeuerKunde()
{
    const QString k = QStringLiteral("keins");
    // "keins" leaves each value to the new partner's defaults. Customers take ten texts, suppliers
    // nine, because they have no kind.
    const int id = kunden() ? uFormKunden::Neu(k, k, k, k, k, k, k, k, k, k, transaktion_)
                            : uFormLieferanten::Neu(k, k, k, k, k, k, k, k, k, transaktion_);
    if (id == -1000)
        return;
    // A remaining search or letter filter could hide the new partner, so both are lifted before
    // the list is read again.
    searchBar()->clear();
    if (ui::RowSource* src = view()->dataSource()->source()) {
        src->setFilterText(QString());
        src->refresh();
    }
    if (!view()->focusKey(id))
        view()->focusFirst();
}

int TFormKundenSuche::Antwort()
{
    ui::RowSource* src = view()->dataSource()->source();
    // Counts what Suchen left in the list; a missing source counts as no match.
    const qint64 n = src ? src->totalCount() : 0;
    if (n == 0) {
        view()->focusFirst();
        return kNoMatch;
    }
    if (n == 1)
        return src->key(0).toInt();
    return choose();
}

namespace uFormKundenSuche {

int KundenLieferantenSuche(const QString& suchtext, int nummer, int art, fb::Transaction* transaktion)
{
    ui::WaitCursor sanduhr;
    TFormKundenSuche form(art, transaktion);
    fb::Query& q = *form.IBOQuerySuche;
    q.paramByName(QStringLiteral("ARCHIVIERT")).setInteger(ArchivAnzeigeModus == 2 ? 2 : 1);
    q.open();
    ui::SearchBar* s = form.searchBar();
    // The search bar needs the view's columns before a column can be restored or set.
    s->setView(form.view());
    form.einstellungenLesen();
    int ergebnis = ui::PickerDialog::kNothingChosen;
    if (!suchtext.isEmpty() || nummer > 0) {
        // A number above 0 takes precedence over a text given with it. Suchen cannot refuse the
        // input here: the number is an integer, and a text is searched in NAME1.
        s->setCurrentField(nummer > 0 ? form.nummernSpalte() : QStringLiteral("NAME1"));
        s->RzEditSucheingabe->setText(nummer > 0 ? QString::number(nummer) : suchtext);
        form.Suchen();
        ergebnis = form.Antwort();
    } else {
        ergebnis = form.choose();
    }
    form.einstellungenSpeichern();
    q.close();
    return ergebnis;
}

} // namespace uFormKundenSuche
