/*
 * Lets the user choose one account of the current booking year, or a special choice, in a modal
 * dialog. KontoAuswaehlenAnzeigen builds the form, moves it to the caller's account, runs it and
 * turns the closing code into konto, text and a result. The constructor reads the rows once;
 * typing afterwards only changes column filters of the view. Changes of filter, focus or selection
 * lead to AktionenAnpassen, which enables ActionUebernehmen only while GewaehlteZeile finds an
 * account.
 */
#include "velmaro/banking/workbench/uFO_KontoAuswaehlen01.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/grid/GroupModel.h"
#include "platform/ui/grid/SortFilterModel.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uListenTeile.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace banking {

namespace {

// Upper bound for PRIORITY in the query: 1 and 2 are listed, 0 and 3 are not.
constexpr int kPrioritaet = 2;

} // namespace

TFO_KontoAuswaehlen01::TFO_KontoAuswaehlen01(int ausgelassen, bool splittErlaubt, bool kundeErlaubt, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FO_KontoAuswaehlen01"));
    setWindowTitle(QStringLiteral("Kategorie wählen..."));
    setMinimumSize(561, 410);
    setSizeGripEnabled(true);

    IBOQueryKonten
        = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    // ID<>:KTO drops the single account given as ausgelassen; a number that no account has drops
    // nothing. Sorting by CATEGORY first fits the grouping set at the end of the constructor.
    IBOQueryKonten->setSql(QStringLiteral("select ID, ACCOUNTTEXT, CATEGORY from BAS_FINACC_PLAN where (BOOKINGYEAR = "
                                          ":BJAHR) AND (TERNVERSION=1)\n AND (PRIORITY>0) AND (PRIORITY<=:PRIO) AND "
                                          "(ID<>:KTO) order by CATEGORY, ID"));
    IBOQueryKonten->setReadOnly(true);
    // ID is the row key; KontoAnsteuern counts on this when it hands an account number to
    // focusKey.
    IBOQueryKonten->setKeyLinks({ QStringLiteral("ID") });
    IBOQueryKonten->paramByName(QStringLiteral("BJAHR")).setInteger(Global->Anwendungsparameter->AktuellesBuchungsjahr);
    IBOQueryKonten->paramByName(QStringLiteral("PRIO")).setInteger(kPrioritaet);
    IBOQueryKonten->paramByName(QStringLiteral("KTO")).setInteger(ausgelassen);
    DataSourceKonten = new ui::DataSource(*IBOQueryKonten, this);

    QWidget* c = clientArea();
    auto* spalten = new QVBoxLayout(c);
    auto* suche = new QGridLayout;
    EditGeheZuKonto = ui::make<QLineEdit>(c, QStringLiteral("EditGeheZuKonto"));
    EditGeheZuKonto->setToolTip(QStringLiteral("Geben Sie hier den Anfang der Kontonummer ein,|um die Liste danach "
                                               "zu filtern."));
    EditSucheImText = ui::make<QLineEdit>(c, QStringLiteral("EditSucheImText"));
    EditSucheImText->setToolTip(QStringLiteral("Geben Sie hier einen Teil der Bezeichnung ein,|um die Liste danach "
                                               "zu filtern (? steht für ein Zeichen)."));
    suche->addWidget(new QLabel(QStringLiteral("Gehe zu Konto:"), c), 0, 0);
    suche->addWidget(EditGeheZuKonto, 0, 1);
    suche->addWidget(new QLabel(QStringLiteral("Suche im Text:"), c), 0, 2);
    suche->addWidget(EditSucheImText, 0, 3);
    suche->setColumnStretch(3, 1);
    spalten->addLayout(suche);

    cxGridKonten = ui::make<ui::DataGrid>(c, QStringLiteral("cxGridKonten"));
    cxGridKontenDBTableView1 = cxGridKonten->addView(QStringLiteral("cxGridKontenDBTableView1"));
    ui::GridView* v = cxGridKontenDBTableView1;
    v->setDataSource(DataSourceKonten);
    v->setColumns({ ui::gridColumn("ID", QStringLiteral("Konto"), 80, ui::ColumnVisibility::Shown),
        ui::gridColumn("ACCOUNTTEXT", QStringLiteral("Kategorie"), 380, ui::ColumnVisibility::Shown),
        ui::gridColumn("CATEGORY", QStringLiteral("Art"), 100, ui::ColumnVisibility::Offered) });
    v->setEditable(false);
    v->setFocusSkipsGroupRows(true);
    spalten->addWidget(cxGridKonten, 1);

    using F = TFO_KontoAuswaehlen01;
    // The lambdas capture nothing and receive the form as an argument, so one static table serves
    // any instance of the dialog.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionKeine, "ActionKeine", "Keine", Qt::Key_F2, [](F& f) { f.setModalResult(mrKeine); } },
        { &F::ActionSplittbuchung, "ActionSplittbuchung", "Splittbuchung", Qt::Key_F3,
            [](F& f) { f.setModalResult(mrSplitt); } },
        { &F::ActionZahlungVomKunden, "ActionZahlungVomKunden", "Zahlung vom Kunden", Qt::Key_F4,
            [](F& f) { f.setModalResult(mrKunde); } },
        { &F::ActionUebernehmen, "ActionUebernehmen", "Übernehmen", Qt::Key_F11,
            [](F& f) {
                // The row is checked again at the moment of the command instead of relying on the
                // last callback, so the dialog stays open when no account is focused.
                f.AktionenAnpassen();
                if (f.ActionUebernehmen->isEnabled())
                    f.setModalResult(mrUebernehmen);
            } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12,
            [](F& f) { f.setModalResult(mrAbbrechen); } },
    };
    // Fills the QAction members through the member pointers in the table. They are null until
    // then, so the footer buttons and the visibility settings have to come after it.
    ui::addCommands(actions(), *this, kBefehle);
    addFooterButton(ActionKeine, QStringLiteral("ButtonKeine"));
    addFooterButton(ActionSplittbuchung, QStringLiteral("ButtonSplittbuchung"));
    addFooterButton(ActionZahlungVomKunden, QStringLiteral("ButtonZahlungVomKunden"));
    addFooterButton(ActionUebernehmen, QStringLiteral("ButtonUebernehmen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    // a special choice the caller does not allow is neither shown nor reachable by its key
    ActionSplittbuchung->setVisible(splittErlaubt);
    ActionSplittbuchung->setEnabled(splittErlaubt);
    ActionZahlungVomKunden->setVisible(kundeErlaubt);
    ActionZahlungVomKunden->setEnabled(kundeErlaubt);

    // The callbacks use ActionUebernehmen, so they are attached after addCommands has set it.
    v->onFocusedRowChanged = [this] { AktionenAnpassen(); };
    v->onSelectionChanged = [this] { AktionenAnpassen(); };
    v->onDblClick = [this](const QModelIndex&) { ActionUebernehmen->trigger(); };
    connect(v, &QTreeView::collapsed, this, [this] { AktionenAnpassen(); });
    // textEdited reports typing only; after a setText from code, FilterAnwenden has to be called
    // by hand.
    connect(EditGeheZuKonto, &QLineEdit::textEdited, this, [this] { FilterAnwenden(); });
    connect(EditSucheImText, &QLineEdit::textEdited, this, [this] { FilterAnwenden(); });
    for (QLineEdit* e : { EditGeheZuKonto, EditSucheImText })
        e->installEventFilter(this);

    // The parameters have to be set by now. fetchAll brings in the whole list, so that later
    // filtering misses no account.
    IBOQueryKonten->open();
    IBOQueryKonten->fetchAll();
    v->groupBy(QStringLiteral("CATEGORY"));
    v->expandAllGroups();
    resize(600, 460);
}

TFO_KontoAuswaehlen01::~TFO_KontoAuswaehlen01()
{
    // The data source is a child of the dialog and is deleted by the base class destructor, later
    // than the member IBOQueryKonten. Detaching it first keeps it from holding on to a query that
    // is gone.
    DataSourceKonten->clearDataSet();
    IBOQueryKonten->close();
}

void TFO_KontoAuswaehlen01::ersteDatenzeile()
{
    ui::GridView* v = cxGridKontenDBTableView1;
    v->expandAllGroups();
    // Group headings count as view rows: with row 0 a heading and row 1 an account, the loop
    // passes over 0 and focuses 1. An invalid index ends the walk, so an empty list leaves the
    // focus alone.
    for (int zeile = 0; zeile < v->viewRowCount() + 64; ++zeile) {
        const QModelIndex i = v->viewIndex(zeile);
        if (!i.isValid())
            break;
        if (v->groupModel()->kind(i) == ui::GroupModel::DataRow) {
            v->focusRow(zeile);
            break;
        }
    }
    AktionenAnpassen();
}

void TFO_KontoAuswaehlen01::KontoAnsteuern(int konto)
{
    // Zero and negative numbers are not looked up. An account that is not listed, for instance the
    // one left out by the query, also ends on the first data row.
    if (konto <= 0 || !cxGridKontenDBTableView1->focusKey(konto))
        ersteDatenzeile();
    AktionenAnpassen();
}

void TFO_KontoAuswaehlen01::FilterAnwenden()
{
    ui::GridView* v = cxGridKontenDBTableView1;
    // the filter works on the rows already read; the typed text never reaches the database
    const QString nummer = EditGeheZuKonto->text().trimmed();
    ui::ColumnFilter konto;
    if (!nummer.isEmpty()) {
        // "12" gives the pattern "12*"; "12a" keeps two digits out of three characters and
        // therefore gives "-".
        QString ziffern;
        for (QChar ch : nummer)
            if (ch.isDigit())
                ziffern += ch;
        // a text that is no number matches no account
        konto.pattern = ziffern.size() == nummer.size() ? ziffern + u'*' : QStringLiteral("-");
    }
    // Set for an empty box too, because the default filter then replaces the pattern from the
    // previous keystroke.
    v->setColumnFilter(QStringLiteral("ID"), konto);
    ui::ColumnFilter text;
    // Unlike the number, this text is not trimmed, so a typed blank is part of the search; "miet"
    // becomes "*miet*".
    if (const QString t = EditSucheImText->text(); !t.isEmpty())
        text.pattern = u'*' + t + u'*';
    v->setColumnFilter(QStringLiteral("ACCOUNTTEXT"), text);
    // The previous row is given up even if it still matches. The focus goes to the first account
    // left, so Enter takes the top hit.
    ersteDatenzeile();
}

bool TFO_KontoAuswaehlen01::GewaehlteZeile(int& konto, QString& text) const
{
    ui::GridView* v = cxGridKontenDBTableView1;
    const QModelIndex i = v->currentIndex();
    // The current index may be a group heading, or may remain while nothing is selected; neither
    // counts as a choice.
    if (!i.isValid() || v->groupModel()->kind(i) != ui::GroupModel::DataRow
        || v->selectionModel()->selectedRows().isEmpty())
        return false;
    const int zeile = v->focusedRow();
    if (zeile < 0)
        return false;
    // toInt gives 0 for a value that is no number, and the result is then false although konto and
    // text are already overwritten. Callers may use both only after true.
    konto = v->cellValue(zeile, QStringLiteral("ID")).toInt();
    text = v->cellValue(zeile, QStringLiteral("ACCOUNTTEXT")).toString();
    return konto > 0;
}

void TFO_KontoAuswaehlen01::AktionenAnpassen()
{
    int konto = 0;
    QString text;
    ActionUebernehmen->setEnabled(GewaehlteZeile(konto, text));
}

bool TFO_KontoAuswaehlen01::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        // The cast relies on the object being one of the two edits on which the constructor
        // installs this filter.
        auto* edit = static_cast<QLineEdit*>(o);
        // An existing entry is selected so that the next key replaces it. In the number box "0" or
        // "12a" converts to 0 and is not selected.
        const bool waehlen = o == EditGeheZuKonto ? edit->text().toInt() > 0 : !edit->text().isEmpty();
        if (waehlen)
            edit->selectAll();
    } else if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        ui::GridView* v = cxGridKontenDBTableView1;
        // Up and Down move the grid row while the cursor stays in the edit. Up from row 0 gives -1
        // and is ignored; the key is consumed either way.
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            const int zeile = v->focusedRow() + (k->key() == Qt::Key_Up ? -1 : 1);
            if (zeile >= 0)
                v->focusRow(zeile);
            AktionenAnpassen();
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // The command checks the row itself, so Enter without a focused account closes
            // nothing.
            ActionUebernehmen->trigger();
            return true;
        }
    }
    return ui::DialogBase::eventFilter(o, e);
}

int KontoAuswaehlenAnzeigen(int& konto, QString& text, int ausgelassen, bool splittErlaubt, bool kundeErlaubt)
{
    try {
        // The wait cursor covers reading and positioning. It is held by pointer so that it can end
        // before the modal loop starts, and an exception on the way releases it as well.
        auto warten = std::make_unique<ui::WaitCursor>();
        TFO_KontoAuswaehlen01 form(ausgelassen, splittErlaubt, kundeErlaubt);
        form.KontoAnsteuern(konto);
        warten.reset();
        switch (ui::execModal(form)) {
        case TFO_KontoAuswaehlen01::mrUebernehmen: {
            // Read into locals first, since GewaehlteZeile can change its arguments and still
            // return false; the caller's values must survive that.
            int gewaehlt = 0;
            QString bezeichnung;
            if (!form.GewaehlteZeile(gewaehlt, bezeichnung))
                return 0;
            konto = gewaehlt;
            text = bezeichnung;
            return 1;
        }
        // The special choices also return 1; callers tell them from a real account by the constant
        // in konto.
        case TFO_KontoAuswaehlen01::mrKeine:
            konto = kKategorieKeine;
            text = QStringLiteral("Keine");
            return 1;
        case TFO_KontoAuswaehlen01::mrSplitt:
            konto = kKategorieSplittbuchung;
            text = QStringLiteral("Splittbuchung");
            return 1;
        case TFO_KontoAuswaehlen01::mrKunde:
            konto = kKategorieKundenzahlung;
            text = QStringLiteral("Zahlung vom Kunden");
            return 1;
        // Takes in mrAbbrechen and each code not named above; konto and text stay untouched.
        default:
            return 0;
        }
    } catch (const std::exception& e) {
        // A std::exception thrown while the form is being built also ends here and becomes 255
        // instead of reaching the caller.
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"),
            QStringLiteral("In der Funktion KontoAuswaehlenAnzeigen ist ein Fehler aufgetreten\n\r\n\r(Meldung: ")
                + QString::fromUtf8(e.what()) + QStringLiteral(")\n\r\n\rDaten wurden nicht übernommen.") });
        return 255;
    }
}

} // namespace banking
