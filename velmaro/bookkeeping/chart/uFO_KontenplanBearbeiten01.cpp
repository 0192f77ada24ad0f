/*
 * Shows the chart of accounts of one booking year and serves both as an account picker and as the
 * chart's editor. aktionenSetzen switches between the two modes by enabling and hiding actions,
 * and the user's right to change master data limits both. The year box decides which rows the data
 * module loads, while the two search fields only filter the loaded rows in the grid. Creating or
 * editing an account hands this dialog's transaction to the account editor, then refreshes the
 * query and focuses the returned number. dm_.Geaendert is shared state: it decides whether OK
 * checks the focused row and whether closing asks about saving.
 */
#include "velmaro/bookkeeping/chart/uFO_KontenplanBearbeiten01.h"

#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/MenuButton.h"
#include "velmaro/bookkeeping/chart/uFO_FiBuKontoEinstellungenDM.h"
#include "velmaro/bookkeeping/chart/uFO_KontenplanBearbeitenDM.h"
#include "velmaro/bookkeeping/chart/uFO_KontenplanUebernehmenDM.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace {

constexpr int kBreite = 680;
constexpr int kHoehe = 520;

// Answers false while the global object or its user is missing, so the dialog then behaves as for
// a user without the right. The changing handlers ask again themselves and do not rely on their
// action being disabled.
bool darfAendern()
{
    return Global && Global->User && Global->User->StammdatenAendern;
}

} // namespace

TFO_KontenplanBearbeiten01::TFO_KontenplanBearbeiten01(TFO_KontenplanBearbeitenDM& dm, int konto, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
    , konto_(konto)
{
    setObjectName(QStringLiteral("FO_KontenplanBearbeiten01"));
    setWindowTitle(QStringLiteral("Kontenplan bearbeiten..."));
    setFixedSize(kBreite, kHoehe);

    // header bar: year, go to account, text search
    QWidget* client = clientArea();
    auto* spalte = new QVBoxLayout(client);
    spalte->setContentsMargins(8, 8, 8, 4);
    auto* kopf = new QHBoxLayout;
    spalte->addLayout(kopf);
    kopf->addWidget(new QLabel(QStringLiteral("Buchungsjahr:"), client));
    ComboBoxBuchungsjahr = new QComboBox(client);
    ComboBoxBuchungsjahr->setObjectName(QStringLiteral("ComboBoxBuchungsjahr"));
    ComboBoxBuchungsjahr->setToolTip(QStringLiteral("Das Buchungsjahr, dessen Kontenplan angezeigt wird."));
    kopf->addWidget(ComboBoxBuchungsjahr);
    kopf->addSpacing(12);
    kopf->addWidget(new QLabel(QStringLiteral("Gehe zu Konto:"), client));
    EditGeheZuKonto = new QLineEdit(client);
    EditGeheZuKonto->setObjectName(QStringLiteral("EditGeheZuKonto"));
    // The upper limit of nine digits keeps the number within the range of an int.
    EditGeheZuKonto->setValidator(new QIntValidator(0, 999999999, EditGeheZuKonto));
    EditGeheZuKonto->setToolTip(QStringLiteral("Zeigt alle Konten, deren Nummer mit diesen Ziffern beginnt."));
    EditGeheZuKonto->setMaximumWidth(100);
    kopf->addWidget(EditGeheZuKonto);
    kopf->addSpacing(12);
    kopf->addWidget(new QLabel(QStringLiteral("Suche im Text:"), client));
    EditSucheImText = new QLineEdit(client);
    EditSucheImText->setObjectName(QStringLiteral("EditSucheImText"));
    EditSucheImText->setToolTip(QStringLiteral(
        "Zeigt alle Konten, deren Bezeichnung diesen Text enthält (? steht für ein beliebiges Zeichen)."));
    kopf->addWidget(EditSucheImText, 1);

    // the grid of the shown year
    DataSourceKontenplan = new ui::DataSource(dm_.IBOQueryKontenplan, this);
    DataSourceKontenplan->setObjectName(QStringLiteral("DataSourceKontenplan"));
    // The year shown is the only one loaded, so the ID identifies a row and the grid's keys are
    // account numbers. kontoFokussieren and the deletion rely on that.
    DataSourceKontenplan->source()->setKeyField(QStringLiteral("ID"));
    GridKontenplan = new ui::DataGrid(client);
    GridKontenplan->setObjectName(QStringLiteral("GridKontenplan"));
    GridKontenplanView = GridKontenplan->addView(QStringLiteral("GridKontenplanView"));
    GridKontenplanView->setDataSource(DataSourceKontenplan);
    std::vector<ui::GridColumn> spalten(4);
    spalten[0].field = QStringLiteral("ID");
    spalten[0].caption = QStringLiteral("Konto");
    spalten[0].width = 80;
    // With the lowest number on top, focusFirst after a filter lands on the smallest matching
    // account.
    spalten[0].sort = ui::SortDirection::Ascending;
    spalten[0].sortIndex = 0;
    spalten[1].field = QStringLiteral("USTCODE");
    spalten[1].caption = QStringLiteral("Steuerart");
    spalten[1].width = 130;
    // Code 0 is listed with an empty text so that the cell stays blank instead of showing a
    // number.
    spalten[1].valueList
        = { { 0, QString() }, { 1, QStringLiteral("ggf. Umsatzsteuer") }, { 2, QStringLiteral("ggf. Vorsteuer") } };
    spalten[2].field = QStringLiteral("ACCOUNTTEXT");
    spalten[2].caption = QStringLiteral("Bezeichnung");
    spalten[2].width = 320;
    spalten[3].field = QStringLiteral("AUTOACCOUNT");
    spalten[3].caption = QStringLiteral("Automatikkonto");
    spalten[3].width = 100;
    spalten[3].alignment = Qt::AlignCenter;
    spalten[3].valueList = { { 0, QString() }, { 1, QStringLiteral("Ja") } };
    GridKontenplanView->setColumns(std::move(spalten));
    GridKontenplanView->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridKontenplanView->setToolTip(QStringLiteral("Die Konten des gewählten Buchungsjahres."));
    // A double click follows the state of the edit action, so in picker mode it does not open the
    // editor.
    GridKontenplanView->onDblClick = [this](const QModelIndex& index) {
        if (index.isValid() && ActionKontoBearbeiten->isEnabled())
            ActionKontoBearbeitenExecute();
    };
    spalte->addWidget(GridKontenplan, 1);

    // actions and the two menus of the bottom bar
    ui::ActionList& a = actions();
    using F = TFO_KontenplanBearbeiten01;
    // The table ties each action member to its name, caption, key and handler. The lambdas capture
    // nothing and receive the form as an argument, which lets the table be constexpr. It has to be
    // processed before the menus and footer buttons below, which use the action pointers.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionKontenplanBearbeiten, "ActionKontenplanBearbeiten", "Kontenplan bearbeiten", Qt::Key_F3,
            [](F& f) { f.ActionKontenplanBearbeitenExecute(); } },
        { &F::ActionKontenplanImportieren, "ActionKontenplanImportieren", "Kontenplan importieren...", Qt::Key_F4,
            [](F& f) { f.ActionKontenplanImportierenExecute(); } },
        { &F::ActionKontenplanExportieren, "ActionKontenplanExportieren", "Kontenplan exportieren...", Qt::Key_F5,
            [](F& f) { f.ActionKontenplanExportierenExecute(); } },
        { &F::ActionKontenplanKopieren, "ActionKontenplanKopieren", "Kontenplan kopieren", 0,
            [](F& f) { f.ActionKontenplanKopierenExecute(); } },
        { &F::ActionKontoNeu, "ActionKontoNeu", "Neues Konto anlegen...", Qt::Key_F7,
            [](F& f) { f.ActionKontoNeuExecute(); } },
        { &F::ActionKontoBearbeiten, "ActionKontoBearbeiten", "Konto bearbeiten...", Qt::Key_F8,
            [](F& f) { f.ActionKontoBearbeitenExecute(); } },
        { &F::ActionKontoLoeschen, "ActionKontoLoeschen", "Konto löschen", Qt::Key_F9,
            [](F& f) { f.ActionKontoLoeschenExecute(); } },
        { &F::ActionOK, "ActionOK", "OK", Qt::Key_F11, [](F& f) { f.ActionOKExecute(); } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12, [](F& f) { f.ActionAbbrechenExecute(); } },
    };
    ui::addCommands(a, *this, kBefehle);

    auto* menuKontenplan = new QMenu(QStringLiteral("Kontenplan..."), this);
    menuKontenplan->setObjectName(QStringLiteral("PopupMenuKontenplan"));
    menuKontenplan->addAction(ActionKontenplanBearbeiten);
    menuKontenplan->addSeparator();
    menuKontenplan->addAction(ActionKontenplanExportieren);
    menuKontenplan->addAction(ActionKontenplanKopieren);
    auto* menuKonto = new QMenu(QStringLiteral("Konto..."), this);
    menuKonto->setObjectName(QStringLiteral("PopupMenuKonto"));
    menuKonto->addAction(ActionKontoNeu);
    menuKonto->addAction(ActionKontoBearbeiten);
    menuKonto->addSeparator();
    menuKonto->addAction(ActionKontoLoeschen);
    GridKontenplanView->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt reports this position in viewport coordinates, so it is the viewport
    // that maps it to the screen.
    connect(GridKontenplanView, &QWidget::customContextMenuRequested, this,
        [this, menuKonto](const QPoint& p) { menuKonto->popup(GridKontenplanView->viewport()->mapToGlobal(p)); });

    // The cast relies on the footer having a horizontal box layout. Inserting at 0 and 1 puts the
    // two menu buttons at the front of the row.
    auto* zeile = static_cast<QHBoxLayout*>(footer()->layout());
    ButtonKontenplan = new ui::MenuButton(menuKontenplan, footer());
    ButtonKontenplan->setObjectName(QStringLiteral("ButtonKontenplan"));
    ButtonKontenplan->setShortcut(Qt::Key_F2);
    ButtonKonto = new ui::MenuButton(menuKonto, footer());
    ButtonKonto->setObjectName(QStringLiteral("ButtonKonto"));
    zeile->insertWidget(0, ButtonKontenplan);
    zeile->insertWidget(1, ButtonKonto);
    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));

    // A change of index by code reloads the year as well. Places that refill the box therefore
    // block its signals and call jahrAnzeigen once afterwards.
    connect(ComboBoxBuchungsjahr, &QComboBox::currentIndexChanged, this, [this] { jahrAnzeigen(); });
    connect(EditGeheZuKonto, &QLineEdit::textChanged, this, [this] { filterAnwenden(); });
    connect(EditSucheImText, &QLineEdit::textChanged, this, [this] { filterAnwenden(); });
    EditGeheZuKonto->installEventFilter(this);
    EditSucheImText->installEventFilter(this);

    dm_.IBOQueryKontenplan.afterScroll = [this](fb::Query&) { dm_.Geaendert = true; };
}

// In picker mode export and delete are hidden, and importing, copying and editing are disabled. A
// new account can be created in both modes if the user has the right. Export needs no right, only
// the editing mode, because the check is about changing the chart.
void TFO_KontenplanBearbeiten01::aktionenSetzen(bool bearbeiten)
{
    const bool recht = darfAendern();
    ActionKontenplanImportieren->setEnabled(bearbeiten && recht);
    ActionKontenplanBearbeiten->setEnabled(!bearbeiten && recht);
    ActionKontenplanExportieren->setVisible(bearbeiten);
    ActionKontenplanExportieren->setEnabled(bearbeiten);
    ActionKontenplanKopieren->setEnabled(bearbeiten && recht);
    ActionKontoLoeschen->setVisible(bearbeiten);
    ActionKontoLoeschen->setEnabled(bearbeiten && recht);
    ActionKontoBearbeiten->setEnabled(bearbeiten && recht);
    ActionKontoNeu->setEnabled(recht);
}

void TFO_KontenplanBearbeiten01::FormShow()
{
    aktionenSetzen(dm_.Bearbeitungsmodus);
    ComboBoxBuchungsjahr->setEnabled(dm_.Bearbeitungsmodus);
    EditGeheZuKonto->clear();
    {
        // Filling the box would otherwise trigger a load for each intermediate index. The explicit
        // jahrAnzeigen below loads the final year once.
        const QSignalBlocker still(ComboBoxBuchungsjahr);
        dm_.BuchungsjahreFuellen(ComboBoxBuchungsjahr);
        // Preselects the last year of the list. With an empty list the index becomes -1, which Qt
        // takes as no selection.
        ComboBoxBuchungsjahr->setCurrentIndex(ComboBoxBuchungsjahr->count() - 1);
    }
    jahrAnzeigen();
    kontoFokussieren(konto_);
    // Has to come last: loading and focusing move the row cursor, and afterScroll sets the flag on
    // such moves. Without the reset an untouched dialog would already count as changed.
    dm_.Geaendert = false;
}

// An empty box gives 0. KontoOeffnen then leaves the booking year of a new account unset, since it
// writes only years above 0.
int TFO_KontenplanBearbeiten01::angezeigtesJahr() const
{
    return ComboBoxBuchungsjahr->currentText().toInt();
}

void TFO_KontenplanBearbeiten01::jahrAnzeigen()
{
    dm_.KontenplanZuBuchungsjahrAnzeigen(ComboBoxBuchungsjahr->currentText());
    GridKontenplanView->focusFirst();
}

void TFO_KontenplanBearbeiten01::kontoFokussieren(int konto)
{
    // Falls back to the first row for 0, for negative numbers and for an account the grid cannot
    // focus.
    if (konto <= 0 || !GridKontenplanView->focusKey(konto))
        GridKontenplanView->focusFirst();
}

void TFO_KontenplanBearbeiten01::filterAnwenden()
{
    // both fields filter in the grid's own rows: typed text never becomes SQL, and "'",
    // "%" and "_" are plain characters; "?" stands for any one character
    const QString nummer = EditGeheZuKonto->text().trimmed();
    // An entry of only zeros counts as no filter. An entry of 44 becomes the pattern 44*, which
    // keeps 44, 440 and 4400 but drops 1440.
    const bool mitNummer = !nummer.isEmpty() && nummer.toLongLong() != 0;
    if (mitNummer)
        GridKontenplanView->setColumnFilter(QStringLiteral("ID"), ui::ColumnFilter { nummer + u'*', {} });
    else
        GridKontenplanView->setColumnFilter(QStringLiteral("ID"), ui::ColumnFilter {});
    // The text is not trimmed, unlike the number, so a typed blank is part of the search. "B?ro"
    // becomes "*B?ro*" and finds the word anywhere in the account text.
    const QString text = EditSucheImText->text();
    if (!text.isEmpty())
        GridKontenplanView->setColumnFilter(QStringLiteral("ACCOUNTTEXT"), ui::ColumnFilter { u'*' + text + u'*', {} });
    else
        GridKontenplanView->setColumnFilter(QStringLiteral("ACCOUNTTEXT"), ui::ColumnFilter {});
    // The focused row may have been filtered out, so the focus moves to the first remaining one;
    // with no match there is nothing to focus.
    if (GridKontenplanView->viewRowCount() > 0)
        GridKontenplanView->focusFirst();
}

bool TFO_KontenplanBearbeiten01::eventFilter(QObject* o, QEvent* e)
{
    if ((o == EditGeheZuKonto || o == EditSucheImText)) {
        if (e->type() == QEvent::FocusIn) {
            auto* edit = static_cast<QLineEdit*>(o);
            // Selecting the old entry lets the next keystroke replace it. A number of 0 is not
            // selected, in line with the filter, which ignores it too. The event is not consumed,
            // so the field still takes the focus normally.
            const bool wert = o == EditGeheZuKonto ? edit->text().toLongLong() > 0 : !edit->text().isEmpty();
            if (wert)
                edit->selectAll();
        } else if (e->type() == QEvent::KeyPress) {
            const int taste = static_cast<QKeyEvent*>(e)->key();
            if (taste == Qt::Key_Up || taste == Qt::Key_Down) {
                // The arrow keys move the grid row while the cursor stays in the search field. At
                // row 0, Up gives -1 and moves nothing, yet the key is consumed there too so that
                // the line edit does not act on it.
                const int zeile = GridKontenplanView->focusedRow() + (taste == Qt::Key_Up ? -1 : 1);
                if (zeile >= 0 && zeile < GridKontenplanView->viewRowCount())
                    GridKontenplanView->focusRow(zeile);
                return true;
            }
            if (taste == Qt::Key_Return || taste == Qt::Key_Enter) {
                // Enter confirms the focused account directly from the search field. Returning
                // true ends the handling here, so the key does not reach the field as well.
                ActionOKExecute();
                return true;
            }
        }
    }
    return ui::DialogBase::eventFilter(o, e);
}

void TFO_KontenplanBearbeiten01::ActionKontenplanBearbeitenExecute()
{
    // the picker becomes the chart editor (the year stays the shown one)
    if (!darfAendern())
        return;
    aktionenSetzen(true);
}

void TFO_KontenplanBearbeiten01::ActionKontenplanImportierenExecute()
{
    if (!darfAendern())
        return;
    // A row still being edited is given up before its chart is replaced.
    if (dm_.IBOQueryKontenplan.state() == fb::DataSetState::Edit
        || dm_.IBOQueryKontenplan.state() == fb::DataSetState::Insert)
        dm_.IBOQueryKontenplan.cancel();
    // Both counts are needed: a search filter can leave the grid without rows while the query
    // still holds accounts that the import would delete.
    if (GridKontenplanView->viewRowCount() > 0 || dm_.IBOQueryKontenplan.rowCount() > 0) {
        ui::MessageRequest frage;
        frage.icon = ui::Icon::Question;
        frage.caption = QStringLiteral("Achtung...");
        frage.text = QStringLiteral("Das Importieren des Kontenplans löscht alle angelegten Konten.\n\r\n\rMöchten Sie "
                                    "wirklich einen Kontenplan importieren?");
        frage.buttons = ui::buttons(ui::Yes, ui::No);
        if (ui::showMessage(frage) != ui::Yes)
            return;
    }
    // the import works in a transaction of its own: this one must not hold the old rows
    dm_.Transaktion().refresh(true);
    if (!uFO_KontenplanUebernehmenDM::Anzeigen(nullptr))
        return;
    // The import wrote in its own transaction, so this one is renewed again before the years and
    // accounts are read.
    dm_.Transaktion().refresh(true);
    {
        const QSignalBlocker still(ComboBoxBuchungsjahr);
        dm_.BuchungsjahreFuellen(ComboBoxBuchungsjahr);
        ComboBoxBuchungsjahr->setCurrentIndex(ComboBoxBuchungsjahr->count() - 1);
    }
    jahrAnzeigen();
    ui::MessageRequest hinweis;
    hinweis.icon = ui::Icon::Warning;
    hinweis.caption = QStringLiteral("Hinweis...");
    hinweis.text = QStringLiteral("Kontrollieren Sie unbedingt die Einstellungen der Standard-Fibu-Konten!\r\n\r\nDie "
                                  "dort eingestellten Konten müssen ebenfalls im Kontenplan existieren.");
    ui::showMessage(hinweis);
}

void TFO_KontenplanBearbeiten01::ActionKontenplanExportierenExecute()
{
    dm_.KontenplanExportieren();
}

void TFO_KontenplanBearbeiten01::ActionKontenplanKopierenExecute()
{
    if (!darfAendern() || !Global || !Global->Anwendungsparameter)
        return;
    // The target follows the current booking year of the application parameters, not the year
    // shown in the box: with 2024 as the current year the question names 2025.
    const int naechstes = Global->Anwendungsparameter->AktuellesBuchungsjahr + 1;
    if (FrageAnzeigen_JaNein(QStringLiteral("Sind Sie sicher, dass der Kontenplan für das nächste Buchungsjahr (%1) "
                                            "kopiert werden soll?")
                                 .arg(naechstes))
        != ui::Yes)
        return;
    const bool ok = dm_.KontenplanKopieren();
    // Read before the box is refilled, because refilling loses the selection. If that year is no
    // longer listed, the last one is selected instead.
    const int gezeigt = angezeigtesJahr();
    {
        const QSignalBlocker still(ComboBoxBuchungsjahr);
        dm_.BuchungsjahreFuellen(ComboBoxBuchungsjahr);
        const int i = ComboBoxBuchungsjahr->findText(QString::number(gezeigt));
        ComboBoxBuchungsjahr->setCurrentIndex(i >= 0 ? i : ComboBoxBuchungsjahr->count() - 1);
    }
    jahrAnzeigen();
    // This index change happens outside the blocker on purpose, because its signal loads the year.
    // The last entry of the list is taken as the copied year.
    if (ok && FrageAnzeigen_JaNein(QStringLiteral("Soll der kopierte Kontenplan angezeigt werden?")) == ui::Yes)
        ComboBoxBuchungsjahr->setCurrentIndex(ComboBoxBuchungsjahr->count() - 1);
}

void TFO_KontenplanBearbeiten01::ActionKontoNeuExecute()
{
    if (!darfAendern())
        return;
    // Goes in as the marker for a new account and comes back as the number the user assigned, but
    // only when the editor was confirmed.
    int konto = -1000;
    if (!uFO_FiBuKontoEinstellungenDM::Anzeigen(&dm_.Transaktion(), konto, angezeigtesJahr()))
        return;
    // The editor wrote through its own query, so the grid's query has to be read again before the
    // new account can be focused.
    dm_.IBOQueryKontenplan.refresh();
    dm_.Geaendert = true;
    kontoFokussieren(konto);
}

void TFO_KontenplanBearbeiten01::ActionKontoBearbeitenExecute()
{
    if (!darfAendern())
        return;
    int konto = dm_.FokussiertesKonto();
    // Without a focused account there is nothing to edit, and a value such as -1000 must not reach
    // the editor, where it would create a new one.
    if (konto < 1)
        return;
    if (!uFO_FiBuKontoEinstellungenDM::Anzeigen(&dm_.Transaktion(), konto, angezeigtesJahr()))
        return;
    dm_.IBOQueryKontenplan.refresh();
    dm_.Geaendert = true;
    // The variable may hold a different number than before, since the editor allows it to be
    // changed.
    kontoFokussieren(konto);
}

void TFO_KontenplanBearbeiten01::ActionKontoLoeschenExecute()
{
    if (!darfAendern())
        return;
    // The neighbour has to be determined while the row still exists. If there is none, an invalid
    // value converts to 0 and kontoFokussieren takes the first row.
    const QVariant weiter = GridKontenplanView->nextKeyAfterDelete();
    if (dm_.KontoLoeschen()) {
        dm_.Geaendert = true;
        kontoFokussieren(weiter.toInt());
    }
}

void TFO_KontenplanBearbeiten01::ActionOKExecute()
{
    // the record check writes the focused row's edit columns: not for a user who only
    // picks an account or may not change the chart
    if (dm_.Geaendert && ActionKontoBearbeiten->isEnabled()) {
        QString text;
        // A non-empty text names the incomplete field. The dialog then stays open without a
        // result, so that the user can complete the row.
        dm_.Datensatzpruefung(text);
        if (!text.isEmpty()) {
            MeldungDatensatzUnvollstaendig(text);
            return;
        }
    }
    setModalResult(mrOk);
}

void TFO_KontenplanBearbeiten01::ActionAbbrechenExecute()
{
    // Set before the dialog is ended, so that reject() skips the question about saving if the
    // close passes through it.
    abbrechen_ = true;
    setModalResult(mrCancel);
}

void TFO_KontenplanBearbeiten01::reject()
{
    // Reached without the cancel action, for example by Escape, this asks first when something
    // changed. The question receives the OK handler for the case that the user wants to save. On a
    // false answer the base class is not called, so nothing overrides a result that handler may
    // have set.
    if (!abbrechen_ && dm_.Geaendert) {
        if (!FibuSchliessenOhneSpeichern(this, [this] { ActionOKExecute(); }))
            return;
    }
    ui::DialogBase::reject();
}
