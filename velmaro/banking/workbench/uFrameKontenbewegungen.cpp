/*
 * Shows the statement lines of one account and period in a grid with a running balance, and starts
 * fetching, adding, editing, deleting and assigning them. Aktivieren builds the widgets once,
 * reads the accounts and picks a period. Changes of account or period meet in UmsaetzeLaden, which
 * reopens the query; SaldenAnzeigen then refills Saldo, the vector behind the balance column.
 * While code itself changes fields or the query, laden_ is raised so that their signals do not
 * load or compute again. AktionenAnpassen follows each change of selection.
 */
#include "velmaro/banking/workbench/uFrameKontenbewegungen.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/banking/statement/uFO_KontoUmsatzBearbeitenDM.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"
#include "velmaro/receivables/uListenTeile.h"
#ifdef VELMARO_KONTOUMSAETZE_ABRUFEN
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Money.h"
#include "velmaro/banking/online/uFO_KontenUmsaetzeAbrufenDM.h"
#endif

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace banking {

namespace {

constexpr int kFrameNummer = 34;
// This ID is below 0, so SaldenAnzeigen shows no balances for the account, and untertitel gives it
// a fixed text instead of bank details.
constexpr int kVerrechnungskonto = -100;
const QString kTitel = QStringLiteral("Kontenumsätze");
const QString kBetragsformat = QStringLiteral("#,##0.00");

TFrameHalter<TFrameKontenbewegungen> instanz;

// The order counts: the index in the month box is the month number minus 1, both when a month is
// preset and when it is read back.
const char* const kMonate[12] = { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
    "Oktober", "November", "Dezember" };

using listenteile::wert;

using V = ui::ColumnVisibility;
using K = TFrameKontenbewegungen;

// the frame's commands in the order of the action list
constexpr ui::Command<K> kBefehle[] = {
    { &K::ActionUmsaetzeAbrufen, "ActionUmsaetzeAbrufen", "Umsätze abrufen", Qt::Key_F2,
        [](K& k) { k.UmsaetzeAbrufen(); } },
    { &K::ActionZuordnungsAssistent, "ActionZuordnungsAssistent", "Zuordnungs-Assistent", Qt::Key_F3,
        [](K& k) { k.ZuordnungsAssistent(); } },
    { &K::ActionZuordnen, "ActionZuordnen", "Zuordnen...", Qt::Key_F4, [](K& k) { k.ButtonZuordnen->showMenu(); } },
    { &K::ActionNeu, "ActionNeu", "Neu...", Qt::Key_F10, [](K& k) { k.Neu(); } },
    { &K::ActionBearbeiten, "ActionBearbeiten", "Bearbeiten", Qt::Key_F11, [](K& k) { k.Bearbeiten(); } },
    { &K::ActionLoeschen, "ActionLoeschen", "Löschen", Qt::Key_F12, [](K& k) { k.Loeschen(); } },
    { &K::ActionKeineZuordnung, "ActionKeineZuordnung", "Keine Zuordnung", 0, [](K& k) { k.KeineZuordnung(); } },
    { &K::ActionAnsichtEinzeilig, "ActionAnsichtEinzeilig", "&Ansicht einzeilig", 0,
        [](K& k) { k.AnsichtAnpassen(); } },
};

// the tool buttons of the actions above the list
struct Knopf
{
    const char* name;
    // This points to the member and not to an action, because the table is constant while the
    // actions come into being in each frame's constructor.
    QAction* K::*aktion;
};
// The buttons appear from left to right in this order.
constexpr Knopf kKnoepfe[] = {
    { "ButtonUmsaetzeAbrufen", &K::ActionUmsaetzeAbrufen },
    { "ButtonZuordnungsAssistent", &K::ActionZuordnungsAssistent },
    { "ButtonZuordnen", &K::ActionZuordnen },
    { "ButtonNeu", &K::ActionNeu },
    { "ButtonBearbeiten", &K::ActionBearbeiten },
    { "ButtonLoeschen", &K::ActionLoeschen },
};

// what a column shows: the field, a date without its time of day, the running balance, or
// the amount when it is an outgoing or an incoming one
enum class Inhalt { Feld, Tag, Saldo, Abgang, Zugang };
// how a number shows: as an amount, or as an amount with its sign behind
enum class Format { Text, Betrag, Vorzeichen };

// one column of the list; the hidden columns after these carry their field as caption
struct Spalte
{
    // Names that start with x are no fields of the query; their values come from the function
    // chosen by inhalt.
    const char* feld;
    const char* titel;
    int breite;
    V sicht = V::Shown;
    // Text keeps the default display and alignment of the column; the two number formats also
    // align it to the right.
    Format format = Format::Text;
    Inhalt inhalt = Inhalt::Feld;
    bool cent = false; // rounded to cents
};
constexpr Spalte kSpalten[] = {
    { "ALLOCATION", " ", 28 },
    { "BOOKINGDATE", "Buchungsdatum", 110, V::Shown, Format::Text, Inhalt::Tag },
    { "RECIEVERNAME", "Empfänger", 170 },
    { "PAYMENTTEXT", "Verwendungszweck", 260 },
    { "CATEGORY", "Kategorie", 150 },
    { "AMOUNT", "Betrag", 100, V::Shown, Format::Betrag, Inhalt::Feld, true },
    { "xSaldo", "Saldo", 100, V::Shown, Format::Betrag, Inhalt::Saldo },
    { "KINDCODE", "Art", 80, V::Offered },
    { "RECIEVERBANKCODE", "Bankleitzahl", 90, V::Offered },
    { "RECIEVERBANKACCOUNT", "Kontonummer", 100, V::Offered },
    { "VALUTADATE", "Datum Wert", 95, V::Offered, Format::Text, Inhalt::Tag },
    { "xAbgaenge", "Abgänge -", 100, V::Offered, Format::Vorzeichen, Inhalt::Abgang },
    { "xZugaenge", "Zugänge +", 100, V::Offered, Format::Vorzeichen, Inhalt::Zugang },
};
// ID has to stay a column although it is never shown: dialogVorbereiten reads it from the grid by
// this name.
constexpr const char* kVerborgeneSpalten[] = { "ID", "LOCATION", "INSERTUSER", "INSERTDATE", "EDITUSER", "BANKACCOUNT",
    "BANKREC_JOBID", "CURRENCY", "TEXTKEY" };

// the columns of the list from the tables; saldo holds the running balance by row
std::vector<ui::GridColumn> listenSpalten(const std::vector<double>& saldo)
{
    std::vector<ui::GridColumn> spalten;
    for (const Spalte& s : kSpalten) {
        ui::GridColumn c = ui::gridColumn(QLatin1String(s.feld), QString::fromUtf8(s.titel), s.breite, s.sicht);
        if (s.format != Format::Text) {
            // The two sections of the second format stand for positive and negative values and put
            // the sign behind the number, so -12.5 shows with a trailing minus.
            c.displayFormat = s.format == Format::Betrag ? kBetragsformat : QStringLiteral("#,##0.00+;#,##0.00-");
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        }
        c.roundCents = s.cent;
        // The functions below capture this pointer to a string literal, which stays valid after
        // the loop and after this call.
        const char* feld = s.feld;
        switch (s.inhalt) {
        case Inhalt::Feld:
            break;
        case Inhalt::Tag:
            c.calc = [feld](const ui::RowSource& q, int zeile) {
                // A null date stays an empty cell; any other value loses its time of day.
                const QVariant d = wert(q, zeile, feld);
                return d.isNull() ? QVariant() : QVariant(d.toDate());
            };
            break;
        case Inhalt::Saldo:
            // The vector is captured by reference, so it must outlive the columns. The frame
            // passes its member Saldo, and a refill shows in the cells without building the
            // columns again.
            c.calc = [&saldo](const ui::RowSource& q, int zeile) {
                // The range check matters while Saldo is empty or shorter than the list, for
                // example between the reading of new lines and SaldenAnzeigen. The cell is then
                // empty.
                if (wert(q, zeile, "BANKACCOUNT").toInt() <= 0 || zeile < 0 || zeile >= int(saldo.size()))
                    return QVariant();
                return QVariant(saldo[size_t(zeile)]);
            };
            break;
        case Inhalt::Abgang:
        case Inhalt::Zugang:
            // One function serves both columns: 50 shows only under "Zugänge +" and -20 only under
            // "Abgänge -". An amount of 0 is not above 0 and therefore falls to the outgoing side.
            c.calc = [zugang = s.inhalt == Inhalt::Zugang](const ui::RowSource& q, int zeile) {
                const double b = wert(q, zeile, "AMOUNT").toDouble();
                return (b > 0) == zugang ? QVariant(b) : QVariant();
            };
            break;
        }
        spalten.push_back(c);
    }
    for (const char* feld : kVerborgeneSpalten)
        spalten.push_back(ui::gridColumn(QLatin1String(feld), QLatin1String(feld), 60, V::Never));
    return spalten;
}

// "Betrag" and "Saldo" red below 0; the assignment state as a coloured mark without text
class ZellenDelegate : public QStyledItemDelegate
{
public:
    // With zuordnung the delegate draws the assignment mark, otherwise it draws the value as usual
    // with negative numbers in red.
    ZellenDelegate(bool zuordnung, QObject* parent)
        : QStyledItemDelegate(parent)
        , zuordnung_(zuordnung)
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!zuordnung_) {
            QStyleOptionViewItem o = option;
            bool ok = false;
            // An empty cell does not convert to a number, so ok is false and the colour stays as
            // it is.
            const double v = index.data(Qt::EditRole).toDouble(&ok);
            if (ok && v < 0)
                o.palette.setColor(QPalette::Text, Qt::red);
            return QStyledItemDelegate::paint(p, o, index);
        }
        // The base class does not paint this cell, so the highlight of a selected row has to be
        // filled in here.
        if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect, option.palette.highlight());
        const QVariant z = index.data(Qt::EditRole);
        // An unset state counts as 0. 1 is fully assigned, 2 is partly assigned, and every other
        // value shows red as not assigned.
        const int stand = z.isNull() ? 0 : z.toInt();
        const QColor farbe = stand == 1 ? QColor(0, 150, 0) : stand == 2 ? QColor(230, 160, 0) : QColor(200, 0, 0);
        // The mark leaves 3 pixels above and below and is at most 10 wide: a row 14 high gets 8, a
        // row 22 high gets 10.
        const int d = qMin(option.rect.height() - 6, 10);
        const QRect r(option.rect.center().x() - d / 2, option.rect.center().y() - d / 2, d, d);
        // The painter is shared with the cells drawn afterwards, so brush, pen and render hint are
        // put back by restore.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setBrush(farbe);
        p->setPen(farbe.darker());
        p->drawEllipse(r);
        p->restore();
    }

private:
    bool zuordnung_;
};

// the legend mark under the list
QLabel* legende(QWidget* eltern, const QColor& farbe, const QString& text)
{
    // The dot is a character coloured by HTML. The colours passed by fussAnlegen have to match
    // those in ZellenDelegate::paint, or the legend explains marks that the list does not show.
    auto* l = new QLabel(eltern);
    l->setText(QStringLiteral("<span style=\"color:%1\">&#9679;</span> %2").arg(farbe.name(), text));
    return l;
}

} // namespace

TFrameKontenbewegungen::TFrameKontenbewegungen(ui::FrameHost* host, QWidget* parent)
    : ui::ListFrame(host, QStringLiteral("Kontenbewegungen"), parent)
{
    setObjectName(QStringLiteral("FrameKontenbewegungen"));
    // The opening balance is the earliest one recorded as a beginning balance for the account.
    SqlAnfangssaldo = QStringLiteral("select first 1 AMOUNT from MOV_BANKINGBALANCES WHERE (BEGINBALANCE=1) AND "
                                     "(BANKACCOUNT=:BANK) order by BALANCEDATE");
    // The comparison leaves out the day itself. Lines of that day are in the list and enter the
    // running balance there, so they would otherwise count twice.
    SqlSumme
        = QStringLiteral("select SUM(AMOUNT) from MOV_BANKINGPAYMENTS WHERE (BOOKINGDATE<:BIS AND BANKACCOUNT=:BANK)");
#ifdef VELMARO_KONTOUMSAETZE_ABRUFEN
    // Without this build switch Abruf is not set here, and UmsaetzeAbrufen returns at once while
    // it is empty.
    Abruf = [] { return int(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(nullptr)); };
#endif
    // This creates the actions behind the member pointers, so it has to run before any of them is
    // used, as in the next line.
    ui::addCommands(frameActions(), *this, kBefehle);
    ActionAnsichtEinzeilig->setCheckable(true);

    IBOQueryMOV_BANKINGPAYMENTS
        = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    // Both ends of the period are included. The order by date and then ID is the order in which
    // the running balance adds up, and it makes the first and last rows the earliest and latest
    // ones.
    IBOQueryMOV_BANKINGPAYMENTS->setSql(QStringLiteral(
        "select * from MOV_BANKINGPAYMENTS WHERE (BOOKINGDATE>=:VON AND BOOKINGDATE<=:BIS AND BANKACCOUNT=:BANK) "
        "order by BOOKINGDATE, ID"));
    IBOQueryMOV_BANKINGPAYMENTS->setReadOnly(true);
    // Rows are identified by ID, so the keys that the grid gives back for focus and selection can
    // be used as line IDs.
    IBOQueryMOV_BANKINGPAYMENTS->setKeyLinks({ QStringLiteral("ID") });
    DataSourceMOV_BANKINGPAYMENTS = new ui::DataSource(*IBOQueryMOV_BANKINGPAYMENTS, this);
}

TFrameKontenbewegungen::~TFrameKontenbewegungen()
{
    // The data source is a child object and is deleted only after the query, which is a member. It
    // has to let go of the query first.
    DataSourceMOV_BANKINGPAYMENTS->clearDataSet();
    IBOQueryMOV_BANKINGPAYMENTS->close();
}

void TFrameKontenbewegungen::createFrame()
{
    // The order of the calls below matters: the head creates the button that gets the menu, the
    // list gives the view that menus and signals need, and verbinden comes last because it
    // connects fields from all the parts.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    kopfAnlegen(layout);
    zeitraumAnlegen(layout);
    ui::GridView* v = listeAnlegen(layout);
    fussAnlegen(layout);
    menuesAnlegen(v);
    verbinden(v);
    declareSetting(QStringLiteral("ActionAnsichtEinzeilig"), "checked");
}

// sub-title, account chooser and the buttons of the actions
void TFrameKontenbewegungen::kopfAnlegen(QVBoxLayout* layout)
{
    auto* kopf = ui::make<QWidget>(this, QStringLiteral("PanelKopf"));
    auto* kopfZeile = new QHBoxLayout(kopf);
    kopfZeile->setContentsMargins(4, 2, 4, 2);
    LabelUntertitel = ui::make<QLabel>(kopf, QStringLiteral("LabelUntertitel"));
    LabelKonto = ui::make<QLabel>(kopf, QStringLiteral("LabelKonto"), QStringLiteral("Konto:"));
    ComboBoxKonto = ui::make<QComboBox>(kopf, QStringLiteral("ComboBoxKonto"));
    ComboBoxKonto->setMinimumWidth(220);
    kopfZeile->addWidget(LabelUntertitel, 1);
    kopfZeile->addWidget(LabelKonto);
    kopfZeile->addWidget(ComboBoxKonto);
    layout->addWidget(kopf);

    auto* leiste = ui::make<QWidget>(this, QStringLiteral("PanelAktionen"));
    auto* knoepfe = new QHBoxLayout(leiste);
    knoepfe->setContentsMargins(4, 0, 4, 0);
    for (const Knopf& k : kKnoepfe) {
        QAction* aktion = this->*k.aktion;
        auto* b = ui::make<QToolButton>(leiste, QLatin1String(k.name));
        // A tool button shows the icon text, which would otherwise carry the mark of the shortcut
        // letter.
        aktion->setIconText(aktion->text().remove(u'&'));
        b->setDefaultAction(aktion);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        // This button is remembered because menuesAnlegen hangs the category menu on it and the F4
        // command opens that menu.
        if (k.aktion == &K::ActionZuordnen)
            ButtonZuordnen = b;
        knoepfe->addWidget(b);
    }
    knoepfe->addStretch(1);
    layout->addWidget(leiste);
}

// the period tabs: the span from a day to a day, one day, a month, a year
void TFrameKontenbewegungen::zeitraumAnlegen(QVBoxLayout* layout)
{
    PageControlZeitraum = ui::make<QTabWidget>(this, QStringLiteral("PageControlZeitraum"));
    auto datum = [this](const char* name) {
        auto* d = ui::make<QDateEdit>(this, QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        return d;
    };
    DateEditVon = datum("DateEditVon");
    DateEditBis = datum("DateEditBis");
    DateEditTag = datum("DateEditTag");
    ComboBoxMonat = ui::make<QComboBox>(this, QStringLiteral("ComboBoxMonat"));
    for (const char* m : kMonate)
        ComboBoxMonat->addItem(QString::fromUtf8(m));
    SpinEditMonatJahr = ui::make<QSpinBox>(this, QStringLiteral("SpinEditMonatJahr"));
    SpinEditJahr = ui::make<QSpinBox>(this, QStringLiteral("SpinEditJahr"));
    // Years outside this range cannot be entered, and a preset outside it is moved to the nearest
    // end.
    for (QSpinBox* j : { SpinEditMonatJahr, SpinEditJahr })
        j->setRange(1990, 2100);
    // a page each: its name and title, its fields after their captions
    struct Seite
    {
        const char* name;
        const char* titel;
        std::vector<std::pair<const char*, QWidget*>> felder;
    };
    // The pages have to stand in the order of TZeitraum: verbinden casts the tab index to it, and
    // ZeitraumAusFeldern compares the index with its values.
    const Seite seiten[] = {
        { "TabSheetVariabel", "Variabel", { { "von:", DateEditVon }, { "bis:", DateEditBis } } },
        { "TabSheetTagesauszug", "Tagesauszug", { { "Tag:", DateEditTag } } },
        { "TabSheetMonatsauszug", "Monatsauszug", { { "Monat:", ComboBoxMonat }, { "Jahr:", SpinEditMonatJahr } } },
        { "TabSheetJahresauszug", "Jahresauszug", { { "Jahr:", SpinEditJahr } } },
    };
    for (const Seite& s : seiten) {
        auto* seite = ui::make<QWidget>(PageControlZeitraum, QLatin1String(s.name));
        auto* zeile = new QHBoxLayout(seite);
        zeile->setContentsMargins(4, 2, 4, 2);
        PageControlZeitraum->addTab(seite, QString::fromUtf8(s.titel));
        for (const auto& [text, feld] : s.felder) {
            zeile->addWidget(new QLabel(QString::fromUtf8(text)));
            // The fields were created with the frame as parent; adding them to the layout moves
            // them onto their page.
            zeile->addWidget(feld);
        }
        zeile->addStretch(1);
    }
    // The tabs get no more height than they need, and the rest goes to the list.
    PageControlZeitraum->setMaximumHeight(PageControlZeitraum->sizeHint().height());
    layout->addWidget(PageControlZeitraum);
}

// the lines, with their marks, red amounts and sums
ui::GridView* TFrameKontenbewegungen::listeAnlegen(QVBoxLayout* layout)
{
    cxGrid1 = ui::make<ui::DataGrid>(this, QStringLiteral("cxGrid1"));
    cxGrid1DBTableViewZahlungseingaenge = cxGrid1->addView(QStringLiteral("cxGrid1DBTableViewZahlungseingaenge"));
    ui::GridView* v = cxGrid1DBTableViewZahlungseingaenge;
    v->setDataSource(DataSourceMOV_BANKINGPAYMENTS);
    // The balance column keeps a reference to Saldo, so the member may be cleared and refilled but
    // not replaced by another object.
    v->setColumns(listenSpalten(Saldo));
    v->setEditable(false);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setItemDelegateForColumn(v->columnIndex(QStringLiteral("ALLOCATION")), new ZellenDelegate(true, v));
    for (const char* feld : { "AMOUNT", "xSaldo" })
        v->setItemDelegateForColumn(v->columnIndex(QLatin1String(feld)), new ZellenDelegate(false, v));
    v->footerSummaries() = { { QStringLiteral("AMOUNT"), ui::SummaryKind::Sum, kBetragsformat },
        { QStringLiteral("xAbgaenge"), ui::SummaryKind::Sum, kBetragsformat },
        { QStringLiteral("xZugaenge"), ui::SummaryKind::Sum, kBetragsformat } };
    v->setFooterVisible(true);
    layout->addWidget(cxGrid1, 1);
    setList(cxGrid1, v, DataSourceMOV_BANKINGPAYMENTS);
    // the title stays "Kontenbewegungen", without the base's number of entries
    whenRead(DataSourceMOV_BANKINGPAYMENTS, this, [this] {
        // A reading that ends while the frame is hidden must not write over the title of whatever
        // the host shows then.
        if (this->host() && isVisibleTo(parentWidget()))
            this->host()->setTitle(kTitel);
    });
    return v;
}

// the legend of the marks and the balances
void TFrameKontenbewegungen::fussAnlegen(QVBoxLayout* layout)
{
    auto* fuss = ui::make<QWidget>(this, QStringLiteral("PanelSalden"));
    auto* fussZeile = new QHBoxLayout(fuss);
    fussZeile->setContentsMargins(4, 2, 4, 2);
    fussZeile->addWidget(new QLabel(QStringLiteral("Symbolerklärung:"), fuss));
    fussZeile->addWidget(legende(fuss, QColor(200, 0, 0), QStringLiteral("nicht zugeordnet")));
    fussZeile->addWidget(legende(fuss, QColor(230, 160, 0), QStringLiteral("teilweise zugeordnet")));
    fussZeile->addWidget(legende(fuss, QColor(0, 150, 0), QStringLiteral("komplett zugeordnet")));
    fussZeile->addStretch(1);
    LabelAnfangssaldo = ui::make<QLabel>(fuss, QStringLiteral("LabelAnfangssaldo"));
    LabelAnfangssaldoWert = ui::make<QLabel>(fuss, QStringLiteral("LabelAnfangssaldoWert"));
    LabelEndsaldo = ui::make<QLabel>(fuss, QStringLiteral("LabelEndsaldo"));
    LabelEndsaldoWert = ui::make<QLabel>(fuss, QStringLiteral("LabelEndsaldoWert"));
    for (QLabel* l : { LabelAnfangssaldo, LabelAnfangssaldoWert, LabelEndsaldo, LabelEndsaldoWert })
        fussZeile->addWidget(l);
    // The last two entries are the closing balance and its caption, so the gap falls between the
    // opening amount and that caption.
    fussZeile->insertSpacing(fussZeile->count() - 2, 16);
    layout->addWidget(fuss);
}

// the category menus of the button and of the grid, and the grid's other commands
void TFrameKontenbewegungen::menuesAnlegen(ui::GridView* v)
{
    // This runs once for the button's menu and once for the grid's. Each run appends four submenus
    // in the same order, and KategorieMenusAnpassen relies on that when it works out the kind from
    // the position.
    auto kategorien = [this](QMenu* m) {
        m->addAction(ActionKeineZuordnung);
        for (const char* titel : { "Einnahmen", "Ausgaben", "Geld", "Vermögen" }) {
            QMenu* k = m->addMenu(QString::fromUtf8(titel));
            ui::setTag(k, 0);
            Kategoriemenus.append(k);
        }
        // The categories are filled in each time a menu opens, because they depend on the account
        // and the selected lines at that moment.
        connect(m, &QMenu::aboutToShow, this, [this] { KategorieMenusAnpassen(); });
    };
    PopupMenuZuordnen = new QMenu(this);
    PopupMenuZuordnen->setObjectName(QStringLiteral("PopupMenuZuordnen"));
    kategorien(PopupMenuZuordnen);
    ButtonZuordnen->setMenu(PopupMenuZuordnen);
    ButtonZuordnen->setPopupMode(QToolButton::MenuButtonPopup);
    PopupMenuGrid = addGridMenu(v, { ActionUmsaetzeAbrufen, ActionZuordnungsAssistent });
    PopupMenuGrid->addSeparator();
    QMenu* zuordnen = PopupMenuGrid->addMenu(QStringLiteral("Zuordnen..."));
    zuordnen->setObjectName(QStringLiteral("MenuKontextZuordnen"));
    kategorien(zuordnen);
    // The submenu has no link to the action of the same name, so its enabled state is copied
    // whenever the action changes.
    connect(ActionZuordnen, &QAction::changed, zuordnen,
        [this, zuordnen] { zuordnen->setEnabled(ActionZuordnen->isEnabled()); });
    PopupMenuGrid->addSeparator();
    PopupMenuGrid->addActions({ ActionNeu, ActionBearbeiten, ActionLoeschen });
    PopupMenuGrid->setDefaultAction(ActionBearbeiten);
    PopupMenuGrid->addSeparator();
    PopupMenuGrid->addAction(ActionAnsichtEinzeilig);
}

// what the list, the account and the period fields set off (not while the frame loads)
void TFrameKontenbewegungen::verbinden(ui::GridView* v)
{
    v->onFocusedRowChanged = [this] { AktionenAnpassen(); };
    v->onSelectionChanged = [this] { AktionenAnpassen(); };
    v->onDblClick = [this](const QModelIndex&) {
        // A double click does not pass through the action, so its enabled state has to be checked
        // here.
        if (ActionBearbeiten->isEnabled())
            Bearbeiten();
    };
    // activated comes only from a choice by the user. Setting the index in code, as KontenLesen
    // does, therefore starts no loading.
    connect(ComboBoxKonto, &QComboBox::activated, this, [this](int i) { KontoWaehlen(i); });
    connect(PageControlZeitraum, &QTabWidget::currentChanged, this, [this](int i) {
        if (!laden_)
            ZeitraumTabWaehlen(static_cast<TZeitraum>(i));
    });
    // Every date, month and year field reloads through this one function. While laden_ is up
    // nothing happens, and the code that raised it loads once at the end.
    auto zeitraum = [this] {
        if (!laden_)
            ZeitraumAusFeldern();
    };
    for (QDateEdit* d : { DateEditVon, DateEditBis, DateEditTag })
        connect(d, &QDateEdit::dateChanged, this, zeitraum);
    connect(ComboBoxMonat, &QComboBox::currentIndexChanged, this, zeitraum);
    for (QSpinBox* j : { SpinEditMonatJahr, SpinEditJahr })
        connect(j, &QSpinBox::valueChanged, this, zeitraum);
    // When the list is read again outside UmsaetzeLaden, for example by a refresh, the balances
    // have to follow the new rows.
    connect(DataSourceMOV_BANKINGPAYMENTS, &ui::DataSource::refreshed, this, [this] {
        if (!laden_)
            SaldenAnzeigen();
    });
}

void TFrameKontenbewegungen::AnsichtAnpassen()
{
    // lines show on several rows of text unless "&Ansicht einzeilig" is ticked
    const bool einzeilig = ActionAnsichtEinzeilig->isChecked();
    // Rows can share one height only while no cell wraps its text, so the two switches go in
    // opposite directions.
    cxGrid1DBTableViewZahlungseingaenge->setWordWrap(!einzeilig);
    cxGrid1DBTableViewZahlungseingaenge->setUniformRowHeights(einzeilig);
}

QDate TFrameKontenbewegungen::Heute() const
{
    // A valid HeuteFest takes the place of the system date, which fixes the period presets to a
    // known day.
    return HeuteFest.isValid() ? HeuteFest : QDate::currentDate();
}

void TFrameKontenbewegungen::KontenLesen()
{
    Konten.clear();
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    q.setSql(QStringLiteral("select ID, LABEL, STATE, ONLINE, FINANCIALACCOUNT, BANKNAME,  CUSTACCNO, BANKCODE\nfrom "
                            "BAS_CUSTOMERS_BANKACCOUNTS where (KIND=2) and (ID<>0) order by LABEL"));
    {
        // This closes the cursor when the block is left, also by an exception in the loop.
        fb::CloseAtEnd schliessen { &q };
        for (q.open(); !q.eof(); q.next()) {
            auto feld = [&q](const char* name) { return q.fieldByName(QLatin1String(name)); };
            TKonto k;
            k.ID = feld("ID").asInteger();
            k.Aktiv = feld("STATE").asInteger() == 1;
            k.Bezeichnung = feld("LABEL").asString();
            k.Online = feld("ONLINE").asInteger() == 1;
            k.FibuKonto = feld("FINANCIALACCOUNT").asInteger();
            k.Bankname = feld("BANKNAME").asString();
            k.Kontonummer = feld("CUSTACCNO").asString();
            k.Bankleitzahl = feld("BANKCODE").asString();
            Konten.append(k);
        }
    }
    // The placeholder keeps the list from being empty, so Konto() has an entry to return even when
    // no account is set up.
    if (Konten.isEmpty()) {
        TKonto k;
        k.Bezeichnung = QStringLiteral("(Kein Konto definiert)");
        Konten.append(k);
    }
    ComboBoxKonto->clear();
    for (const TKonto& k : Konten)
        ComboBoxKonto->addItem(k.Bezeichnung + (k.Aktiv ? QStringLiteral(" (aktiv)") : QStringLiteral(" (inaktiv)")));
    // the last active account in label order, else the first
    KontoIndex = 0;
    for (int i = 0; i < Konten.size(); ++i)
        if (Konten[i].Aktiv)
            KontoIndex = i;
    ComboBoxKonto->setCurrentIndex(KontoIndex);
    // With a single account there is nothing to choose, so the chooser and its caption are hidden.
    const bool mehrere = Konten.size() > 1;
    ComboBoxKonto->setVisible(mehrere);
    LabelKonto->setVisible(mehrere);
    untertitel();
}

const TFrameKontenbewegungen::TKonto& TFrameKontenbewegungen::Konto() const
{
    // KontenLesen must have run before. The reference is valid only until the accounts are read
    // again.
    return Konten[KontoIndex];
}

void TFrameKontenbewegungen::untertitel()
{
    const TKonto& k = Konto();
    if (k.ID == kVerrechnungskonto) {
        LabelUntertitel->setText(QStringLiteral("(internes Verrechnungskonto)"));
        return;
    }
    // the parts the account has; an account without any leaves the line empty
    QStringList teile;
    if (!k.Bankname.isEmpty())
        teile << QStringLiteral("Bank: ") + k.Bankname;
    if (!k.Kontonummer.isEmpty())
        teile << QStringLiteral("Kto.: ") + k.Kontonummer;
    if (!k.Bankleitzahl.isEmpty())
        teile << QStringLiteral("BLZ: ") + k.Bankleitzahl;
    LabelUntertitel->setText(teile.isEmpty() ? QString() : u'(' + teile.join(QStringLiteral(", ")) + u')');
}

void TFrameKontenbewegungen::KontoWaehlen(int index)
{
    // A combo box reports -1 for no choice; such an index must not reach Konto().
    if (index < 0 || index >= Konten.size())
        return;
    KontoIndex = index;
    // This matters for callers other than the box itself. It does not lead back here, since
    // setting the index in code does not emit activated.
    if (ComboBoxKonto->currentIndex() != index)
        ComboBoxKonto->setCurrentIndex(index);
    untertitel();
    UmsaetzeLaden();
}

void TFrameKontenbewegungen::ZeitraumSetzen(const QDate& von, const QDate& bis)
{
    // Both days belong to the period. The date fields are not touched, so the caller has to keep
    // them in step.
    Von = von;
    Bis = bis;
    UmsaetzeLaden();
}

void TFrameKontenbewegungen::ZeitraumTabWaehlen(TZeitraum tab)
{
    // Switching the page and filling in its fields each emit signals. With laden_ up they are
    // ignored, and ZeitraumAusFeldern loads once at the end instead of once per field.
    laden_ = true;
    PageControlZeitraum->setCurrentIndex(tab);
    const QDate heute = Heute();
    switch (tab) {
    case kVariabel:
        DateEditBis->setDate(heute);
        // The span is one month including today: on 15 March it starts on 16 February. addMonths
        // stops at the end of a shorter month, so 31 March gives 28 February and, with the added
        // day, 1 March.
        DateEditVon->setDate(heute.addMonths(-1).addDays(1));
        break;
    case kTag:
        DateEditTag->setDate(heute);
        break;
    case kMonat:
        ComboBoxMonat->setCurrentIndex(heute.month() - 1);
        SpinEditMonatJahr->setValue(heute.year());
        break;
    case kJahr:
        SpinEditJahr->setValue(heute.year());
        break;
    }
    laden_ = false;
    ZeitraumAusFeldern();
}

void TFrameKontenbewegungen::ZeitraumAusFeldern()
{
    switch (PageControlZeitraum->currentIndex()) {
    case kTag:
        ZeitraumSetzen(DateEditTag->date(), DateEditTag->date());
        break;
    case kMonat: {
        const QDate erster(SpinEditMonatJahr->value(), ComboBoxMonat->currentIndex() + 1, 1);
        // The last day is found from the first of the next month: 1 February 2023 becomes 1 March
        // and then 28 February, so the length of the month need not be known.
        ZeitraumSetzen(erster, erster.addMonths(1).addDays(-1));
        break;
    }
    case kJahr:
        ZeitraumSetzen(QDate(SpinEditJahr->value(), 1, 1), QDate(SpinEditJahr->value(), 12, 31));
        break;
    // This is the page with the free span; it also catches an index of -1.
    default:
        ZeitraumSetzen(DateEditVon->date(), DateEditBis->date());
        break;
    }
}

void TFrameKontenbewegungen::UmsaetzeLaden()
{
    const ui::WaitCursor sanduhr;
    fb::Query& q = *IBOQueryMOV_BANKINGPAYMENTS;
    {
        ui::ScrollLock sperre(*this);
        // Closing and opening the query must not start SaldenAnzeigen through the refreshed signal
        // while the rows are incomplete. It runs once below, after the lock is gone.
        laden_ = true;
        q.close();
        // The transaction is renewed while the query is closed, so that the lines are read in the
        // new one together with what has been saved since.
        DataModuleMain->IB_TransactionMain().refresh(true);
        q.paramByName(QStringLiteral("VON")).setDate(Von);
        q.paramByName(QStringLiteral("BIS")).setDate(Bis);
        q.paramByName(QStringLiteral("BANK")).setInteger(Konto().ID);
        q.open();
        // All rows have to be there, because SaldenAnzeigen goes by the row count and needs the
        // last line for the closing balance.
        q.fetchAll();
        laden_ = false;
    }
    SaldenAnzeigen();
    cxGrid1DBTableViewZahlungseingaenge->focusFirst();
    AktionenAnpassen();
}

// The balance at the start of day d is the recorded opening balance plus all lines booked before
// d: 100.00 with earlier lines of -30.00 and 50.00 gives 120.00.
std::optional<double> TFrameKontenbewegungen::AnfangsSaldoErmitteln(const QDate& d)
{
    try {
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        s.setSql(SqlAnfangssaldo);
        s.paramByName(QStringLiteral("BANK")).setInteger(Konto().ID);
        s.execute();
        // An account without a recorded opening balance starts at 0.
        double saldo = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0;
        s.setSql(SqlSumme);
        s.paramByName(QStringLiteral("BIS")).setDate(d);
        s.paramByName(QStringLiteral("BANK")).setInteger(Konto().ID);
        s.execute();
        // A sum over no lines is null, not 0, and then adds nothing.
        if (s.hasRow() && !s.fields(0).isNull())
            saldo += s.fields(0).asDouble();
        return rtl::Money::fromAmount(saldo).toDouble();
    } catch (const std::exception&) {
        // The empty result keeps a failed query apart from a true balance of 0; SaldenAnzeigen
        // shows it as "Fehler".
        return std::nullopt;
    }
}

void TFrameKontenbewegungen::SaldenAnzeigen()
{
    for (QLabel* l : { LabelAnfangssaldo, LabelAnfangssaldoWert, LabelEndsaldo, LabelEndsaldoWert })
        l->hide();
    // The old balances have to go before the early return below, otherwise the column would show
    // them beside the rows of another account or period.
    Saldo.clear();
    fb::Query& q = *IBOQueryMOV_BANKINGPAYMENTS;
    const int n = q.active() ? q.rowCount() : 0;
    if (Konto().ID <= 0 || n == 0) {
        // The balance column is computed when it is painted, so the grid has to be told to paint
        // again although its rows have not changed.
        cxGrid1DBTableViewZahlungseingaenge->viewport()->update();
        return;
    }
    auto betragZeigen = [](QLabel* l, std::optional<double> b) {
        // Without a value the amount shows as 0 in the normal colour, beside a caption that reads
        // "Fehler".
        l->setText(rtl::FormatFloat(kBetragsformat, b.value_or(0)));
        l->setStyleSheet(b && *b < 0 ? QStringLiteral("color: red") : QString());
        l->show();
    };
    const int datum = q.fieldIndex(QStringLiteral("BOOKINGDATE"));
    const int betrag = q.fieldIndex(QStringLiteral("AMOUNT"));
    const QDate erster = q.value(0, datum).toDate();
    // The sum runs up to the start of the period while the caption names the date of the first
    // line. Both give the same balance: with a period from 1 March and a first line on 4 March, no
    // line lies between them.
    Anfangssaldo = AnfangsSaldoErmitteln(Von.isValid() ? Von : erster);
    // a failed query is reported as such for both balances
    LabelAnfangssaldo->setText(Anfangssaldo
            ? QStringLiteral("Anfangssaldo am ") + rtl::DateToStr(erster) + QStringLiteral(" (EUR):")
            : QStringLiteral("Fehler"));
    LabelAnfangssaldo->show();
    betragZeigen(LabelAnfangssaldoWert, Anfangssaldo);
    // Adding whole cents avoids the drift of summed doubles: 100.00 with lines of -30.10 and 5.05
    // runs 10000, 6990, 7495 and ends at 74.95.
    qint64 laufend = rtl::Money::fromAmount(Anfangssaldo.value_or(0)).toCents();
    for (int r = 0; r < n; ++r) {
        laufend += rtl::Money::fromAmount(q.value(r, betrag).toDouble()).toCents();
        // Entry r belongs to row r of the query, which is how the balance column looks it up; so
        // each row adds exactly one entry.
        Saldo.push_back(rtl::Money::fromCents(laufend).toDouble());
    }
    const QDate letzter = q.value(n - 1, datum).toDate();
    // If the opening balance failed, the running sum started at 0 and is no real balance, so the
    // closing balance is marked as failed too.
    const bool endeBekannt = Anfangssaldo.has_value() && letzter.isValid();
    LabelEndsaldo->setText(endeBekannt
            ? QStringLiteral("Endsaldo am ") + rtl::DateToStr(letzter) + QStringLiteral(" (EUR):")
            : QStringLiteral("Fehler"));
    LabelEndsaldo->show();
    betragZeigen(LabelEndsaldoWert, endeBekannt ? std::optional<double>(Saldo.back()) : std::nullopt);
    cxGrid1DBTableViewZahlungseingaenge->viewport()->update();
}

QList<int> TFrameKontenbewegungen::GewaehlteZeilen() const
{
    // These are line IDs and not row numbers, so they stay usable after the list has been sorted
    // or read again.
    QList<int> ids;
    for (const QVariant& k : cxGrid1DBTableViewZahlungseingaenge->selectedKeys())
        ids.append(k.toInt());
    return ids;
}

void TFrameKontenbewegungen::AktionenAnpassen()
{
    const TKonto& k = Konto();
    const int gewaehlt = int(GewaehlteZeilen().size());
    // Fetching needs an active online account. Lines of such an account come from the bank, so
    // adding and deleting below are limited to accounts kept by hand.
    ActionUmsaetzeAbrufen->setEnabled(k.Online && k.Aktiv);
    // without any own account the chooser's placeholder is inactive: nothing can be entered
    ActionNeu->setEnabled(k.Aktiv && !k.Online);
    // Editing works on exactly one line and is open for online accounts too, because their lines
    // still have to be assigned.
    ActionBearbeiten->setEnabled(gewaehlt == 1 && k.Aktiv);
    ActionLoeschen->setEnabled(gewaehlt == 1 && k.Aktiv && !k.Online);
    // Assigning takes one or more lines and does not ask whether the account is active.
    for (QAction* a : { ActionZuordnungsAssistent, ActionZuordnen, ActionKeineZuordnung })
        a->setEnabled(gewaehlt >= 1);
}

void TFrameKontenbewegungen::KategorieMenusAnpassen()
{
    TBankingRecordIDs ids;
    for (int id : GewaehlteZeilen())
        ids.push_back(id);
    // The order matches the submenu titles in menuesAnlegen. With two sets of four menus, position
    // 5 gives 5 % 4 = 1 and so "Ausgabe" in the second set.
    static const char* const kArten[4] = { "Einnahme", "Ausgabe", "Geld", "Vermögen" };
    for (int i = 0; i < Kategoriemenus.size(); ++i) {
        QMenu* m = Kategoriemenus[i];
        // The title is kept because the call below is handed the menu itself; with lines selected
        // it is put back afterwards.
        const QString titel = m->title();
        try {
            AnwendungsFunktionen().FibuKategorieMenusAnpassen(
                1, QString::fromUtf8(kArten[i % 4]), m, ids, IBOQueryMOV_BANKINGPAYMENTS.get(), Konto().FibuKonto);
        } catch (const std::exception&) {
            m->setEnabled(false); // the menu stays empty when the chart cannot be read
        }
        if (!ids.empty())
            m->setTitle(titel);
    }
}

void TFrameKontenbewegungen::dialogVorbereiten(TFO_KontoUmsatzBearbeitenDM& dm)
{
    // the dialog's previous/next walk the list as the grid shows it
    dm.UmsatzListeHolen = [this] {
        fb::Query& q = *IBOQueryMOV_BANKINGPAYMENTS;
        // The focus is kept as a key, since row numbers can shift when the list is read again.
        const QVariant fokus = cxGrid1DBTableViewZahlungseingaenge->focusedKey();
        {
            ui::ScrollLock sperre(*this);
            // As in UmsaetzeLaden, the balances wait until the refresh has fetched all rows.
            laden_ = true;
            DataModuleMain->IB_TransactionMain().refresh(true);
            q.refresh();
            q.fetchAll();
            laden_ = false;
        }
        SaldenAnzeigen();
        if (fokus.isValid())
            cxGrid1DBTableViewZahlungseingaenge->focusKey(fokus);
        ui::GridView* v = cxGrid1DBTableViewZahlungseingaenge;
        TFO_KontoUmsatzBearbeitenDM::TUmsatzListe liste;
        // The rows are taken in the order of the view and not of the query, so stepping in the
        // dialog follows the sorting the user sees.
        for (int r = 0; r < v->viewRowCount(); ++r) {
            const QVariant z = v->cellValue(r, QStringLiteral("ALLOCATION"));
            // A line without a state is passed on as empty and not as 0, so the engine can tell
            // the two apart.
            liste.Zeilen.append({ v->cellValue(r, QStringLiteral("ID")).toInt(),
                z.isNull() ? std::optional<short>() : std::optional<short>(short(z.toInt())) });
        }
        // This is a position in the view and so also in Zeilen; FokusSetzen expects the same kind
        // of index.
        liste.Fokus = v->focusedRow();
        return liste;
    };
    dm.FokusSetzen = [this](int index) {
        ui::GridView* v = cxGrid1DBTableViewZahlungseingaenge;
        v->focusRow(index);
        // The selection has to move along with the focus, because the commands and category menus
        // go by the selected lines.
        v->selectionModel()->select(v->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
}

void TFrameKontenbewegungen::bearbeiten(bool navigation)
{
    const QVariant id = cxGrid1DBTableViewZahlungseingaenge->focusedKey();
    if (!id.isValid())
        return;
    // The callback hooks the dialog's stepping up to this grid. After a result other than 0 the
    // list is read again and placed on the line focused by then, which need not be id, since the
    // dialog can move the focus.
    if (KontenUmsatzBearbeiten(
            nullptr, id.toInt(), navigation, [this](TFO_KontoUmsatzBearbeitenDM& dm) { dialogVorbereiten(dm); })
        != 0)
        refreshAndLocate(cxGrid1DBTableViewZahlungseingaenge->focusedKey());
    // This runs for a result of 0 as well, because stepping inside the dialog may already have
    // read the list again or moved the focus.
    SaldenAnzeigen();
    AktionenAnpassen();
}

void TFrameKontenbewegungen::ZuordnungsAssistent()
{
    // The assistant is the ordinary edit dialog opened with navigation on.
    bearbeiten(true);
}

void TFrameKontenbewegungen::Bearbeiten()
{
    bearbeiten(false);
}

void TFrameKontenbewegungen::Neu()
{
    const int id = KontenUmsatzNeu(nullptr, Konto().ID);
    // Results below 1 mean that no new line exists, so the list stays as it is.
    if (id >= 1) {
        UmsaetzeLaden();
        // UmsaetzeLaden puts the focus on the first row, so the new line can be focused only
        // afterwards, and the commands are then adjusted once more.
        cxGrid1DBTableViewZahlungseingaenge->focusKey(id);
        AktionenAnpassen();
    }
}

void TFrameKontenbewegungen::Loeschen()
{
    ui::GridView* v = cxGrid1DBTableViewZahlungseingaenge;
    const QVariant id = v->focusedKey();
    if (!id.isValid())
        return;
    // The neighbour has to be found before the deletion, while the line still has a place in the
    // view.
    const QVariant naechste = v->nextKeyAfterDelete();
    if (KontenUmsatzLoeschen(nullptr, id.toInt()) > 0) {
        UmsaetzeLaden();
        if (naechste.isValid())
            v->focusKey(naechste);
        AktionenAnpassen();
    }
}

void TFrameKontenbewegungen::KeineZuordnung()
{
    // Category code 0 stands for no assignment and is applied to all selected lines at once. The
    // list is read again only when the call reports 1.
    if (DirekteZuordnungDurchfuehren(nullptr, GewaehlteZeilen(), 0, QStringLiteral("Keine")) == 1) {
        UmsaetzeLaden();
    }
}

void TFrameKontenbewegungen::UmsaetzeAbrufen()
{
    // Nothing is read again without a fetch function or when the fetch reports less than 1.
    if (!Abruf || Abruf() < 1)
        return;
    // the period up to the last closing balance the bank reported
    QDate ende = Heute();
    try {
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        DataModuleMain->IB_TransactionMain().refresh(true);
        // Closing balances carry BEGINBALANCE=0. max over no rows gives null, and the period then
        // ends today.
        s.setSql(QStringLiteral("select max(BALANCEDATE) from MOV_BANKINGBALANCES WHERE (BEGINBALANCE=0) AND "
                                "(BANKACCOUNT=:BANK)"));
        s.paramByName(QStringLiteral("BANK")).setInteger(Konto().ID);
        s.execute();
        if (s.hasRow() && !s.fields(0).isNull())
            ende = s.fields(0).value().toDate();
    } catch (const std::exception&) {
        // without a balance the period ends today
    }
    // The fields are filled here and not by ZeitraumTabWaehlen, which would set them to today.
    // With laden_ up they load nothing until ZeitraumSetzen does it once.
    laden_ = true;
    PageControlZeitraum->setCurrentIndex(kVariabel);
    DateEditBis->setDate(ende);
    DateEditVon->setDate(ende.addMonths(-1).addDays(1));
    laden_ = false;
    ZeitraumSetzen(DateEditVon->date(), DateEditBis->date());
    // the assistant opens on the first line not fully assigned
    ui::GridView* v = cxGrid1DBTableViewZahlungseingaenge;
    // A line without a state reads as 0 and counts as open too. The loop stops after the first
    // hit, since the dialog itself steps on to the next lines.
    for (int r = 0; r < v->viewRowCount(); ++r)
        if (v->cellValue(r, QStringLiteral("ALLOCATION")).toInt() != 1) {
            v->focusRow(r);
            bearbeiten(true);
            break;
        }
}

void TFrameKontenbewegungen::Aktivieren(QWidget* panel)
{
    const ui::WaitCursor sanduhr;
    createOnce(panel);
    // Fetching stays off until the accounts are known; AktionenAnpassen at the end sets it by the
    // chosen account.
    ActionUmsaetzeAbrufen->setEnabled(false);
    // The order matters from here: the account has to be chosen before ZeitraumTabWaehlen loads
    // its lines, and the stored view setting has to be back before AnsichtAnpassen applies it.
    KontenLesen();
    restoreSettings();
    restoreLayouts();
    AnsichtAnpassen();
    ZeitraumTabWaehlen(kVariabel);
    applyHostSwitches(*cxGrid1DBTableViewZahlungseingaenge);
    // This comes after the host's switches so that they cannot leave the footer hidden.
    cxGrid1DBTableViewZahlungseingaenge->setFooterVisible(true); // the sums are always shown
    host()->publish({ cxGrid1, cxGrid1DBTableViewZahlungseingaenge, DataSourceMOV_BANKINGPAYMENTS, kTitel });
    host()->setTitle(kTitel);
    showInPanel(panel);
    AktionenAnpassen();
    cxGrid1DBTableViewZahlungseingaenge->setFocus();
}

void TFrameKontenbewegungen::Deaktivieren()
{
    // Settings and layouts are stored while the list is still open. The next Aktivieren opens the
    // query again through its period preset.
    storeSettings();
    storeLayouts();
    IBOQueryMOV_BANKINGPAYMENTS->close();
    hideFromPanel();
}

TFrameHalter<TFrameKontenbewegungen>& FrameKontenbewegungenHalter()
{
    // The holder is the one shared instance in this file, so callers of this function and of the
    // three below act on the same frame.
    return instanz;
}

bool FrameKontenbewegungenActivate(QWidget* panel, ui::FrameHost* host)
{
    return instanz.Activate(panel, host);
}

bool FrameKontenbewegungenDeactivate()
{
    return instanz.Deactivate();
}

void KontenbewegungenFrameRegistrieren()
{
    instanz.Registrieren(kFrameNummer, QStringLiteral("FrameKontenbewegungen"));
}

} // namespace banking
