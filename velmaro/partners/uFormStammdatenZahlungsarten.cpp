/*
 * Edits the payment terms of SUP_PAYCONDITIONS in a dialog with one tab per KIND. The five grids
 * and the bound fields share one query and one data source; a tab change first saves the current
 * row, then sets the filter KIND=n, so tab and filter must change together. Signals of the data
 * source redo the button states and the proposed invoice text for the current row. Rows are saved
 * into transaktion_, which is the caller's transaction or the dialog's own.
 * ZahlungsartenBearbeiten builds the form, calls Oeffnen, runs it modally and ends only the
 * dialog's own transaction.
 */
#include "velmaro/partners/uFormStammdatenZahlungsarten.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "platform/ui/widgets/MenuButton.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uReportFuellen.h"
#include "velmaro/partners/uFormStammdatenTextbausteine.h"
#include "velmaro/partners/uPlatzhalterMenues.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>

#include <tuple>

namespace {

// Captions in the order of KIND: index i belongs to KIND i + 1. The tabs and the entries of the
// move menu both take their text from here, so a change of order would put terms under the wrong
// caption.
const char* const kArten[5] = { "Debitorisch (\"auf Rechnung\")", "Direkter Ausgleich (Bar, Scheck)",
    "Lastschriftverfahren", "Kreditkarten", "Sonstiges" };
constexpr int kSeiteRechnung = 2; // the page "Text auf Rechnungen" of the group "Texte"

// False as well while Global or its parameters are not there, so direct debits then count as
// switched off.
bool lastschriften()
{
    return Global && Global->Anwendungsparameter && Global->Anwendungsparameter->Lastschriften();
}

QLabel* text(QWidget* parent, const QString& t, QRect g)
{
    auto* l = new QLabel(t, parent);
    l->setGeometry(g);
    return l;
}

// The column name is turned into a QString inside the call, so callers may pass the buffer of a
// temporary QByteArray, as the dunning rows do.
ui::DbNumberEdit* zahl(QWidget* parent, const QString& name, ui::DataSource* ds, const char* spalte, QRect g)
{
    auto* e = ui::make<ui::DbNumberEdit>(parent, name);
    e->setGeometry(g);
    ui::bind(e, ds, QString::fromLatin1(spalte));
    return e;
}

} // namespace

TFormStammdatenZahlungsarten::TFormStammdatenZahlungsarten(fb::Transaction* transaktion, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormStammdatenZahlungsarten"));
    setWindowTitle(QStringLiteral("Stammdaten Zahlungsbedingungen / Zahlungsarten"));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IB_TransactionZahlungsarten = std::make_unique<fb::Transaction>(c);
    IB_TransactionZahlungsarten->setIsolation(fb::Isolation::Concurrency);
    IB_TransactionZahlungsarten->setAutoCommit(false);
    // The terms and their deletion use the caller's transaction when one is given. The dialog's
    // own one is created in either case, because the query of the text modules runs on it.
    transaktion_ = transaktion ? transaktion : IB_TransactionZahlungsarten.get();

    IBOQuerySUP_PAYCONDITIONS = std::make_unique<fb::Query>(c, transaktion_);
    // ID 0 is part of the list: it is the default term that references fall back to.
    // StdZahlungsartSperren keeps it from being deleted or moved. Negative IDs stay out.
    IBOQuerySUP_PAYCONDITIONS->setSql(
        QStringLiteral("select * from SUP_PAYCONDITIONS where ID >= 0 order by LABEL collate DE_DE"));
    IBOQuerySUP_PAYCONDITIONS->setRequestLive(true);
    IBOQuerySUP_PAYCONDITIONS->setFetchWholeRows(true);
    IBOQuerySUP_PAYCONDITIONS->setGeneratorLinks({ QStringLiteral("ID=SUP_PCOND_PRIMARYKEY") });
    // Runs before a row is posted, whichever control or action caused the save, so the name check
    // and the PAYED/CASHBOOK rule hold for all of them.
    IBOQuerySUP_PAYCONDITIONS->beforePost = [this](fb::Query& q) { vorSpeichern(q); };
    IBOQueryTextbausteine = std::make_unique<fb::Query>(c, IB_TransactionZahlungsarten.get());
    IBOQueryTextbausteine->setSql(QStringLiteral("select * from SYS_TEXTMODULES where (ID > 0) and "
                                                 "(LANGUAGEID = :LANGUAGEID) and (KIND = 5) order by LABEL"));
    DataSourceSUP_PAYCONDITIONS = new ui::DataSource(*IBOQuerySUP_PAYCONDITIONS, this);
    DataSourceTextbausteine = new ui::DataSource(*IBOQueryTextbausteine, this);
    ui::DataSource* ds = DataSourceSUP_PAYCONDITIONS;

    ActionNeu = actions().add(
        QStringLiteral("ActionNeu"), QStringLiteral("Neu"), QKeySequence(Qt::Key_F2), [this] { ActionNeuExecute(); });
    ActionLoeschen = actions().add(QStringLiteral("ActionLoeschen"), QStringLiteral("Löschen"),
        QKeySequence(Qt::Key_F3), [this] { ActionLoeschenExecute(); });
    ActionLoeschen->setEnabled(false);
    // The callback clears schliessenPerKnopf_ to mark a close that comes from OK or Abbrechen.
    // FormCloseQuery takes a set flag as the window's own close button and asks whether to save.
    std::tie(ActionOK, ActionAbbrechen)
        = addOkCancel(QStringLiteral("ActionOK"), QStringLiteral("OK"), QStringLiteral("ActionAbbrechen"),
            QStringLiteral("Abbrechen"), mrCancel, [this] { schliessenPerKnopf_ = false; });
    ActionNeu->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ActionLoeschen->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    auto* verschieben = new QMenu(QStringLiteral("&Verschieben in..."), this);
    for (int i = 0; i < 5; ++i) {
        // Entry i moves the term to KIND i + 1; i is captured by value, as each action needs its
        // own number.
        ActionAendernIn[i] = actions().add(QStringLiteral("ActionAendernIn%1").arg(i + 1),
            QStringLiteral("...") + QString::fromUtf8(kArten[i]), {}, [this, i] { ActionAendernInExecute(i + 1); });
        verschieben->addAction(ActionAendernIn[i]);
    }

    QWidget* client = clientArea();
    client->setMinimumSize(760, 600);

    // the five kinds
    PageControlArten = ui::make<ui::PageControl>(client, QStringLiteral("PageControlArten"));
    PageControlArten->setGeometry(6, 6, 748, 230);
    // Pages are added in KIND order, because AktuelleArt derives the kind from the page index.
    // Each page gets a grid and a name field; kinds 1 and 5 add days and discount, kind 2 the
    // question about the paid status, kind 3 the direct debit fields, and kind 4 has the name
    // alone.
    for (int i = 0; i < 5; ++i) {
        auto* seite = new QWidget;
        seite->setObjectName(QStringLiteral("TabSheetArt%1").arg(i + 1));
        auto* grid = ui::make<ui::DataGrid>(seite, QStringLiteral("GridArt%1").arg(i + 1));
        grid->setGeometry(4, 4, 230, 190);
        GridView[i] = grid->addView(QStringLiteral("GridDBTableViewArt%1").arg(i + 1));
        // The same data source for all five grids: what separates the pages is the filter
        // artGewechselt puts on the query, not the grids.
        GridView[i]->setDataSource(ds);
        EditorBezeichnungsliste(*GridView[i], 210);
        GridView[i]->setContextMenuPolicy(Qt::CustomContextMenu);
        // For a scroll area the signal's position counts from the viewport, so the viewport has to
        // map it to the screen; the grid itself would shift the menu by its frame and header.
        connect(GridView[i], &QWidget::customContextMenuRequested, this,
            [this, verschieben, i](const QPoint& p) { verschieben->popup(GridView[i]->viewport()->mapToGlobal(p)); });
        GridView[i]->installEventFilter(this);
        text(seite, QStringLiteral("Name der Zahlungsbedingung / -art:"), { 244, 4, 370, 20 });
        DBEditName[i] = ui::make<QLineEdit>(seite, QStringLiteral("DBEditName%1").arg(i + 1));
        DBEditName[i]->setGeometry(244, 24, 370, 22);
        ui::bind(DBEditName[i], ds, QStringLiteral("LABEL"));
        if (i == 0 || i == 4) {
            text(seite, QStringLiteral("Zahlungsziel:"), { 244, 60, 90, 22 });
            zahl(seite, QStringLiteral("DBEditZahlungsziel%1").arg(i + 1), ds, "PAYDAYS", { 340, 60, 50, 22 });
            text(seite, QStringLiteral("Tage"), { 396, 60, 40, 22 });
            text(seite, QStringLiteral("Skonto:"), { 244, 88, 90, 22 });
            zahl(seite, QStringLiteral("DBEditSkonto%1").arg(i + 1), ds, "CASHDISCPERC", { 340, 88, 50, 22 });
            text(seite, QStringLiteral("% bei Zahlung innerhalb von"), { 396, 88, 218, 22 });
            zahl(seite, QStringLiteral("DBEditSkontoTage%1").arg(i + 1), ds, "CASHDISCDAYS", { 340, 116, 50, 22 });
            text(seite, QStringLiteral("Tagen"), { 396, 116, 40, 22 });
        } else if (i == 1) {
            auto* frage = text(seite,
                QStringLiteral("Soll der Zahlungsstatus der Rechnungen mit dieser Zahlungsbedingung/-art beim "
                               "Abrechnen automatisch auf \"vollständig bezahlt\" gesetzt und ein Kassenbucheintrag "
                               "geschrieben werden?"),
                { 244, 56, 370, 64 });
            frage->setWordWrap(true);
            auto* gruppe = ui::make<QWidget>(seite, QStringLiteral("DBRadioGroupBezahlt"));
            gruppe->setGeometry(244, 124, 200, 26);
            DBRadioGroupBezahlt = new QButtonGroup(gruppe);
            auto* nein = ui::make<QRadioButton>(gruppe, QStringLiteral("RadioButtonNein"), QStringLiteral("nein"));
            nein->setGeometry(0, 2, 80, 22);
            auto* ja = ui::make<QRadioButton>(gruppe, QStringLiteral("RadioButtonJa"), QStringLiteral("ja"));
            ja->setGeometry(90, 2, 80, 22);
            // The button ids are the values of PAYED: 0 for "nein", 1 for "ja".
            DBRadioGroupBezahlt->addButton(nein, 0);
            DBRadioGroupBezahlt->addButton(ja, 1);
            ui::bind(DBRadioGroupBezahlt, gruppe, ds, QStringLiteral("PAYED"));
        } else if (i == 2) {
            lastschriftSeiteBauen(seite);
        }
        PageControlArten->addPage(seite, QString::fromUtf8(kArten[i]));
    }
    // Leaving a tab saves the row first, as the new filter would take it out of view in the middle
    // of an edit. A refused save keeps the user on the old tab.
    PageControlArten->changing = [this](int, int, bool& allow) { allow = ZeileSpeichern(*IBOQuerySUP_PAYCONDITIONS); };
    connect(PageControlArten, &ui::PageControl::changed, this, [this] { artGewechselt(); });

    RzMenuButtonVerschieben = ui::make<ui::MenuButton>(client, QStringLiteral("RzMenuButtonVerschieben"), verschieben);
    RzMenuButtonVerschieben->setGeometry(6, 240, 160, 26);

    // the texts
    auto* texte = ui::make<QGroupBox>(client, QStringLiteral("RzGroupBoxTexte"), QStringLiteral("Texte"));
    texte->setGeometry(6, 272, 748, 150);
    PageControlTexte = ui::make<ui::PageControl>(texte, QStringLiteral("PageControlTexte"));
    PageControlTexte->setGeometry(8, 20, 580, 122);
    const char* const seiten[3] = { "Text auf Angeboten", "Text auf Auftragsbestätigungen", "Text auf Rechnungen" };
    const char* const spalten[3] = { "TEXT_OFFER", "TEXT_ORDER", "TEXT_INVOICE" };
    for (int i = 0; i < 3; ++i) {
        DBMemoText[i]
            = ui::make<QPlainTextEdit>(static_cast<QWidget*>(nullptr), QStringLiteral("DBMemoText%1").arg(i + 1));
        ui::bind(DBMemoText[i], ds, QString::fromLatin1(spalten[i]));
        PageControlTexte->addPage(DBMemoText[i], QString::fromUtf8(seiten[i]));
    }
    connect(PageControlTexte, &ui::PageControl::changed, this, [this] { zahlungszielEintraege(); });
    PopupMenuVariable = new QMenu(QStringLiteral("&Variable einfügen..."), this);
    // MenuZahlungsziel receives the menu entries that only suit some kinds; zahlungszielEintraege
    // shows and hides them later.
    DokumentPlatzhalterMenue(
        *PopupMenuVariable, [this](const QString& p) { MenuVarEinfuegen(p); }, &MenuZahlungsziel);
    RzMenuButtonVariable = ui::make<ui::MenuButton>(texte, QStringLiteral("RzMenuButtonVariable"), PopupMenuVariable);
    RzMenuButtonVariable->setGeometry(596, 40, 144, 26);

    mahnoptionenBauen(client);

    EditorFussGestalten(*this);
    addFooterButton(ActionNeu, QStringLiteral("RzBitBtnNeu"));
    addFooterButton(ActionLoeschen, QStringLiteral("RzBitBtnLoeschen"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));

    // Three signals lead to the same check, since the locks depend on the row shown, on the set of
    // rows and on the name being typed. A new term thus gets its delete button as soon as its name
    // field is filled.
    connect(ds, &ui::DataSource::scrolled, this, [this] { StdZahlungsartSperren(); });
    connect(ds, &ui::DataSource::refreshed, this, [this] {
        FunktionenAktivieren();
        StdZahlungsartSperren();
    });
    connect(ds, &ui::DataSource::fieldChanged, this, [this] { StdZahlungsartSperren(); });
    // the invoice text proposed for the term shown, whenever its row or its days change
    connect(ds, &ui::DataSource::scrolled, this, [this] { VorschlagZeigen(); });
    connect(ds, &ui::DataSource::refreshed, this, [this] { VorschlagZeigen(); });
    connect(ds, &ui::DataSource::fieldChanged, this, [this] { VorschlagZeigen(); });
    zahlungszielEintraege();
}

// the page of the direct debits: when they run, the bank's charge and the repeats of a returned debit, the
// payment references
void TFormStammdatenZahlungsarten::lastschriftSeiteBauen(QWidget* seite)
{
    ui::DataSource* ds = DataSourceSUP_PAYCONDITIONS;
    text(seite, QStringLiteral("Lastschriften"), { 244, 54, 90, 22 });
    zahl(seite, QStringLiteral("DBEditBankingTage"), ds, "BANKINGDAYS", { 336, 54, 40, 22 });
    text(seite, QStringLiteral("Tage nach Rechnungsdatum ausführen."), { 382, 54, 236, 22 });
    text(seite, QStringLiteral("Bankgebühren bei Rücklastschrift:"), { 244, 80, 220, 22 });
    auto* gebuehr = zahl(seite, QStringLiteral("DBEditBankgebuehr"), ds, "BANKCHARGE", { 470, 80, 70, 22 });
    gebuehr->setDisplayFormat(QStringLiteral("#,##0.00"));
    text(seite, QStringLiteral("€"), { 546, 80, 20, 22 });
    text(seite, QStringLiteral("Anzahl Versuche bei Rücklastschrift:"), { 244, 106, 220, 22 });
    DBComboBoxVersuche = ui::make<QComboBox>(seite, QStringLiteral("DBComboBoxVersuche"));
    DBComboBoxVersuche->setGeometry(470, 106, 70, 22);
    for (int n = 0; n <= 3; ++n)
        DBComboBoxVersuche->addItem(QString::number(n), n + 1); // stored as the number shown plus 1
    ui::bind(DBComboBoxVersuche, ds, QStringLiteral("REPEATS"));
    text(seite, QStringLiteral("Erneuter Versuch nach"), { 244, 132, 140, 22 });
    zahl(seite, QStringLiteral("DBEditVersuchTage"), ds, "REPEATDAYS", { 390, 132, 40, 22 });
    text(seite, QStringLiteral("Tagen."), { 436, 132, 60, 22 });
    text(seite, QStringLiteral("Verwendungszweck 1:"), { 244, 158, 134, 22 });
    auto* z1 = ui::make<QLineEdit>(seite, QStringLiteral("DBEditVerwendungszweck1"));
    z1->setGeometry(380, 158, 234, 22);
    ui::bind(z1, ds, QStringLiteral("BANKINGDESC1"));
    text(seite, QStringLiteral("Verwendungszweck 2:"), { 244, 182, 134, 22 });
    auto* z2 = ui::make<QLineEdit>(seite, QStringLiteral("DBEditVerwendungszweck2"));
    z2->setGeometry(380, 182, 234, 22);
    ui::bind(z2, ds, QStringLiteral("BANKINGDESC2"));
}

// the dunning schedule: the days and text module of each level, the link to the text modules, the switch
void TFormStammdatenZahlungsarten::mahnoptionenBauen(QWidget* client)
{
    ui::DataSource* ds = DataSourceSUP_PAYCONDITIONS;
    auto* mahnung
        = ui::make<QGroupBox>(client, QStringLiteral("RzGroupBoxMahnoptionen"), QStringLiteral("Mahnoptionen"));
    mahnung->setGeometry(6, 428, 748, 168);
    // The parameter has to be set before Oeffnen opens the query; it picks the text modules in the
    // language of the user interface.
    IBOQueryTextbausteine->paramByName(QStringLiteral("LANGUAGEID")).setInteger(OberflaechenSprachNummer());
    for (int i = 0; i < 4; ++i) {
        // The four rows start at y = 22, 50, 78 and 106, which leaves the check box at 138 below
        // them.
        const int y = 22 + i * 28;
        text(mahnung, QStringLiteral("Mahnstufe %1 nach").arg(i + 1), { 10, y, 110, 22 });
        zahl(mahnung, QStringLiteral("DBEditMahnTage%1").arg(i + 1), ds,
            QStringLiteral("REMINDDAYS%1").arg(i + 1).toLatin1().constData(), { 124, y, 44, 22 });
        text(mahnung, QStringLiteral("Tagen mit Textbaustein"), { 174, y, 150, 22 });
        auto* liste = ui::make<ui::LookupCombo>(mahnung, QStringLiteral("DBLookupComboMahnText%1").arg(i + 1));
        liste->setGeometry(326, y, 180, 22);
        // The combo shows the LABEL of the text module, while REMINDTEXTID1 to REMINDTEXTID4 hold
        // its ID.
        liste->setLookup(DataSourceTextbausteine, QStringLiteral("ID"), { QStringLiteral("LABEL") });
        liste->setToolTip(QStringLiteral("Vorhandene Textbausteine"));
        ui::bind(liste, ds, QStringLiteral("REMINDTEXTID%1").arg(i + 1));
    }
    LabelTextbausteine = ui::make<ui::LinkLabel>(
        mahnung, QStringLiteral("LabelTextbausteine"), QStringLiteral("Textbausteine der\neinzelnen Mahnstufen"));
    LabelTextbausteine->setGeometry(522, 22, 200, 40);
    connect(LabelTextbausteine, &QLabel::linkActivated, this, [this] {
        // Kind 5 is tbMahnung, the same kind that IBOQueryTextbausteine selects for the four
        // lists.
        uFormStammdatenTextbausteine::Bearbeiten(5);
        IBOQueryTextbausteine->close();
        IBOQueryTextbausteine->open();
    });
    DBCheckBoxMahnwesenDeaktivieren = ui::make<QCheckBox>(
        mahnung, QStringLiteral("DBCheckBoxMahnwesenDeaktivieren"), QStringLiteral("Mahnwesen deaktivieren"));
    DBCheckBoxMahnwesenDeaktivieren->setGeometry(10, 138, 200, 22);
    // The column says "no dunning", so the checked box is 1 and a term with dunning has 0.
    ui::BindOptions o;
    o.checkedValue = 1;
    o.uncheckedValue = 0;
    ui::bind(DBCheckBoxMahnwesenDeaktivieren, ds, QStringLiteral("NOREMINDACTIONS"), o);
}

// The queries are members and go before the base class deletes its child objects, among them the
// two data sources. Detaching here keeps the data sources from holding queries that no longer
// exist.
TFormStammdatenZahlungsarten::~TFormStammdatenZahlungsarten()
{
    DataSourceSUP_PAYCONDITIONS->clearDataSet();
    DataSourceTextbausteine->clearDataSet();
}

// To be called once after construction and before the dialog is shown. The text modules come
// first, as the dunning lists look up their names there; artGewechselt then sets the first filter,
// without which the terms of all kinds would appear on one page.
void TFormStammdatenZahlungsarten::Oeffnen()
{
    IBOQueryTextbausteine->open();
    IBOQuerySUP_PAYCONDITIONS->open();
    artGewechselt();
}

// Gives the KIND, 1 to 5, of the page shown; page index 2, for example, is KIND 3.
int TFormStammdatenZahlungsarten::AktuelleArt() const
{
    return PageControlArten->activePageIndex() + 1;
}

// Expects art from 1 to 5. Asks the same changing callback as a click on a tab, so an unsaved row
// is saved first; if that is refused, page and filter stay as they are and the result is false.
bool TFormStammdatenZahlungsarten::ArtZeigen(int art)
{
    bool erlaubt = true;
    PageControlArten->changing(PageControlArten->activePageIndex(), art - 1, erlaubt);
    if (!erlaubt)
        return false;
    PageControlArten->setActivePageIndex(art - 1);
    artGewechselt();
    return true;
}

// Brings the query and the controls in line with the page shown. With the third tab active the
// filter becomes "KIND=3". The filter and first() have to come before the other calls, because
// those read the current row.
void TFormStammdatenZahlungsarten::artGewechselt()
{
    fb::Query& q = *IBOQuerySUP_PAYCONDITIONS;
    q.setFilter(QStringLiteral("KIND=%1").arg(AktuelleArt()));
    q.setFiltered(true);
    q.first();
    FunktionenAktivieren();
    StdZahlungsartSperren();
    zahlungszielEintraege();
    VorschlagZeigen();
}

// Shows the standard text for the term's kind, days and discount as the placeholder of the invoice
// memo. It is visible only while the memo is empty and never becomes part of TEXT_INVOICE.
void TFormStammdatenZahlungsarten::VorschlagZeigen()
{
    fb::Query& q = *IBOQuerySUP_PAYCONDITIONS;
    // A row being inserted counts as a row even if it has no record number yet. Without any row
    // the fields are not read and the placeholder is emptied.
    const bool zeile = q.active() && (q.recNo() >= 0 || q.state() == fb::DataSetState::Insert);
    const auto ganz = [&q](const char* feld) { return q.fieldByName(QString::fromLatin1(feld)).asInteger(); };
    DBMemoText[kSeiteRechnung]->setPlaceholderText(zeile
            ? StandardZahlungstext(ganz("KIND"), ganz("PAYDAYS"), ganz("CASHDISCDAYS"),
                q.fieldByName(QStringLiteral("CASHDISCPERC")).asDouble())
            : QString());
}

bool TFormStammdatenZahlungsarten::hatZeilen() const
{
    return IBOQuerySUP_PAYCONDITIONS->active() && IBOQuerySUP_PAYCONDITIONS->rowCount() > 0;
}

// Sets the move entries by the presence of rows alone and knows nothing of the protected term ID
// 0. StdZahlungsartSperren therefore has to run after it, as the callers here do; in the reverse
// order the default term could be moved.
void TFormStammdatenZahlungsarten::FunktionenAktivieren()
{
    const bool zeilen = hatZeilen();
    RzMenuButtonVerschieben->dropDown()->menuAction()->setEnabled(zeilen);
    PageControlArten->tabBar()->setTabEnabled(zbLastschrift - 1, lastschriften());
    for (int i = 0; i < 5; ++i) {
        ActionAendernIn[i]->setEnabled(zeilen);
        // The kind already shown is no target, and direct debit is none while it is switched off.
        // On the first tab without direct debits, the entries for kinds 2, 4 and 5 remain.
        ActionAendernIn[i]->setVisible(i + 1 != AktuelleArt() && (i + 1 != zbLastschrift || lastschriften()));
    }
    RzMenuButtonVerschieben->sync();
}

// Locks what must not happen to the default term with ID 0: deleting it, moving it to another kind
// and, on the page "Sonstiges", renaming it.
void TFormStammdatenZahlungsarten::StdZahlungsartSperren()
{
    fb::Query& q = *IBOQuerySUP_PAYCONDITIONS;
    const bool zeile = q.active() && (q.recNo() >= 0 || q.state() == fb::DataSetState::Insert);
    // A row being inserted is never taken for the default term, even if its ID still reads 0;
    // otherwise the name of a new term could not be typed.
    const bool standard
        = zeile && q.state() != fb::DataSetState::Insert && q.fieldByName(QStringLiteral("ID")).asInteger() == 0;
    const bool name = zeile && !q.fieldByName(QStringLiteral("LABEL")).asString().isEmpty();
    const bool verschiebbar = !standard && hatZeilen();
    // A term without a name cannot be deleted, which also covers the fresh row of
    // ActionNeuExecute; it is dropped by Abbrechen instead.
    ActionLoeschen->setEnabled(name && !standard);
    DBEditName[zbSonstiges - 1]->setEnabled(!standard);
    RzMenuButtonVerschieben->dropDown()->menuAction()->setEnabled(verschiebbar);
    for (QAction* a : ActionAendernIn)
        a->setEnabled(verschiebbar);
    RzMenuButtonVerschieben->sync();
}

// The entries about the payment period make sense only in the invoice text of the two kinds whose
// pages have fields for days and discount. Both the tab of the kind and the tab of the text count,
// so a change of either one calls this.
void TFormStammdatenZahlungsarten::zahlungszielEintraege()
{
    const bool sichtbar = PageControlTexte->activePageIndex() == kSeiteRechnung
        && (AktuelleArt() == zbDebitorisch || AktuelleArt() == zbSonstiges);
    for (QAction* a : MenuZahlungsziel)
        a->setVisible(sichtbar);
}

// Saves the current row, then appends a term of the kind shown with its defaults. If that save is
// refused, no row is added and the user stays on the old one.
void TFormStammdatenZahlungsarten::ActionNeuExecute()
{
    fb::Query& q = *IBOQuerySUP_PAYCONDITIONS;
    if (!ZeileSpeichern(q))
        return;
    q.append();
    auto setze = [&q](const char* feld, const QVariant& v) { q.fieldByName(QString::fromLatin1(feld)).setValue(v); };
    // The kind must match the tab, or the filter would hide the new row after it is saved.
    setze("KIND", AktuelleArt());
    setze("PAYED", 0);
    setze("CASHBOOK", 0);
    setze("NOREMINDACTIONS", 0);
    // Levels 1 to 4 get the text modules with ID 5 to 8 and the days 14, 21, 28 and 35 (7 + 7 *
    // i).
    for (int i = 1; i <= 4; ++i) {
        setze(QStringLiteral("REMINDTEXTID%1").arg(i).toLatin1().constData(), 4 + i);
        setze(QStringLiteral("REMINDDAYS%1").arg(i).toLatin1().constData(), 7 + 7 * i);
    }
    // The column holds the number of attempts plus 1, so 3 appears as "2" in DBComboBoxVersuche.
    setze("REPEATS", 3);
    setze("REPEATDAYS", 7);
    setze("BANKCHARGE", 5.0);
    setze("BANKINGDAYS", 7);
    // The placeholders are stored as they stand; nothing is filled in here.
    setze("BANKINGDESC1", QStringLiteral("Re.Nr. <RENR>"));
    setze("BANKINGDESC2", QStringLiteral("vom <REDAT>"));
    setze("PAYDAYS", 7);
    StdZahlungsartSperren();
    // The name is the one entry vorSpeichern insists on, so typing starts there.
    DBEditName[AktuelleArt() - 1]->setFocus();
}

// Last step before a row is written. An exception from here refuses the post, and the row is not
// written.
void TFormStammdatenZahlungsarten::vorSpeichern(fb::Query& q)
{
    AenderungsStempelSetzen(q);
    // CASHBOOK always follows PAYED: "ja" writes 1 to both. A value set in CASHBOOK alone would be
    // overwritten at the next save.
    q.fieldByName(QStringLiteral("CASHBOOK")).setValue(q.fieldByName(QStringLiteral("PAYED")).value());
    if (q.fieldByName(QStringLiteral("LABEL")).asString().isEmpty())
        throw TSpeichernAbgelehnt({ ui::Icon::Error, QStringLiteral("Fehlende Eingaben..."),
            QStringLiteral("Sie müssen den Namen der Zahlungsbedingung eingeben!"), ui::buttons(ui::Ok) });
}

// Moves the current term to KIND art, 1 to 5, and saves it at once. Does nothing while the entry
// is disabled, as for the default term.
void TFormStammdatenZahlungsarten::ActionAendernInExecute(int art)
{
    fb::Query& q = *IBOQuerySUP_PAYCONDITIONS;
    if (!ActionAendernIn[art - 1]->isEnabled() || !hatZeilen())
        return;
    // A row already being edited or inserted keeps its state and its unsaved entries, which are
    // saved together with the new kind.
    if (q.state() == fb::DataSetState::Browse)
        q.edit();
    q.fieldByName(QStringLiteral("KIND")).setInteger(art);
    // Only the page of the direct settlement has the question about PAYED. A 1 carried into
    // another kind would go on working with no field there to see or change it.
    if (art != zbDirekterAusgleich) {
        q.fieldByName(QStringLiteral("PAYED")).setInteger(0);
        q.fieldByName(QStringLiteral("CASHBOOK")).setInteger(0);
    }
    if (!ZeileSpeichern(q))
        return;
    // the term leaves the tab shown
    q.setFiltered(false);
    // The filter text stays the same, but the row's KIND has changed. Switching the filter off and
    // on applies it again, so the moved term drops out of the list, and first() then picks a row
    // that belongs to the tab.
    q.setFiltered(true);
    q.first();
    FunktionenAktivieren();
    StdZahlungsartSperren();
}

// Reached from the button, F3 and the delete key in a grid. Asks first, then sets the references
// to the term to 0 and deletes it.
void TFormStammdatenZahlungsarten::ActionLoeschenExecute()
{
    fb::Query& q = *IBOQuerySUP_PAYCONDITIONS;
    if (!ActionLoeschen->isEnabled())
        return;
    if (!FrageJaNein(QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Möchten Sie die aktuelle Zahlungsbedingung wirklich löschen?\r\n\r\nACHTUNG: Bei allen "
                           "Angeboten und Aufträgen, die diese Zahlungsbedingung verwenden, wird die "
                           "Zahlungsbedingung auf \"(keine Angabe)\" zurückgesetzt!")))
        return;
    // A pending edit has to be settled before the delete; if the row cannot be saved, nothing is
    // deleted.
    if (!ZeileSpeichern(q))
        return;
    // Read after the save, when a new row has its final ID. Row 0 is the target of the reset
    // references and must stay, so it is refused here as well as by the disabled action.
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    if (id == 0)
        return;
    try {
        // the references go back to "(keine Angabe)" in the same transaction as the delete
        ZeileMitVerweisenLoeschen(transaktion_, QStringLiteral("SUP_PAYCONDITIONS"), id,
            { QStringLiteral("update BAS_CUSTOMERS set PAYCONDITIONS = 0 where PAYCONDITIONS = :ID"),
                QStringLiteral("update MOV_ORDERS set PAYCONDITION = 0 where PAYCONDITION = :ID"),
                QStringLiteral("update MOV_INVOICES set PAYCONDITION = 0 where PAYCONDITION = :ID"),
                QStringLiteral(
                    "update SYS_OPTIONS set OPTIONVALUE = '0' where (ID = 7) and (OPTIONVALUE = :IDTEXT)") });
        // Reached only when the delete went through; after an error the list stays as it was and
        // the message is shown. The button states are worked out again in both cases.
        q.refresh();
    } catch (const std::exception& e) {
        FehlerZeigen(QStringLiteral("Fehler beim Löschen..."), QString::fromUtf8(e.what()));
    }
    FunktionenAktivieren();
    StdZahlungsartSperren();
}

// Puts a placeholder at the cursor of the text page shown. Inserting text from code needs the row
// in edit state first: an existing row is switched to edit, and an empty list gets a new term.
void TFormStammdatenZahlungsarten::MenuVarEinfuegen(const QString& platzhalter)
{
    fb::Query& q = *IBOQuerySUP_PAYCONDITIONS;
    QPlainTextEdit* ziel = DBMemoText[PageControlTexte->activePageIndex()];
    if (q.state() == fb::DataSetState::Browse) {
        if (hatZeilen())
            q.edit();
        else
            ActionNeuExecute();
    }
    // Has to follow the block above, since ActionNeuExecute moves the focus to the name field.
    ziel->setFocus();
    ziel->insertPlainText(platzhalter);
    // Passes the inserted text on to the bound column at once, without waiting for the user to
    // type or leave the memo.
    if (auto* link = ui::FieldLink::of(ziel))
        link->write();
}

// Decides whether the dialog may close. OK saves the current row and stays open if that is
// refused; Abbrechen drops the pending edit. Rows posted earlier are not touched here, their fate
// lies with the transaction.
void TFormStammdatenZahlungsarten::FormCloseQuery(int result, bool& canClose)
{
    // After a completed close, further queries pass without saving or cancelling a second time.
    if (beendet_)
        return;
    bool ok = result == mrOk;
    if (schliessenPerKnopf_) {
        // the window's close button always asks
        const ui::Button b = ui::askToSaveChanges();
        if (b == ui::Cancel) {
            canClose = false;
            return;
        }
        // Yes closes as OK, No as Abbrechen
        schliessenPerKnopf_ = false;
        canClose = false;
        // The flag is down during this call, so a close query raised by it takes the path of OK or
        // Abbrechen and does not ask again. The present attempt is turned down, and the new result
        // does the closing.
        setModalResult(b == ui::Yes ? mrOk : mrCancel);
        schliessenPerKnopf_ = true;
        return;
    }
    // Set again before the save, so that after a refused OK the window's close button asks as
    // usual.
    schliessenPerKnopf_ = true;
    if (ok && !ZeileSpeichern(*IBOQuerySUP_PAYCONDITIONS)) {
        canClose = false;
        return;
    }
    if (!ok)
        IBOQuerySUP_PAYCONDITIONS->cancel();
    beendet_ = true;
}

// The delete key in one of the five grids acts like ActionLoeschen. In the text fields it keeps
// its normal meaning, because only a grid matches the comparison.
bool TFormStammdatenZahlungsarten::eventFilter(QObject* o, QEvent* e)
{
    if (EditorLoeschTaste(e))
        for (ui::GridView* v : GridView)
            if (o == v) {
                if (ActionLoeschen->isEnabled())
                    ActionLoeschenExecute();
                // The key is used up even when deleting is disabled, so the grid never handles it
                // on its own.
                return true;
            }
    return ui::DialogBase::eventFilter(o, e);
}

// Returns true when the dialog was closed with OK. With a transaction passed in, neither commit
// nor rollback happens here: the caller has to end it, also after false, as rows saved during the
// dialog are already in it.
bool ZahlungsartenBearbeiten(fb::Transaction* transaktion)
{
    TFormStammdatenZahlungsarten form(transaktion);
    form.Oeffnen();
    const bool ok = ui::execModal(form) == ui::DialogBase::mrOk;
    if (!transaktion) {
        fb::Transaction& eigene = *form.IB_TransactionZahlungsarten;
        // Without a started transaction there is nothing to end. Otherwise OK commits all rows
        // saved while the dialog was open, and Abbrechen takes back even those saved by a tab
        // change.
        if (eigene.started()) {
            if (ok)
                eigene.commit();
            else
                eigene.rollback();
        }
    }
    return ok;
}
