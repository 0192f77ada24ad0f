/*
 * Finds a customer or supplier and returns its id, showing a selection dialog only when the search
 * does not settle the matter. KundenLieferantenSuche drives the sequence: Vorbereiten picks the
 * list and the search column, Oeffnen loads the rows, Suchen filters them, and the dialog follows
 * if several rows remain. Both lists have their own query, data source and grid view, and
 * lieferanten_ decides through liste and ansicht which set is in use. Search text and letter bar
 * share the one filter of the active query, with filterWechsel_ keeping them from overwriting each
 * other.
 */
#include "velmaro/interchange/uFormKundenZuordnung.h"

#include "platform/fb/Query.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/grid/LayoutStore.h"
#include "platform/ui/lists/SearchBar.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/core/mainwindow/uFormMain.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// These captions also serve as keys: Vorbereiten compares them with the stored setting, and
// KundenLieferantenSuche finds the search column by them. Column titles and search entries must
// therefore keep using the same constants.
const QString kKundenNr = QStringLiteral("Kunden-Nr.");
const QString kLieferantenNr = QStringLiteral("Lieferanten-Nr.");
const QString kName = QStringLiteral("Nachname/Firma");

// Returns an empty string when no settings path is set; the callers then skip both reading and
// writing.
QString einstellungsDatei(const char* name)
{
    return SettingsPfad.isEmpty() ? QString() : QDir(SettingsPfad).filePath(QLatin1String(name));
}

// The supplier list gets no "Vorname" column, although its query selects NAME2. Vorbereiten allows
// for this when it maps a stored search column.
std::vector<ui::GridColumn> spalten(bool lieferanten)
{
    std::vector<ui::GridColumn> s;
    if (lieferanten)
        s.push_back(ui::gridColumn("SUPPNO", kLieferantenNr, 90));
    else
        s.push_back(ui::gridColumn("CUSTNO", kKundenNr, 90));
    s.push_back(ui::gridColumn("NAME1", kName, 170));
    if (!lieferanten)
        s.push_back(ui::gridColumn("NAME2", QStringLiteral("Vorname"), 110));
    s.push_back(ui::gridColumn("NAME3", QStringLiteral("Namenszusatz"), 110));
    s.push_back(ui::gridColumn("STREET", QStringLiteral("Straße"), 150));
    s.push_back(ui::gridColumn("COUNTRY", QStringLiteral("Land"), 45));
    s.push_back(ui::gridColumn("ZIPCODE", QStringLiteral("PLZ"), 60));
    s.push_back(ui::gridColumn("CITY", QStringLiteral("Ort"), 130));
    return s;
}

} // namespace

TFormKundenZuordnung::TFormKundenZuordnung(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormKundenZuordnung"));
    setWindowTitle(QStringLiteral("Kundenauswahl"));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IB_TransactionZuordnung = std::make_unique<fb::Transaction>(c);
    // One read-only transaction serves both queries unless Vorbereiten replaces it with the
    // caller's.
    IB_TransactionZuordnung->setReadOnly(true);
    IBOQueryKunden = std::make_unique<fb::Query>(c, IB_TransactionZuordnung.get());
    // Rows without an ARCHIV value pass whatever the parameter is; the others must lie below it.
    // Oeffnen binds the parameter, so the query cannot be opened meaningfully before that.
    IBOQueryKunden->setSql(QStringLiteral("select ID, CUSTNO, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY\n"
                                          "from BAS_CUSTOMERS\n"
                                          "where (ID > 0) AND ((ARCHIV<:ARCHIVIERT) or (ARCHIV is null))\n"
                                          "order by NAME1 Collate DE_DE;"));
    IBOQueryLieferanten = std::make_unique<fb::Query>(c, IB_TransactionZuordnung.get());
    IBOQueryLieferanten->setSql(
        QStringLiteral("select ID, SUPPNO, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY\n"
                       "from BAS_SUPPLIER\n"
                       "where (ID > 0) AND ((ARCHIV<:ARCHIVIERT) or (ARCHIV is null))\n"
                       "order by NAME1 Collate DE_DE;"));
    // Lets a search for "mei" find "Meier" as well.
    for (fb::Query* q : { IBOQueryKunden.get(), IBOQueryLieferanten.get() })
        q->setFilterCaseInsensitive(true);
    DataSourceKunden = new ui::DataSource(*IBOQueryKunden, this);
    DataSourceLieferanten = new ui::DataSource(*IBOQueryLieferanten, this);

    ActionUebernehmen = actions().add(
        QStringLiteral("ActionUebernehmen"), QStringLiteral("Übernehmen"), QKeySequence(Qt::Key_F11), [this] {
            // Without a current row the dialog stays open. Otherwise Ergebnis is set before the
            // modal result, because KundenLieferantenSuche returns Ergebnis and does not look at
            // the result of execModal.
            const int id = AktuelleId();
            if (id == kAbgebrochen)
                return;
            Ergebnis = id;
            setModalResult(mrOk);
        });
    ActionAbbrechen = actions().add(
        QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
            Ergebnis = kAbgebrochen;
            setModalResult(mrCancel);
        });
    ActionUebernehmen->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* suche = new QHBoxLayout;
    suche->addWidget(new QLabel(QStringLiteral("Suchen in:"), client));
    ComboBoxSuchfeld = ui::make<QComboBox>(client, QStringLiteral("ComboBoxSuchfeld"));
    ComboBoxSuchfeld->setMinimumWidth(140);
    suche->addWidget(ComboBoxSuchfeld);
    suche->addWidget(new QLabel(QStringLiteral("Suchbegriff:"), client));
    EditSuche = ui::make<QLineEdit>(client, QStringLiteral("EditSuche"));
    EditSuche->setToolTip(QStringLiteral("Geben Sie hier den Suchbegriff ein|und bestätigen Sie mit Enter."));
    suche->addWidget(EditSuche, 1);
    ButtonAlleAnzeigen = ui::make<QPushButton>(client, QStringLiteral("ButtonAlleAnzeigen"));
    ButtonAlleAnzeigen->setText(QStringLiteral("Alle anzeigen"));
    ButtonAlleAnzeigen->hide();
    suche->addWidget(ButtonAlleAnzeigen);
    layout->addLayout(suche);
    LetterBar = new ui::LetterBar(QStringLiteral("NAME1"), client);
    layout->addWidget(LetterBar);
    cxGrid1 = ui::make<ui::DataGrid>(client, QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = cxGrid1->addView(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setDataSource(DataSourceKunden);
    cxGrid1DBTableView1->setColumns(spalten(false));
    cxGrid1DBTableView2 = cxGrid1->addView(QStringLiteral("cxGrid1DBTableView2"));
    cxGrid1DBTableView2->setDataSource(DataSourceLieferanten);
    cxGrid1DBTableView2->setColumns(spalten(true));
    for (ui::GridView* v : { cxGrid1DBTableView1, cxGrid1DBTableView2 }) {
        v->setEditable(false);
        // A double click that hits no row, such as one on empty grid space, has an invalid index
        // and is ignored.
        v->onDblClick = [this](const QModelIndex& i) {
            if (i.isValid() && ActionUebernehmen->isEnabled())
                ActionUebernehmen->trigger();
        };
    }
    layout->addWidget(cxGrid1, 1);

    EditSuche->installEventFilter(this);
    connect(EditSuche, &QLineEdit::returnPressed, this, [this] { Suchen(); });
    connect(ButtonAlleAnzeigen, &QPushButton::clicked, this, [this] { AlleAnzeigen(); });
    // activated reports only a choice made by the user, so setting the index in code starts no
    // search. Text typed since the last search is searched at once in the new column; otherwise
    // the focus just moves to the input.
    connect(ComboBoxSuchfeld, &QComboBox::activated, this, [this] {
        if (getippt_)
            Suchen();
        else
            EditSuche->setFocus();
    });
    // Called with the filter for the chosen letter, or an empty one for no restriction. While
    // filterWechsel_ is set, the letter was changed by Suchen or AlleAnzeigen, which handle the
    // filter themselves; acting here would replace the filter they are about to set.
    LetterBar->applyFilter = [this](const QString& filter) {
        if (filterWechsel_)
            return;
        fb::Query& q = liste();
        if (filter.isEmpty()) {
            q.setFiltered(false);
            q.setFilter(QString());
        } else {
            q.setFilter(filter);
            q.setFiltered(true);
        }
        ansicht()->focusFirst();
        zeilenGeaendert();
    };
    for (ui::DataSource* ds : { DataSourceKunden, DataSourceLieferanten }) {
        connect(ds, &ui::DataSource::opened, this, [this] { zeilenGeaendert(); });
        // Filter changes made by Suchen and AlleAnzeigen are skipped here, so the intermediate
        // state between dropping the old filter and setting the new one does not update the
        // controls.
        connect(ds, &ui::DataSource::refreshed, this, [this] {
            if (!filterWechsel_)
                zeilenGeaendert();
        });
    }

    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionUebernehmen, QStringLiteral("ButtonUebernehmen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    resize(920, 480);
}

// The data sources are child objects of the dialog and are deleted only by the base class, after
// the queries held by the unique_ptr members are gone. They are detached first so that they hold
// no dangling query. Only the dialog's own transaction is committed; one passed in by the caller
// stays open for the caller to finish.
TFormKundenZuordnung::~TFormKundenZuordnung()
{
    DataSourceKunden->clearDataSet();
    DataSourceLieferanten->clearDataSet();
    IBOQueryKunden->close();
    IBOQueryLieferanten->close();
    if (IB_TransactionZuordnung->started())
        IB_TransactionZuordnung->commit();
}

fb::Query& TFormKundenZuordnung::liste() const
{
    return lieferanten_ ? *IBOQueryLieferanten : *IBOQueryKunden;
}

ui::GridView* TFormKundenZuordnung::ansicht() const
{
    return lieferanten_ ? cxGrid1DBTableView2 : cxGrid1DBTableView1;
}

// Must run before Oeffnen, since it decides which query is opened and in which transaction.
void TFormKundenZuordnung::Vorbereiten(bool lieferanten, fb::Transaction* transaktion)
{
    lieferanten_ = lieferanten;
    if (transaktion) {
        IBOQueryKunden->setTransaction(transaktion);
        IBOQueryLieferanten->setTransaction(transaktion);
    }
    // The layouts are restored before suchfelderFuellen, because only visible columns are offered
    // for searching.
    const QString layouts = einstellungsDatei("GridFormKundenZuordnung.INI");
    if (!layouts.isEmpty()) {
        ui::LayoutStore::restore(*cxGrid1DBTableView1, layouts);
        ui::LayoutStore::restore(*cxGrid1DBTableView2, layouts);
    }
    cxGrid1->setActiveView(ansicht());
    suchfelderFuellen();
    QString gewaehlt;
    const QString datei = einstellungsDatei("FormKundenZuordnung.INI");
    if (!datei.isEmpty())
        gewaehlt = rtl::IniFile::read(datei, QStringLiteral("Einstellungen"), QStringLiteral("Suchfeld"));
    // a column stored for the other list is mapped to this one's
    if (lieferanten_ && gewaehlt == kKundenNr)
        gewaehlt = kLieferantenNr;
    else if (lieferanten_ && gewaehlt == QLatin1String("Vorname"))
        gewaehlt = kName;
    else if (!lieferanten_ && gewaehlt == kLieferantenNr)
        gewaehlt = kKundenNr;
    // A caption that is not offered, for instance because its column is hidden or nothing was
    // stored yet, falls back to the first entry.
    const int i = ComboBoxSuchfeld->findText(gewaehlt);
    ComboBoxSuchfeld->setCurrentIndex(i >= 0 ? i : 0);

    const QString wort = lieferanten_ ? QStringLiteral("Lieferanten") : QStringLiteral("Kunden");
    setWindowTitle(lieferanten_ ? QStringLiteral("Lieferanten suchen...") : QStringLiteral("Kunde suchen..."));
    ansicht()->setToolTip(
        QStringLiteral("Markieren Sie hier den ") + wort + QStringLiteral(",\n\rden Sie übernehmen möchten."));
    ActionUebernehmen->setToolTip(
        QStringLiteral("Klicken Sie hier, um den\n\rausgewählten ") + wort + QStringLiteral(" zu übernehmen"));
    LetterBar->setToolTip(QStringList { QStringLiteral("Durch Anklicken eines der Buttons"),
        QStringLiteral("auf dieser Leiste werden Ihnen nur"),
        QStringLiteral("solche ") + wort + QStringLiteral(" angezeigt,"),
        QStringLiteral("deren Name mit dem angeklickten Buchstaben"), QStringLiteral("bzw. einer Zahl beginnt.") }
                              .join(QStringLiteral("\n\r")));
}

// Each entry shows the caption and carries the field name as its data, which Suchen puts into the
// filter. Columns marked calc are left out.
void TFormKundenZuordnung::suchfelderFuellen()
{
    ComboBoxSuchfeld->clear();
    for (const ui::GridColumn& c : ansicht()->columns())
        if (c.visible() && !c.calc)
            ComboBoxSuchfeld->addItem(c.caption, c.field);
}

void TFormKundenZuordnung::Oeffnen()
{
    fb::Query& q = liste();
    // Mode 2 binds 2 and so lets rows with ARCHIV = 1 through; every other mode binds 1 and keeps
    // them out.
    q.paramByName(QStringLiteral("ARCHIVIERT")).setInteger(ArchivAnzeigeModus == 2 ? 2 : 1);
    q.open();
    // Loads the whole list up front, because searching filters the loaded rows instead of querying
    // again.
    q.fetchAll();
    ansicht()->focusFirst();
    zeilenGeaendert();
}

// A query that is not open counts as zero rows. After Suchen the value is the number of hits, on
// which KundenLieferantenSuche decides.
int TFormKundenZuordnung::Zeilen() const
{
    return liste().active() ? liste().rowCount() : 0;
}

// Translates a missing or null key into kAbgebrochen, so callers need to check only one value.
int TFormKundenZuordnung::AktuelleId() const
{
    const QVariant id = ansicht()->focusedKey();
    return id.isValid() && !id.isNull() ? id.toInt() : kAbgebrochen;
}

void TFormKundenZuordnung::zeilenGeaendert()
{
    const bool zeilen = Zeilen() > 0;
    ActionUebernehmen->setEnabled(zeilen);
    ansicht()->setFilterButtonsShown(zeilen);
}

// The filter is removed before the bar is set to "Alle", and the flag keeps the bar's own callback
// out in the meantime.
void TFormKundenZuordnung::AlleAnzeigen()
{
    fb::Query& q = liste();
    filterWechsel_ = true;
    q.setFiltered(false);
    q.setFilter(QString());
    LetterBar->choose(QStringLiteral("Alle"));
    filterWechsel_ = false;
    ansicht()->focusFirst();
    EditSuche->clear();
    ButtonAlleAnzeigen->hide();
    getippt_ = false;
}

// Returns false only when a number column gets text that is not a number. An empty term counts as
// success and shows the list without a filter.
bool TFormKundenZuordnung::Suchen()
{
    fb::Query& q = liste();
    getippt_ = false;
    if (EditSuche->text().isEmpty()) {
        q.setFiltered(false);
        q.setFilter(QString());
        ButtonAlleAnzeigen->hide();
        ansicht()->focusFirst();
        return true;
    }
    const ui::WaitCursor sanduhr;
    filterWechsel_ = true;
    q.setFiltered(false);
    const QString feld = ComboBoxSuchfeld->currentData().toString();
    QString text = EditSuche->text();
    // The user's wildcards become those of SQL like: "M*er" turns into "M%er" and "M?er" into
    // "M_er".
    text.replace(u'*', u'%');
    text.replace(u'?', u'_');
    if (feld == QLatin1String("CUSTNO") || feld == QLatin1String("SUPPNO")) {
        bool ganz = false;
        // Runs after the wildcards were replaced, so "12*" arrives as "12%" and is refused, as is
        // a number too large for 64 bits.
        text.toLongLong(&ganz);
        if (!ganz) {
            // Has to be reset on this early exit too, or the letter bar would stop filtering from
            // then on.
            filterWechsel_ = false;
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Ungültige Eingabe..."),
                QStringLiteral("Der Wert muss nummerisch sein!"), ui::buttonBit(ui::Ok), ui::NoButton, ui::NoButton,
                this });
            return false;
        }
    }
    // The term may stand anywhere in the field. "Mei" in NAME1 becomes "%Mei%", and a customer
    // number 12 also matches 112 and 1205, so even a number search can give several hits.
    text = u'%' + text + u'%';
    // a name search covers every row: a chosen letter is dropped
    if (LetterBar->current() != QLatin1String("Alle"))
        LetterBar->choose(QStringLiteral("Alle"));
    // the filter of the loaded list; the text only ever appears as a quoted literal of it
    q.setFilter(u'"' + feld + QStringLiteral("\" like ") + ui::SearchBar::literal(text));
    q.setFiltered(true);
    filterWechsel_ = false;
    ansicht()->focusFirst();
    EditSuche->selectAll();
    ButtonAlleAnzeigen->show();
    return true;
}

bool TFormKundenZuordnung::eventFilter(QObject* o, QEvent* e)
{
    if (o == EditSuche && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            // The arrow keys move the grid row while the focus stays in the input, and the event
            // is consumed there. Up on row 0 gives -1 and is dropped.
            const int zeile = ansicht()->focusedRow() + (k->key() == Qt::Key_Up ? -1 : 1);
            if (zeile >= 0)
                ansicht()->focusRow(zeile);
            return true;
        }
        // Enter is left out because it starts the search through returnPressed and Suchen clears
        // the mark itself. Any other key counts as typing, even if it changes no text.
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
            getippt_ = true;
    }
    return ui::DialogBase::eventFilter(o, e);
}

void TFormKundenZuordnung::showEvent(QShowEvent* e)
{
    ui::DialogBase::showEvent(e);
    try {
        FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    } catch (const std::exception&) {
        // a footer picture that cannot be read leaves the gradient
    }
    // Typing is tracked from the moment the dialog appears; a term filled in by
    // KundenLieferantenSuche does not count.
    getippt_ = false;
    EditSuche->setFocus();
}

// The settings are kept whatever the result, so a cancelled dialog also remembers its column and
// layouts.
void TFormKundenZuordnung::FormClose(int result)
{
    Q_UNUSED(result);
    speichern();
}

// Stores the caption as shown in the current list; Vorbereiten translates it when the other list
// is opened next. Both layouts are written, not just that of the active view.
void TFormKundenZuordnung::speichern()
{
    const QString datei = einstellungsDatei("FormKundenZuordnung.INI");
    if (!datei.isEmpty())
        rtl::IniFile::write(
            datei, QStringLiteral("Einstellungen"), QStringLiteral("Suchfeld"), ComboBoxSuchfeld->currentText());
    const QString layouts = einstellungsDatei("GridFormKundenZuordnung.INI");
    if (!layouts.isEmpty()) {
        ui::LayoutStore::store(*cxGrid1DBTableView1, layouts);
        ui::LayoutStore::store(*cxGrid1DBTableView2, layouts);
    }
}

// A number above 0 takes precedence over the text. Exactly one hit returns its id and no hit
// returns kNichtsGefunden, both without showing the dialog. With several hits, or neither text nor
// number, the user chooses.
int KundenLieferantenSuche(const QString& suchtext, int nummer, bool lieferant, fb::Transaction* transaktion)
{
    std::unique_ptr<TFormKundenZuordnung> form;
    {
        // The block ends the wait cursor before the dialog is shown.
        const ui::WaitCursor sanduhr;
        form = std::make_unique<TFormKundenZuordnung>();
        form->Vorbereiten(lieferant, transaktion);
        // Preset so that closing the window without either action counts as cancelled.
        form->Ergebnis = TFormKundenZuordnung::kAbgebrochen;
        if (!suchtext.isEmpty() || nummer > 0) {
            const QString spalte = nummer > 0 ? (lieferant ? kLieferantenNr : kKundenNr) : kName;
            form->ComboBoxSuchfeld->setCurrentIndex(form->ComboBoxSuchfeld->findText(spalte));
            form->EditSuche->setText(nummer > 0 ? QString::number(nummer) : suchtext);
            // The rows must be loaded before Suchen, which only sets a filter on them.
            form->Oeffnen();
            if (form->Suchen()) {
                if (form->Zeilen() == 1)
                    return form->AktuelleId();
                if (form->Zeilen() == 0)
                    return TFormKundenZuordnung::kNichtsGefunden;
            }
        } else {
            form->Oeffnen();
        }
    }
    ui::execModal(*form);
    return form->Ergebnis;
}
