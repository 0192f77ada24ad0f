/*
 * Shows the cash journal of one month as a list with opening, closing and running balance, and
 * offers entering, editing, deleting and printing of its entries. Changes of month go through
 * MonatSetzen into listeOeffnen, which computes the balances, loads the account texts, reopens the
 * query and rebuilds the running balance, in that order. The calculated grid columns and the
 * printout both read the query rows together with konten_ and laufend_, so these must match the
 * rows loaded. Aktivieren builds the widgets before it loads data, and Deaktivieren stores the
 * settings and closes the query.
 */
#include "velmaro/receivables/uFrameKassenbuch.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/report/data/Pipeline.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"
#include "velmaro/receivables/uFrameZahlungseingang.h"
#include "velmaro/receivables/uListenTeile.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using listenteile::betragsformat;
using listenteile::betragsspalte;
using listenteile::knopf;
using listenteile::wert;

constexpr int kFrameNummer = 17;
// The years offered in the combo box, whose index is the year minus kErstesJahr. MonatSetzen
// clamps to the same range, so the index stays valid.
constexpr int kErstesJahr = 2000, kLetztesJahr = 2030;
const QString kTitel = QStringLiteral("Kassenbuch");
const QString kListe = QStringLiteral("28");
const QString kVorlage = QStringLiteral("Kassenbuch.01");
const QString kPipeline = QStringLiteral("CASH_JOURNAL");

const char* const Monate[12] = { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
    "Oktober", "November", "Dezember" };

// The one holder behind the free functions at the end of the file.
TFrameHalter<TFrameKassenbuch> instanz;

QString saldoText(double betrag)
{
    return rtl::FormatFloat(QStringLiteral("#,##0.00"), betrag) + QLatin1Char(' ') + zahlungsdialoge::Waehrung();
}

// A NULL amount reads as 0, so the callers can compare and add without a check of their own.
double betrag(const ui::RowSource& s, int zeile)
{
    const QVariant v = wert(s, zeile, "AMOUNT");
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

TFrameKassenbuch::TFrameKassenbuch(ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, QStringLiteral("Kassenbuch"), parent)
{
    setObjectName(QStringLiteral("FrameKassenbuch"));
    ui::ActionList& a = frameActions();
    auto neu = [&a](const char* name, const QString& text, QKeySequence taste, std::function<void()> fn) {
        return a.add(QLatin1String(name), text, taste, std::move(fn));
    };
    ActionNeueEinnahme = neu("ActionNeueEinnahme", QStringLiteral("Neue Einnahme..."), QKeySequence(Qt::Key_F9),
        [this] { Neu(kaEinnahme); });
    ActionNeueAusgabe = neu(
        "ActionNeueAusgabe", QStringLiteral("Neue Ausgabe..."), QKeySequence(Qt::Key_F10), [this] { Neu(kaAusgabe); });
    ActionBearbeiten
        = neu("ActionBearbeiten", QStringLiteral("Bearbeiten"), QKeySequence(Qt::Key_F11), [this] { Bearbeiten(); });
    ActionLoeschen
        = neu("ActionLoeschen", QStringLiteral("Löschen"), QKeySequence(Qt::Key_F12), [this] { Loeschen(); });
    ActionSeitenansicht = neu("ActionSeitenansicht", QStringLiteral("Seitenvorschau..."), QKeySequence(Qt::Key_F7),
        [this] { Drucken(true); });
    ActionDrucken
        = neu("ActionDrucken", QStringLiteral("Drucken"), QKeySequence(Qt::Key_F8), [this] { Drucken(false); });
    // The button is made only in createFrame. The lambda reads the member when the action is
    // triggered, so the constructor may set it up beforehand.
    ActionWeitereFunktionen = neu("ActionWeitereFunktionen", QStringLiteral("Weitere Funktionen..."),
        QKeySequence(Qt::Key_F2), [this] { ButtonWeitereFunktionen->showMenu(); });
    ActionEinzeilig = neu(
        "ActionEinzeilig", QStringLiteral("&Ansicht einzeilig"), QKeySequence(), [this] { ZeilenhoeheEinstellen(); });
    ActionEinzeilig->setCheckable(true);
    ActionEinzeilig->setChecked(true);
    // FrameKassenbuch.INI keeps the row-height choice
    declareSetting(QStringLiteral("ActionEinzeilig"), "checked");

    IBOQueryKassenbuch = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    // The period is half open: START belongs to it, ENDE does not, so an entry late on the last
    // day is still included. The left join keeps entries without an invoice. Ordering by ID after
    // PAYDATE gives payments of the same moment a fixed order, which the running balance depends
    // on.
    IBOQueryKassenbuch->setSql(
        QStringLiteral("select P.ID, P.MAINPAYMENTID, P.INVID, P.PAYDATE, P.AMOUNT, P.DOCNO, P.CONTACT, P.NOTES, "
                       "P.EMPLNAME, P.ACCOUNTNO, P.VATCODE, I.INVNO\n"
                       "from MOV_PAYMENTS P left join MOV_INVOICES I on (I.ID = P.INVID)\n"
                       "where (P.PAYDATE >= :START) and (P.PAYDATE < :ENDE) and (P.CASHBOOKID <> 0)\n"
                       "order by P.PAYDATE, P.ID"));
    DataSourceKassenbuch = new ui::DataSource(*IBOQueryKassenbuch, this);
}

TFrameKassenbuch::~TFrameKassenbuch()
{
    // The data source is a child of this frame and is deleted by the QObject base, after the
    // members. It must let go of the query first, or it would outlive the data set it points to.
    DataSourceKassenbuch->clearDataSet();
    IBOQueryKassenbuch->close();
}

void TFrameKassenbuch::createFrame()
{
    const auto [layout, leiste, knoepfe] = listenteile::aktionsleisteAnlegen(this);
    knoepfe->addWidget(knopf(leiste, "ButtonNeueEinnahme", ActionNeueEinnahme));
    knoepfe->addWidget(knopf(leiste, "ButtonNeueAusgabe", ActionNeueAusgabe));
    knoepfe->addWidget(knopf(leiste, "ButtonBearbeiten", ActionBearbeiten));
    knoepfe->addWidget(knopf(leiste, "ButtonLoeschen", ActionLoeschen));
    PopupMenuWeitereFunktionen = new QMenu(leiste);
    PopupMenuWeitereFunktionen->setObjectName(QStringLiteral("PopupMenuWeitereFunktionen"));
    PopupMenuWeitereFunktionen->addActions({ ActionSeitenansicht, ActionDrucken });
    PopupMenuWeitereFunktionen->addSeparator();
    PopupMenuWeitereFunktionen->addAction(ActionEinzeilig);
    ButtonWeitereFunktionen = knopf(leiste, "ButtonWeitereFunktionen", ActionWeitereFunktionen);
    ButtonWeitereFunktionen->setMenu(PopupMenuWeitereFunktionen);
    ButtonWeitereFunktionen->setPopupMode(QToolButton::MenuButtonPopup);
    knoepfe->addWidget(ButtonWeitereFunktionen);
    knoepfe->addStretch(1);
    knoepfe->addWidget(new QLabel(QStringLiteral("Monat:"), leiste));
    ComboBoxMonat = ui::make<QComboBox>(leiste, QStringLiteral("ComboBoxMonat"));
    for (const char* m : Monate)
        ComboBoxMonat->addItem(QString::fromUtf8(m));
    knoepfe->addWidget(ComboBoxMonat);
    knoepfe->addWidget(new QLabel(QStringLiteral("Jahr:"), leiste));
    ComboBoxJahr = ui::make<QComboBox>(leiste, QStringLiteral("ComboBoxJahr"));
    for (int j = kErstesJahr; j <= kLetztesJahr; ++j)
        ComboBoxJahr->addItem(QString::number(j));
    knoepfe->addWidget(ComboBoxJahr);
    // activated fires only for a choice made by the user. The setCurrentIndex calls in MonatSetzen
    // therefore do not come back here and load the list a second time. The index is turned into a
    // value by an offset: month index 0 is 1, year index 24 is 2024.
    connect(ComboBoxMonat, &QComboBox::activated, this,
        [this](int i) { MonatSetzen(i + 1, kErstesJahr + ComboBoxJahr->currentIndex()); });
    connect(ComboBoxJahr, &QComboBox::activated, this,
        [this](int i) { MonatSetzen(ComboBoxMonat->currentIndex() + 1, kErstesJahr + i); });

    auto* salden = ui::make<QWidget>(this, QStringLiteral("PanelSalden"));
    auto* s = new QHBoxLayout(salden);
    s->setContentsMargins(6, 4, 6, 4);
    s->addWidget(new QLabel(QStringLiteral("Saldo Monatsanfang:"), salden));
    LabelSaldoAnfang = ui::make<QLabel>(salden, QStringLiteral("LabelSaldoAnfang"));
    s->addWidget(LabelSaldoAnfang);
    s->addSpacing(30);
    s->addWidget(new QLabel(QStringLiteral("Saldo Monatsende:"), salden));
    LabelSaldoEnde = ui::make<QLabel>(salden, QStringLiteral("LabelSaldoEnde"));
    s->addWidget(LabelSaldoEnde);
    s->addStretch(1);
    QFont fett = LabelSaldoAnfang->font();
    fett.setBold(true);
    LabelSaldoAnfang->setFont(fett);
    LabelSaldoEnde->setFont(fett);
    layout->addWidget(salden);

    cxGrid1 = ui::make<ui::DataGrid>(this, QStringLiteral("cxGrid1"));
    cxGrid1DBTableViewKassenbuch = cxGrid1->addView(QStringLiteral("cxGrid1DBTableViewKassenbuch"));
    ui::GridView* v = cxGrid1DBTableViewKassenbuch;
    v->setDataSource(DataSourceKassenbuch);
    std::vector<ui::GridColumn> c;
    ui::GridColumn art = ui::gridColumn("KINDDisplay", QStringLiteral("Art"), 70);
    // The sign of the amount decides the kind: above 0 is income, everything else is an expense,
    // including 0 and a NULL amount. The two amount columns and the printout split by the same
    // test.
    art.calc = [](const ui::RowSource& q, int zeile) {
        return QVariant(betrag(q, zeile) > 0 ? QStringLiteral("Einnahme") : QStringLiteral("Ausgabe"));
    };
    c.push_back(art);
    c.push_back(ui::gridColumn("DOCNO", QStringLiteral("opt. Beleg Nr."), 90));
    ui::GridColumn datum = ui::gridColumn("PAYDATE", QStringLiteral("Datum"), 125);
    datum.displayFormat = QStringLiteral("dd.mm.yyyy hh:nn");
    c.push_back(datum);
    c.push_back(ui::gridColumn("CONTACT", QStringLiteral("Empfänger"), 140));
    c.push_back(ui::gridColumn("NOTES", QStringLiteral("Verwendung"), 200));
    // Without the application parameter for the finance accounts the column is not even offered to
    // the user.
    ui::GridColumn kategorie = ui::gridColumn("xFIBUKategorie", QStringLiteral("Kategorie"), 130,
        Global && Global->Anwendungsparameter && Global->Anwendungsparameter->Fibukonten()
            ? ui::ColumnVisibility::Shown
            : ui::ColumnVisibility::Never);
    // konten_ holds the accounts of the displayed year only; a number missing there gives an empty
    // text.
    kategorie.calc = [this](const ui::RowSource& q, int zeile) {
        const QVariant konto = wert(q, zeile, "ACCOUNTNO");
        return konto.isNull() ? QVariant() : QVariant(konten_.value(konto.toInt()));
    };
    c.push_back(kategorie);
    // This local helper hides the betragsspalte imported at the top of the file. Its columns are
    // computed from AMOUNT, and fn returns an empty variant where the column is to stay blank.
    auto betragsspalte = [](const char* feld, const QString& caption, std::function<QVariant(double)> fn) {
        ui::GridColumn b = ui::gridColumn(feld, caption, 100);
        b.alignment = Qt::AlignRight | Qt::AlignVCenter;
        b.displayFormat = betragsformat();
        b.calc = [fn](const ui::RowSource& q, int zeile) { return fn(betrag(q, zeile)); };
        return b;
    };
    c.push_back(betragsspalte(
        "xEinnahme", QStringLiteral("Einnahmebetrag"), [](double b) { return b > 0 ? QVariant(b) : QVariant(); }));
    // Expenses keep their negative sign: an AMOUNT of -25.5 leaves the income column blank and
    // shows -25.5 here, and the footer sum is negative as well.
    c.push_back(betragsspalte(
        "xAusgabe", QStringLiteral("Ausgabebetrag"), [](double b) { return b > 0 ? QVariant() : QVariant(b); }));
    ui::GridColumn saldo = ui::gridColumn("Saldo", QStringLiteral("Saldo"), 100);
    saldo.alignment = Qt::AlignRight | Qt::AlignVCenter;
    saldo.displayFormat = betragsformat();
    // zeile is the position in the query result and indexes laufend_ directly. The range check
    // covers calls made while the query is already open but the balances are not yet rebuilt.
    saldo.calc = [this](const ui::RowSource&, int zeile) {
        return zeile >= 0 && zeile < laufend_.size() ? QVariant(laufend_.at(zeile)) : QVariant();
    };
    c.push_back(saldo);
    c.push_back(ui::gridColumn("EMPLNAME", QStringLiteral("Sachbearbeiter/-in"), 120, ui::ColumnVisibility::Offered));
    c.push_back(ui::gridColumn("INVNO", QStringLiteral("Rechnungs-Nr."), 90, ui::ColumnVisibility::Offered));
    c.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 60, ui::ColumnVisibility::Never));
    v->setColumns(c);
    // the running balance follows the order of the day, not a column
    v->setSortingEnabled(false);
    v->setEditable(false);
    v->footerSummaries() = { { QStringLiteral("xEinnahme"), ui::SummaryKind::Sum, betragsformat() },
        { QStringLiteral("xAusgabe"), ui::SummaryKind::Sum, betragsformat() } };
    layout->addWidget(cxGrid1, 1);
    setList(cxGrid1, v, DataSourceKassenbuch);
    v->onFocusedRowChanged = [this] { AktionenEinstellen(); };
    // A double click does not pass through the action, so its state is checked here; entries that
    // belong to an invoice do not open.
    v->onDblClick = [this](const QModelIndex&) {
        if (ActionBearbeiten->isEnabled())
            Bearbeiten();
    };
    v->installEventFilter(this);
}

bool TFrameKassenbuch::eventFilter(QObject* o, QEvent* e)
{
    // Only keys that listKey has handled are swallowed; the others reach the base class.
    if (o == cxGrid1DBTableViewKassenbuch && e->type() == QEvent::KeyPress
        && listKey(e, ActionLoeschen, ActionBearbeiten, nullptr))
        return true;
    return ui::ListFrame::eventFilter(o, e);
}

// The steps depend on their order. The view does not exist before createOnce, and the saved
// row-height choice must be read before it is applied. Each activation starts with the current
// month, whatever month was shown before.
void TFrameKassenbuch::Aktivieren(QWidget* panel)
{
    const ui::WaitCursor sanduhr;
    createOnce(panel);
    ui::GridView& v = *cxGrid1DBTableViewKassenbuch;
    restoreSettings();
    ZeilenhoeheEinstellen();
    restoreLayouts();
    const QDate heute = QDate::currentDate();
    MonatSetzen(heute.month(), heute.year());
    applyGridMode(v);
    applyHostSwitches(v);
    host()->publish({ cxGrid1, &v, DataSourceKassenbuch, titleText(kTitel) });
    showInPanel(panel);
    v.setFocus();
}

// Does nothing while there is no view, since the action already exists from the constructor on.
// Uniform row heights and word wrap exclude each other, so both are switched together, and the
// layout is redone to make the change visible at once.
void TFrameKassenbuch::ZeilenhoeheEinstellen()
{
    // one line per row, or rows as high as their text
    if (!cxGrid1DBTableViewKassenbuch)
        return;
    const bool mehrzeilig = !ActionEinzeilig->isChecked();
    cxGrid1DBTableViewKassenbuch->setWordWrap(mehrzeilig);
    cxGrid1DBTableViewKassenbuch->setUniformRowHeights(!mehrzeilig);
    cxGrid1DBTableViewKassenbuch->doItemsLayout();
}

// The query is closed here and opened again by the MonatSetzen call of the next Aktivieren.
void TFrameKassenbuch::Deaktivieren()
{
    storeLayouts();
    storeSettings();
    IBOQueryKassenbuch->close();
    hideFromPanel();
}

void TFrameKassenbuch::MonatSetzen(int monat, int jahr)
{
    // Values out of range are pulled to the nearest limit: month 13 becomes 12, and year 2031
    // becomes 2030. The combo boxes then show the clamped values, which are also the ones loaded.
    monat_ = std::clamp(monat, 1, 12);
    jahr_ = std::clamp(jahr, kErstesJahr, kLetztesJahr);
    if (ComboBoxMonat) {
        ComboBoxMonat->setCurrentIndex(monat_ - 1);
        ComboBoxJahr->setCurrentIndex(jahr_ - kErstesJahr);
    }
    listeOeffnen();
}

// Fills salden_, whose Anfang is the starting value of the running balance and whose two amounts
// are printed as well. It must therefore run before the rows are summed.
void TFrameKassenbuch::saldenBerechnen()
{
    // Without a user, -100 is passed as the cash book ID.
    const int kassenbuch = Global && Global->User ? Global->User->KassenbuchID : -100;
    salden_ = KassenbuchSaldenBerechnen(monat_, jahr_, kassenbuch, DataModuleMain->IB_TransactionMain());
    if (LabelSaldoAnfang) {
        LabelSaldoAnfang->setText(saldoText(salden_.Anfang));
        LabelSaldoEnde->setText(saldoText(salden_.Ende));
    }
}

// Reloads everything for monat_ and jahr_ and then puts the cursor on the entry with the given ID.
// An invalid id skips the positioning. If the entry is dated in another month, it is not among the
// rows and the displayed month does not change.
void TFrameKassenbuch::listeOeffnen(const QVariant& id)
{
    saldenBerechnen();
    // the account texts of the year
    konten_.clear();
    {
        // The texts are read per booking year, so they are loaded anew with each reload; the
        // category column looks them up by account ID.
        fb::Cursor k(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        k.setSql(QStringLiteral("select ID, ACCOUNTTEXT from BAS_FINACC_PLAN where BOOKINGYEAR = :JAHR"));
        k.paramByName(QStringLiteral("JAHR")).setInteger(jahr_);
        for (k.open(); !k.eof(); k.next())
            konten_.insert(k.fields(0).asInteger(), k.fields(1).asString());
        k.close();
    }
    {
        // The lock spans closing, reopening and positioning. The actions are set once after the
        // block, when the cursor has its final row.
        ui::ScrollLock sperre(*this);
        fb::Query& q = *IBOQueryKassenbuch;
        q.close();
        q.paramByName(QStringLiteral("START")).setDateTime(QDateTime(QDate(jahr_, monat_, 1), QTime(0, 0)));
        // addMonths carries over the turn of the year: for December 2024 ENDE is 1 January 2025,
        // 0:00.
        q.paramByName(QStringLiteral("ENDE")).setDateTime(QDateTime(QDate(jahr_, monat_, 1).addMonths(1), QTime(0, 0)));
        q.open();
        // All rows are fetched first, because the loop below runs to rowCount and must give every
        // row its balance.
        q.fetchAll();
        // the running balance from the opening balance
        laufend_.clear();
        // Summing in whole cents keeps rounding errors of double from piling up over the month. An
        // opening balance of 100.00 is 10000; an expense of -25.50 makes it 7450, shown as 74.50,
        // and an income of 10.00 then gives 84.50.
        qint64 cent = rtl::Money::fromAmount(salden_.Anfang).toCents();
        for (int r = 0; r < q.rowCount(); ++r) {
            const QVariant b = q.value(r, q.fieldByName(QStringLiteral("AMOUNT")).index());
            cent += rtl::Money::fromAmount(b.isNull() ? 0.0 : b.toDouble()).toCents();
            // One value is appended for each row, NULL amounts included, so that index r in
            // laufend_ always belongs to row r of the query.
            laufend_.append(rtl::Money::fromCents(cent).toDouble());
        }
        if (id.isValid())
            q.locate(QStringLiteral("ID"), id);
    }
    AktionenEinstellen();
    // An embedded frame leaves the title of its host alone.
    if (host() && !embedded())
        host()->setTitle(titleText(kTitel));
}

// Returns an invalid variant when the query is closed, empty or has no current row. Callers test
// isValid to learn whether there is an entry to work on.
QVariant TFrameKassenbuch::aktuell(const char* feld) const
{
    fb::Query& q = *IBOQueryKassenbuch;
    if (!q.active() || q.isEmpty() || q.recNo() < 0)
        return {};
    return q.fieldByName(QLatin1String(feld)).value();
}

void TFrameKassenbuch::AfterScroll()
{
    AktionenEinstellen();
}

// Printing needs rows, editing and deleting need a current entry of the cash book's own. The two
// actions for new entries are not touched, so an empty month can still receive its first one.
void TFrameKassenbuch::AktionenEinstellen()
{
    fb::Query& q = *IBOQueryKassenbuch;
    const bool zeilen = q.active() && !q.isEmpty();
    ui::ActionList& a = frameActions();
    for (QAction* x : { ActionSeitenansicht, ActionDrucken, ActionWeitereFunktionen })
        a.setEnabled(x, zeilen);
    // invoice payments are shown, but belong to their invoice
    const QVariant rechnung = aktuell("INVID");
    // The recNo check is necessary because an invalid variant also counts as null: without a
    // current row the invoice test alone would pass. An INVID below 1 is treated like none.
    const bool eigene = zeilen && q.recNo() >= 0 && (rechnung.isNull() || rechnung.toInt() < 1);
    a.setEnabled(ActionBearbeiten, eigene);
    a.setEnabled(ActionLoeschen, eigene);
}

// Only a positive ID from the dialog reloads the list, with the new entry selected if it falls
// into the displayed month.
void TFrameKassenbuch::Neu(TKassenbuchArt art)
{
    const int id = TFormKassenbuch::Neu(art);
    if (id > 0)
        listeOeffnen(id);
}

// Does nothing without a current entry or while the action is disabled, as it is for invoice
// payments. The record check comes before the dialog, and a true result ends the method. The list
// is reloaded only if the dialog returns a positive value.
void TFrameKassenbuch::Bearbeiten()
{
    const QVariant id = aktuell("ID");
    if (!id.isValid() || !ActionBearbeiten->isEnabled())
        return;
    if (DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("MOV_PAYMENTS"), id.toInt(), true))
        return;
    if (TFormKassenbuch::Bearbeiten(id.toInt()) > 0)
        listeOeffnen(id);
}

// Finds the neighbouring entry first, deletes, and reloads with that neighbour selected. The
// neighbour must be noted beforehand, since the deleted ID can no longer be located after the
// reload.
void TFrameKassenbuch::Loeschen()
{
    const QVariant id = aktuell("ID");
    if (!id.isValid() || !ActionLoeschen->isEnabled())
        return;
    if (DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("MOV_PAYMENTS"), id.toInt(), true))
        return;
    fb::Query& q = *IBOQueryKassenbuch;
    const int zeile = q.recNo();
    QVariant naechste;
    // The following row is preferred, the previous one is the substitute. With three rows and the
    // last one current (index 2), moveTo(3) fails and row 1 is taken. With a single row naechste
    // stays invalid and nothing is positioned.
    if (q.moveTo(zeile + 1))
        naechste = q.fieldByName(QStringLiteral("ID")).value();
    else if (zeile > 0 && q.moveTo(zeile - 1))
        naechste = q.fieldByName(QStringLiteral("ID")).value();
    // The search has moved the cursor. It must be back on the entry to delete, because INVID and
    // AMOUNT are read from the current row next; if the deletion is declined, the selection is
    // also where it was.
    q.moveTo(zeile);
    const QVariant rechnung = aktuell("INVID");
    try {
        // A false result leaves the list as it is, without a reload.
        if (!KassenbuchLoeschen(id.toInt(), rechnung.isNull() ? 0 : rechnung.toInt(), aktuell("AMOUNT").toDouble()))
            return;
    } catch (const std::exception& e) {
        // An error can leave the main transaction open. It is rolled back before the message and
        // the reload, because the balances and account texts are read in this same transaction.
        fb::Transaction& t = DataModuleMain->IB_TransactionMain();
        if (t.inTransaction())
            t.rollback();
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
    listeOeffnen(naechste);
}

// Hands the loaded rows to the report, for preview or print, without querying the entries again.
// Kind, category, amount split and running balance follow the same rules as the grid columns, so a
// change to one of them has to be made in both places.
void TFrameKassenbuch::Drucken(bool vorschau)
{
    fb::Query& q = *IBOQueryKassenbuch;
    if (!q.active() || q.isEmpty())
        return;
    QString firma, mandant;
    listenteile::listenkopfLesen(firma, mandant);
    // monat_ counts from 1, the array from 0: month 3 of 2024 gives "Zeitraum: März 2024". The
    // names are UTF-8, hence the conversion.
    const QString filter = QStringLiteral("Zeitraum: ") + QString::fromUtf8(Monate[monat_ - 1]) + QLatin1Char(' ')
        + QString::number(jahr_);
    using report::FieldDef;
    using report::FieldType;
    const QString f = betragsformat();
    // The values pushed for each row below must follow this order exactly, as they carry no field
    // names. The fields from REGISTRATION_NAME on are the same in every row: they carry the
    // heading and the month's balances along with the entries.
    QList<FieldDef> felder { { QStringLiteral("ID"), FieldType::Integer },
        { QStringLiteral("KINDDisplay"), FieldType::String, 20, QStringLiteral("Art") },
        { QStringLiteral("DOCNO"), FieldType::String, 50, QStringLiteral("opt. Beleg Nr.") },
        { QStringLiteral("PAYDATE"), FieldType::DateTime, 0, QStringLiteral("Datum") },
        { QStringLiteral("CONTACT"), FieldType::String, 50, QStringLiteral("Empfänger") },
        { QStringLiteral("NOTES"), FieldType::Memo, 1024, QStringLiteral("Verwendung") },
        { QStringLiteral("xFIBUKategorie"), FieldType::String, 100, QStringLiteral("Kategorie") },
        { QStringLiteral("xEinnahme"), FieldType::Float, 0, QStringLiteral("Einnahmebetrag"), f },
        { QStringLiteral("xAusgabe"), FieldType::Float, 0, QStringLiteral("Ausgabebetrag"), f },
        { QStringLiteral("Saldo"), FieldType::Float, 0, QStringLiteral("Saldo"), f },
        { QStringLiteral("EMPLNAME"), FieldType::String, 50, QStringLiteral("Sachbearbeiter/-in") },
        { QStringLiteral("INVNO"), FieldType::Integer, 0, QStringLiteral("Rechnungs-Nr.") },
        { QStringLiteral("REGISTRATION_NAME"), FieldType::String, 100 },
        { QStringLiteral("MANDATOR"), FieldType::String, 100 },
        { QStringLiteral("FILTER_DESCRIPTION"), FieldType::String, 255 },
        { QStringLiteral("BALANCE_START"), FieldType::Float, 0, QString(), f },
        { QStringLiteral("BALANCE_END"), FieldType::Float, 0, QString(), f },
        { QStringLiteral("CURRENCY"), FieldType::String, 3 } };
    std::vector<QVariantList> zeilen;
    const ui::RowSource* quelle = DataSourceKassenbuch->source();
    // The loop also ends at once when the data source has no row source.
    for (int r = 0; quelle && r < quelle->rowCount(); ++r) {
        const double b = betrag(*quelle, r);
        const QVariant konto = wert(*quelle, r, "ACCOUNTNO");
        zeilen.push_back({ wert(*quelle, r, "ID"), b > 0 ? QStringLiteral("Einnahme") : QStringLiteral("Ausgabe"),
            wert(*quelle, r, "DOCNO"), wert(*quelle, r, "PAYDATE"), wert(*quelle, r, "CONTACT"),
            wert(*quelle, r, "NOTES"), konto.isNull() ? QVariant() : QVariant(konten_.value(konto.toInt())),
            b > 0 ? QVariant(b) : QVariant(), b > 0 ? QVariant() : QVariant(b),
            r < laufend_.size() ? QVariant(laufend_.at(r)) : QVariant(), wert(*quelle, r, "EMPLNAME"),
            wert(*quelle, r, "INVNO"), firma, mandant, filter, salden_.Anfang, salden_.Ende,
            zahlungsdialoge::Waehrung() });
    }
    report::PipelineSet p { std::make_shared<report::RowSetPipeline>(kPipeline, felder, std::move(zeilen)) };
    ZahlungslisteAusgeben(*DataSourceKassenbuch, p, kVorlage, kListe, vorschau);
}

TFrameHalter<TFrameKassenbuch>& FrameKassenbuchHalter()
{
    return instanz;
}

bool FrameKassenbuchActivate(QWidget* panel, ui::FrameHost* host)
{
    return instanz.Activate(panel, host);
}

bool FrameKassenbuchDeactivate()
{
    return instanz.Deactivate();
}

// Makes the frame known under its number and name.
void KassenbuchFrameRegistrieren()
{
    instanz.Registrieren(kFrameNummer, QStringLiteral("FrameKassenbuch"));
}
