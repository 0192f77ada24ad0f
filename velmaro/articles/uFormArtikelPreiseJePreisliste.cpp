/*
 * Lets the user edit sales prices in a grid with one row per article and one column per price
 * list, singly or in bulk. Anzeigen has Tabelle read from the database, and TabelleFuellen copies
 * it into the memory table behind the grid. An edited cell goes back into Tabelle through a field
 * change handler, while a bulk change alters Tabelle first and zellenAktualisieren then carries
 * the result into the cells. The flag fuellen_ keeps these two directions apart. Tabelle is what
 * gets saved, and the second dialog only collects the settings of a bulk change.
 */
#include "velmaro/articles/uFormArtikelPreiseJePreisliste.h"

#include "platform/fb/Statement.h"
#include "platform/memtable/MemTable.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/dialogs/uFussBereich.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The field name of a price list's column in the memory table: id 3 gives RATELIST3. Creating,
// filling and comparing the columns all go through this function, so the names cannot drift apart.
QString preisFeld(int liste)
{
    return QStringLiteral("RATELIST") + QString::number(liste);
}

void fehler(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."), text });
}

// "select <id>, <text> ..." into a chooser: the text shown, the id as data
void auswahlFuellen(QComboBox* box, const QString& sql)
{
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, nullptr);
    q.setSql(sql);
    // Fields are read by position, so the order of the columns in the select matters. Entries are
    // appended without clearing the box, so a second call on the same box would add to its list.
    for (q.open(); !q.eof(); q.next())
        box->addItem(q.fields(1).asString(), q.fields(0).asInteger());
    q.close();
}

} // namespace

// ---- the table

TFormArtikelPreiseJePreisliste::TFormArtikelPreiseJePreisliste(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormArtikelPreiseJePreisliste"));
    setWindowTitle(QStringLiteral("Preise bearbeiten..."));
    TablePRICES = std::make_unique<memtable::Table>();
    DataSourcePRICES = new ui::DataSource(*TablePRICES, this);
    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    auto* kopf = new QHBoxLayout;
    kopf->addWidget(
        new QLabel(
            QStringLiteral("Bearbeiten Sie hier die Verkaufspreise der Artikel, die ab der Menge 1 gelten sollen."),
            client),
        1);
    LabelAenderungen
        = ui::make<QLabel>(client, QStringLiteral("LabelAenderungen"), QStringLiteral("0 Preise geändert"));
    kopf->addWidget(LabelAenderungen);
    layout->addLayout(kopf);
    cxGrid1 = ui::make<ui::DataGrid>(client, QStringLiteral("cxGrid1"));
    cxGrid1DBTableView1 = cxGrid1->addView(QStringLiteral("cxGrid1DBTableView1"));
    // Several rows can be marked at once; Massenaenderung reads this selection as one of the
    // possible ranges.
    cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(cxGrid1, 1);

    auto& a = actions();
    using F = TFormArtikelPreiseJePreisliste;
    // Each entry ties an action member to its object name, caption, key and handler. The handlers
    // capture nothing, which lets the table be constexpr, and receive the form as an argument
    // instead.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionSpeichern, "ActionSpeichern", "Preise speichern", Qt::Key_F11,
            [](F& f) { f.setModalResult(mrOk); } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12, [](F& f) { f.setModalResult(mrCancel); } },
        { &F::ActionMassenaenderung, "ActionMassenaenderung", "Massenänderungen durchführen...", Qt::Key_F2,
            [](F& f) { f.Massenaenderung(); } },
        { &F::ActionBeschreibungen, "ActionBeschreibungen", "Artikelbeschreibungen zeigen", 0,
            [](F& f) { f.BeschreibungenZeigen(f.ActionBeschreibungen->isChecked()); } },
    };
    // Fills the action members named in the table, so the lines that use ActionSpeichern and the
    // others have to come after it.
    ui::addCommands(a, *this, kBefehle);
    ActionSpeichern->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ActionBeschreibungen->setCheckable(true);
    cxGrid1DBTableView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    cxGrid1DBTableView1->addActions({ ActionMassenaenderung, ActionBeschreibungen });

    // Supplies the footer panel, which serves as the parent of the check box below.
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    CheckBoxBeschreibungen = ui::make<QCheckBox>(RzBackgroundFrameFooter, QStringLiteral("CheckBoxBeschreibungen"),
        QStringLiteral("Artikelbeschreibungen zeigen"));
    // Places the check box behind the first footer item, or at the front when the footer is still
    // empty. The buttons are added only afterwards.
    if (auto* fuss = qobject_cast<QBoxLayout*>(RzBackgroundFrameFooter->layout()))
        fuss->insertWidget(fuss->count() > 0 ? 1 : 0, CheckBoxBeschreibungen);
    connect(CheckBoxBeschreibungen, &QCheckBox::toggled, this, [this](bool an) { BeschreibungenZeigen(an); });
    addFooterButton(ActionMassenaenderung, QStringLiteral("RzBitBtnMassenaenderung"));
    addFooterButton(ActionSpeichern, QStringLiteral("RzBitBtnSpeichern"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    resize(900, 560);
}

// TablePRICES is a member and goes before DataSourcePRICES, which the QObject base destructor
// deletes as a child of the form. Detaching here keeps the data source from referring to a
// destroyed table.
TFormArtikelPreiseJePreisliste::~TFormArtikelPreiseJePreisliste()
{
    DataSourcePRICES->clearDataSet();
}

// Rebuilds the memory table and the grid columns from Tabelle, which must have been read before.
// The fields are dropped and created anew because the number of price columns depends on the price
// lists that were loaded. The order is fixed: fields and handlers, open, rows, then the grid.
void TFormArtikelPreiseJePreisliste::TabelleFuellen()
{
    memtable::Table& t = *TablePRICES;
    t.close();
    t.clearFields();
    t.addField(QStringLiteral("ID"), memtable::FieldType::Integer);
    t.addField(QStringLiteral("ARTNO"), memtable::FieldType::String, 40);
    t.addField(QStringLiteral("ARTCATEGORY"), memtable::FieldType::Integer);
    t.addField(QStringLiteral("ARTCATEGORYLABEL"), memtable::FieldType::String, 50);
    t.addField(QStringLiteral("DESCRIPTION"), memtable::FieldType::Memo);
    // An empty Preisformat falls back to two decimals with a thousands separator.
    const QString format = Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat;
    std::vector<ui::GridColumn> spalten;
    ui::GridColumn id = ui::gridColumn(QStringLiteral("ID"), {}, 0);
    id.visibility = ui::ColumnVisibility::Never;
    spalten.push_back(id);
    spalten.push_back(ui::gridColumn(QStringLiteral("ARTNO"), QStringLiteral("Artikelnummer"), 120));
    spalten.push_back(ui::gridColumn(QStringLiteral("ARTCATEGORYLABEL"), QStringLiteral("Kategorie"), 120));
    for (size_t i = 0; i < Tabelle.Preislisten.size(); ++i) {
        const TPreisliste& liste = Tabelle.Preislisten[i];
        const QString name = preisFeld(liste.Id);
        const int feld = t.addField(name, memtable::FieldType::Float);
        t.fieldDef(feld).displayFormat = format;
        // Carries an edited cell into Tabelle. The row is found through the article id, not
        // through its place in the table, and i is the position of the price list: in the column
        // of the second list it is 1, so an edit there calls PreisSetzen(zeile, 1, value). While
        // fuellen_ is set the handler does nothing, since otherwise the loaded prices would be
        // passed to PreisSetzen like edits by the user.
        t.setFieldChange(name, [this, i](memtable::Table& tab, int f) {
            if (fuellen_)
                return;
            const int zeile = zeileVon(tab.value(QStringLiteral("ID")).toInt());
            if (zeile < 0)
                return;
            Tabelle.PreisSetzen(zeile, int(i), tab.value(f).toDouble());
            LabelAenderungen->setText(Tabelle.AenderungsText());
        });
        ui::GridColumn preis = ui::gridColumn(name, liste.Name, 100);
        // The view as a whole is made editable further down, but readOnly is cleared for the price
        // columns alone.
        preis.readOnly = false;
        preis.displayFormat = format;
        preis.alignment = Qt::AlignRight | Qt::AlignVCenter;
        spalten.push_back(preis);
    }
    t.open();
    // Mutes the change handlers until the last row has been posted.
    fuellen_ = true;
    zeilen_.clear();
    for (size_t z = 0; z < Tabelle.Zeilen.size(); ++z) {
        const TPreisZeile& r = Tabelle.Zeilen[z];
        // Remembers the article's index in Tabelle.Zeilen for zeileVon. The indexes hold only as
        // long as Zeilen is neither reordered nor shortened; after such a change this map has to
        // be rebuilt.
        zeilen_[r.Id] = int(z);
        t.append();
        t.setValue(QStringLiteral("ID"), r.Id);
        t.setValue(QStringLiteral("ARTNO"), r.Artikelnummer);
        t.setValue(QStringLiteral("ARTCATEGORY"), r.Kategorie);
        t.setValue(QStringLiteral("ARTCATEGORYLABEL"), r.KategorieBezeichnung);
        t.setValue(QStringLiteral("DESCRIPTION"), r.Beschreibung);
        // Bounded by both lengths: a row with fewer prices than there are price lists leaves its
        // remaining cells unset.
        for (size_t i = 0; i < Tabelle.Preislisten.size() && i < r.Preise.size(); ++i)
            t.setValue(preisFeld(Tabelle.Preislisten[i].Id), r.Preise[i]);
        t.post();
    }
    fuellen_ = false;
    cxGrid1DBTableView1->setDataSource(DataSourcePRICES);
    cxGrid1DBTableView1->setColumns(spalten);
    cxGrid1DBTableView1->setEditable(true);
    // The description has no column of its own; it appears as a preview, which starts hidden to
    // match the unchecked check box and action.
    cxGrid1DBTableView1->setPreviewField(QStringLiteral("DESCRIPTION"));
    cxGrid1DBTableView1->setPreviewShown(false);
    t.first();
    cxGrid1DBTableView1->focusFirst();
    LabelAenderungen->setText(Tabelle.AenderungsText());
}

// Index of the article in Tabelle.Zeilen, or -1 for an unknown id; callers have to test for that
// before using it as an index.
int TFormArtikelPreiseJePreisliste::zeileVon(int artId) const
{
    const auto it = zeilen_.find(artId);
    return it == zeilen_.end() ? -1 : it->second;
}

// Brings the cells in line with Tabelle after a bulk change. Rows are matched by article id, and
// those whose prices already agree are not touched, so the cost of edit and post arises only where
// something changed.
void TFormArtikelPreiseJePreisliste::zellenAktualisieren()
{
    memtable::Table& t = *TablePRICES;
    if (t.state() != memtable::State::Browse)
        t.post();
    // The loop moves the table's current record, so its number is kept and restored at the end; a
    // negative number means there was none to return to.
    const int aktuell = t.recNo();
    // The values written below come from Tabelle itself, so the change handlers must not send them
    // back as new edits.
    fuellen_ = true;
    for (int r = 0; r < t.rowCount(); ++r) {
        const int zeile = zeileVon(t.value(r, t.fieldIndex(QStringLiteral("ID"))).toInt());
        if (zeile < 0)
            continue;
        const TPreisZeile& p = Tabelle.Zeilen[size_t(zeile)];
        bool anders = false;
        // An exact comparison is enough because the cells were filled with these same doubles. A
        // single differing price marks the whole row.
        for (size_t i = 0; i < Tabelle.Preislisten.size(); ++i)
            anders = anders || t.value(r, t.fieldIndex(preisFeld(Tabelle.Preislisten[i].Id))).toDouble() != p.Preise[i];
        if (!anders)
            continue;
        t.moveTo(r);
        t.edit();
        for (size_t i = 0; i < Tabelle.Preislisten.size(); ++i)
            t.setValue(preisFeld(Tabelle.Preislisten[i].Id), p.Preise[i]);
        t.post();
    }
    fuellen_ = false;
    if (aktuell >= 0)
        t.moveTo(aktuell);
}

// Asks for the settings, applies them to Tabelle and then refreshes the cells. Cancelling the
// dialog or an error in it leaves everything as it was.
void TFormArtikelPreiseJePreisliste::Massenaenderung()
{
    TPreislistenAktion aktion;
    if (PreislistenAktion(aktion) != 1)
        return;
    memtable::Table& t = *TablePRICES;
    // A cell edit still in progress is completed before the calculation works on Tabelle.
    if (t.state() != memtable::State::Browse)
        t.post();
    std::vector<int> markiert;
    for (const QModelIndex& i : cxGrid1DBTableView1->selectionModel()->selectedRows()) {
        // The selection counts rows as displayed, so they are translated into rows of the memory
        // table; a negative result means there is no such row, and it is skipped.
        const int zeile = cxGrid1DBTableView1->sourceRowOf(i.row());
        if (zeile >= 0)
            markiert.push_back(t.value(zeile, t.fieldIndex(QStringLiteral("ID"))).toInt());
    }
    // The marked rows are passed as article ids, but the current row as an index into
    // Tabelle.Zeilen, with -1 when there is none. The two must not be mixed up.
    const int aktuell = t.recNo() >= 0 ? zeileVon(t.value(QStringLiteral("ID")).toInt()) : -1;
    // Holds back repainting while many rows may be edited one after the other.
    cxGrid1DBTableView1->setUpdatesEnabled(false);
    Tabelle.Massenaenderung(aktion, markiert, aktuell);
    zellenAktualisieren();
    cxGrid1DBTableView1->setUpdatesEnabled(true);
    LabelAenderungen->setText(Tabelle.AenderungsText());
}

// The action and the check box both end up here, and each is set to match the other. This does not
// loop: setChecked emits toggled only when the state changes, so the check box can cause at most
// one nested call with the same value.
void TFormArtikelPreiseJePreisliste::BeschreibungenZeigen(bool an)
{
    ActionBeschreibungen->setChecked(an);
    CheckBoxBeschreibungen->setChecked(an);
    cxGrid1DBTableView1->setPreviewShown(an);
}

void TFormArtikelPreiseJePreisliste::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
}

// Decides whether the dialog may close. Saving, or leaving without changes, passes without a
// question; otherwise Yes and No close the dialog and Cancel keeps it open.
void TFormArtikelPreiseJePreisliste::FormCloseQuery(int result, bool& canClose)
{
    // Posting comes first so that a price still being typed is completed before the changes are
    // counted.
    if (TablePRICES->state() != memtable::State::Browse)
        TablePRICES->post();
    if (result == mrOk || Tabelle.Aenderungen.empty())
        return;
    const ui::Button antwort = ui::showMessage({ ui::Icon::Question, QStringLiteral("Daten wurden geändert..."),
        QStringLiteral("Sie haben ") + QString::number(Tabelle.Aenderungen.size())
            + QStringLiteral(" Preise geändert.\n\r\n\rMöchten Sie diese Änderungen speichern?"),
        ui::buttons(ui::Yes, ui::No, ui::Cancel) });
    // On Yes the modal result remains what it was, not mrOk, so SpeichernGewaehlt is what tells
    // Anzeigen to save all the same.
    if (antwort == ui::Cancel)
        canClose = false;
    else
        SpeichernGewaehlt = antwort == ui::Yes;
}

// Returns 0 when the right is missing, the reading does not return 1, the user discards the
// changes or an exception was shown; otherwise it returns the result of Speichern.
int uFormArtikelPreiseJePreisliste::Anzeigen(int archiviert)
{
    if (!ArtikelRechtPruefen())
        return 0;
    try {
        // Held by pointer so that the wait cursor can be ended before the dialog opens; after an
        // exception it is released with the block.
        auto sanduhr = std::make_unique<ui::WaitCursor>();
        TFormArtikelPreiseJePreisliste form;
        if (form.Tabelle.Einlesen(DataModuleMain->IB_ConnectionMain, archiviert) != 1)
            return 0;
        form.TabelleFuellen();
        sanduhr.reset();
        const int ergebnis = ui::execModal(form);
        // There are two ways to save: the save command, which gives mrOk, or Yes to the question
        // asked on closing.
        if (ergebnis != ui::DialogBase::mrOk && !form.SpeichernGewaehlt)
            return 0;
        return form.Tabelle.Speichern(DataModuleMain->IB_ConnectionMain);
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()) });
        return 0;
    }
}

// ---- the bulk dialog

TFormArtikelPreiseJePreislisteAktionen::TFormArtikelPreiseJePreislisteAktionen(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormArtikelPreiseJePreislisteAktionen"));
    setWindowTitle(QStringLiteral("Preislisten - Aktion durchführen"));
    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    auto* aenderungen
        = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxPreisaenderungen"), QStringLiteral("Preisänderungen"));
    auto* al = new QVBoxLayout(aenderungen);
    // Radio buttons exclude each other among siblings of the same parent. The two actions
    // therefore belong to this group box and the three ranges to another, so that one choice can
    // be made in each.
    RadioButtonKopieren
        = ui::make<QRadioButton>(aenderungen, QStringLiteral("RadioButtonKopieren"), QStringLiteral("Preise kopieren"));
    al->addWidget(RadioButtonKopieren);
    GroupBoxKopieren = ui::make<QGroupBox>(aenderungen, QStringLiteral("GroupBoxKopieren"), QString());
    auto* kl = new QFormLayout(GroupBoxKopieren);
    kl->addRow(
        new QLabel(QStringLiteral("Kopiert Preise der Quell-Preisliste in die Ziel-Preisliste."), GroupBoxKopieren));
    ComboBoxQuelle = ui::make<QComboBox>(GroupBoxKopieren, QStringLiteral("ComboBoxQuelle"));
    ComboBoxZiel = ui::make<QComboBox>(GroupBoxKopieren, QStringLiteral("ComboBoxZiel"));
    kl->addRow(QStringLiteral("Quell-Preisliste:"), ComboBoxQuelle);
    kl->addRow(QStringLiteral("Ziel-Preisliste:"), ComboBoxZiel);
    CheckBoxUeberschreiben = ui::make<QCheckBox>(
        GroupBoxKopieren, QStringLiteral("CheckBoxUeberschreiben"), QStringLiteral("vorhandene Preise überschreiben"));
    kl->addRow(CheckBoxUeberschreiben);
    al->addWidget(GroupBoxKopieren);
    RadioButtonProzent = ui::make<QRadioButton>(
        aenderungen, QStringLiteral("RadioButtonProzent"), QStringLiteral("Preise erhöhen bzw. senken"));
    al->addWidget(RadioButtonProzent);
    GroupBoxProzent = ui::make<QGroupBox>(aenderungen, QStringLiteral("GroupBoxProzent"), QString());
    auto* pl = new QFormLayout(GroupBoxProzent);
    pl->addRow(new QLabel(
        QStringLiteral("Erhöht bzw. senkt die Preise einer Preisliste um einen prozentualen Wert."), GroupBoxProzent));
    ComboBoxPreisliste = ui::make<QComboBox>(GroupBoxProzent, QStringLiteral("ComboBoxPreisliste"));
    EditProzent = ui::make<QDoubleSpinBox>(GroupBoxProzent, QStringLiteral("EditProzent"));
    // The lower limit stops short of -100: a cut of 99 percent still leaves 1 of a price of 100.
    EditProzent->setRange(-99, 10000);
    EditProzent->setDecimals(2);
    EditProzent->setSuffix(QStringLiteral(" %"));
    EditProzent->setLocale(rtl::GermanLocale());
    pl->addRow(QStringLiteral("Preisliste:"), ComboBoxPreisliste);
    pl->addRow(QStringLiteral("Prozentwert:"), EditProzent);
    al->addWidget(GroupBoxProzent);
    layout->addWidget(aenderungen);

    auto* bereich = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxBereich"), QStringLiteral("Bereich"));
    auto* bl = new QGridLayout(bereich);
    RadioButtonMarkiert = ui::make<QRadioButton>(
        bereich, QStringLiteral("RadioButtonMarkiert"), QStringLiteral("Nur markierte Zeilen"));
    RadioButtonAlle = ui::make<QRadioButton>(bereich, QStringLiteral("RadioButtonAlle"), QStringLiteral("Alle Zeilen"));
    RadioButtonKategorie = ui::make<QRadioButton>(
        bereich, QStringLiteral("RadioButtonKategorie"), QStringLiteral("Zeilen der Artikelgurppe:"));
    ComboBoxKategorie = ui::make<QComboBox>(bereich, QStringLiteral("ComboBoxKategorie"));
    bl->addWidget(RadioButtonMarkiert, 0, 0);
    bl->addWidget(RadioButtonAlle, 1, 0);
    bl->addWidget(RadioButtonKategorie, 2, 0);
    bl->addWidget(ComboBoxKategorie, 2, 1);
    layout->addWidget(bereich);

    for (QComboBox* box : { ComboBoxQuelle, ComboBoxZiel, ComboBoxPreisliste }) {
        auswahlFuellen(box, QStringLiteral("select ID, RATELIST from SUP_RATELISTS"));
        // Preselects the price list with id 0. If there is none, findData returns -1 and the box
        // stays without a selection, which Aktion passes on as -1.
        box->setCurrentIndex(box->findData(0));
    }
    auswahlFuellen(ComboBoxKategorie, QStringLiteral("select ID, LABEL from SUP_ARTCATEGORIES WHERE ID>0"));
    // Sorts the categories by their text; each id moves along with its entry. The first entry is
    // selected only afterwards, because a selection made earlier would follow its entry to the new
    // place.
    ComboBoxKategorie->model()->sort(0);
    ComboBoxKategorie->setCurrentIndex(0);
    RadioButtonKopieren->setChecked(true);
    RadioButtonMarkiert->setChecked(true);
    // Without categories there is nothing to choose, so this range cannot be picked.
    RadioButtonKategorie->setEnabled(ComboBoxKategorie->count() > 0);
    // Connected only after the defaults are set, which is why zustand is called once by hand at
    // the end. A switch between two buttons emits toggled for both, so zustand runs twice; it only
    // derives state from the buttons, so the repetition does no harm.
    for (QRadioButton* r :
        { RadioButtonKopieren, RadioButtonProzent, RadioButtonMarkiert, RadioButtonAlle, RadioButtonKategorie })
        connect(r, &QRadioButton::toggled, this, [this] { zustand(); });

    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    setEnterAsTab(true);
    zustand();
}

void TFormArtikelPreiseJePreislisteAktionen::zustand()
{
    GroupBoxKopieren->setEnabled(RadioButtonKopieren->isChecked());
    GroupBoxProzent->setEnabled(RadioButtonProzent->isChecked());
    ComboBoxKategorie->setEnabled(RadioButtonKategorie->isChecked() && ComboBoxKategorie->count() > 0);
}

// Turns the current input into a TPreislistenAktion. Settings that do not belong to the chosen
// action get neutral values, such as ListeB -1 for a percentage change, so input left in the
// disabled group has no effect.
TPreislistenAktion TFormArtikelPreiseJePreislisteAktionen::Aktion() const
{
    TPreislistenAktion a;
    // Id 0 is a real choice here, so a missing selection has to be reported as -1; an empty
    // QVariant would turn into 0 and look like that price list.
    auto liste = [](const QComboBox* box) { return box->currentIndex() < 0 ? -1 : box->currentData().toInt(); };
    if (RadioButtonKopieren->isChecked()) {
        a.Aktion = AktionKopieren;
        a.ListeA = liste(ComboBoxQuelle);
        a.ListeB = liste(ComboBoxZiel);
        a.Ueberschreiben = CheckBoxUeberschreiben->isChecked();
        a.Prozent = 0;
    } else {
        a.Aktion = AktionProzent;
        a.ListeA = liste(ComboBoxPreisliste);
        a.ListeB = -1;
        a.Ueberschreiben = false;
        a.Prozent = EditProzent->value();
    }
    // The marked rows are the fallback when neither of the other two ranges is chosen.
    a.Bereich = RadioButtonAlle->isChecked() ? BereichAlle
        : RadioButtonKategorie->isChecked()  ? BereichKategorie
                                             : BereichMarkiert;
    // The category is passed as its displayed text, not as the id stored with the entry, and it is
    // filled in whichever range is chosen.
    a.Kategorie = ComboBoxKategorie->currentText();
    return a;
}

void TFormArtikelPreiseJePreislisteAktionen::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
}

// Only OK is checked. A text returned by PreislistenAktionPruefen is the reason for refusal: it is
// shown and the dialog stays open with its input. An empty text lets it close.
void TFormArtikelPreiseJePreislisteAktionen::FormCloseQuery(int result, bool& canClose)
{
    if (result != mrOk)
        return;
    const QString text = PreislistenAktionPruefen(Aktion());
    if (!text.isEmpty()) {
        fehler(text);
        canClose = false;
    }
}

// Returns 1 after OK and 0 after a cancel or an exception, which is shown. aktion is written only
// on OK, while the form and its input fields still exist.
int PreislistenAktion(TPreislistenAktion& aktion)
{
    try {
        TFormArtikelPreiseJePreislisteAktionen form;
        if (ui::execModal(form) != ui::DialogBase::mrOk)
            return 0;
        aktion = form.Aktion();
        return 1;
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()) });
        return 0;
    }
}
