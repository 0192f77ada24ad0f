/*
 * Builds and refreshes the start page: a page control with key figures, news and weather between a
 * header and a footer band. The constructor creates the widgets once; FrameHeute02Activate calls
 * Fuellen on every activation, which recolours and reloads the page for the date given by Uhr. The
 * single frame_ is reused, so deactivating it only hides it and takes it out of the layout. Clicks
 * and resizes arrive in eventFilter, which triggers main window actions or adapts the calendar and
 * the top lists. News and weather need consent through internetFragen, which each Fuellen
 * withdraws.
 */
#include "velmaro/core/startpage/uFrameHeute02.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/CollapsibleSection.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/PageControl.h"
#include "platform/ui/widgets/Panel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFormMeldungsFrage.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"
#include "velmaro/core/startpage/uFrameRSSNews.h"
#include "velmaro/core/startpage/uFrameRSSWetter.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextCharFormat>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// StartseiteRegistrieren registers the frame under this number.
constexpr int kFrameNummer = 30;
constexpr int kSpalteBreite = 270; // the right column
// Width of one month panel. The limits in RzPanelKalenderbereichResize lie exactly this far apart
// (800 - 625 = 175), so change them together.
constexpr int kKalenderBreite = 175;
constexpr ui::TColor kGrau = 8421504;
const QString kKeineBerechtigung = QStringLiteral("(keine Berechtigung)");
const QString kWikiAdresse = QStringLiteral("https://de.wikipedia.org/wiki/B%C3%BCrosoftware");

// The frame belongs to the panel it sits in and may be destroyed with it. The QPointer then turns
// null by itself, and the next FrameHeute02Activate builds a new frame instead of using a dead
// one.
QPointer<TFrameHeute02> frame_;

// Formats an amount with Preisformat, or with two decimals and a euro sign while Preisformat is
// empty.
QString betrag(double wert)
{
    const QString format = Preisformat.isEmpty() ? QStringLiteral("#,##0.00 €") : Preisformat;
    return rtl::FormatFloat(format, wert);
}

// ---- appointment headings

const char* const kGruppenName[] = { "Heute", "Morgen", "Nächste 7 Tage" };

// gruppe must be 0, 1 or 2, as it indexes kGruppenName unchecked. The leading "//" is the mark by
// which KalenderDelegate recognises a heading. For example, group 1 with 3 appointments gives
// "//Morgen  (3 Termine)", while a count of 1 takes the singular.
QString ueberschrift(int gruppe, int anzahl)
{
    const QString name = QStringLiteral("//") + QString::fromUtf8(kGruppenName[gruppe]) + QStringLiteral("  (");
    if (anzahl == 0)
        return name + QStringLiteral("keine Termine)");
    if (anzahl == 1)
        return name + QStringLiteral("1 Termin)");
    return name + QString::number(anzahl) + QStringLiteral(" Termine)");
}

// the list box draws "//" lines as group headings: white on the band's light end where that
// reads, else in the band's dark start colour, else black
class KalenderDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Starting values for both colours. Fuellen replaces them with the layout's header colours,
    // and paint reads them afresh for each heading, so a new colour shows at the next repaint.
    QColor hintergrund = ui::toQColor(15454411);
    QColor dunkel = ui::toQColor(8080437);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data().toString();
        if (!text.startsWith(QLatin1String("//"))) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // The painter is shared by all rows of the list, so the bold font and the pen have to be
        // undone before the next row is drawn.
        p->save();
        p->fillRect(option.rect, hintergrund);
        QFont f = option.font;
        f.setBold(true);
        p->setFont(f);
        p->setPen(LesbareSchrift(hintergrund, { QColor(Qt::white), dunkel }));
        // mid(2) drops the "//" mark, so "//Heute  (1 Termin)" is drawn as "Heute  (1 Termin)",
        // with four pixels of space on either side.
        p->drawText(option.rect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, text.mid(2));
        p->restore();
    }
};

// The grey of the weekend and of the neighbouring months' days: the lightest that still
// reads on the cell's colour.
QColor blasseSchrift(const QColor& grund)
{
    // The candidates run from light to dark (128, 110, 90). Keep that order, since the lightest
    // readable one is wanted.
    return LesbareSchrift(grund, { QColor(0x80, 0x80, 0x80), QColor(0x6e, 0x6e, 0x6e), QColor(0x5a, 0x5a, 0x5a) });
}

// the header row of a month calendar: "KW" above the week numbers and "Mo" to "So"
class KalenderKopfDelegate : public QStyledItemDelegate
{
public:
    // Wraps the calendar's own delegate: everything but the header row is passed on to innen, so
    // days, weekend colours and date formats are still drawn by the calendar itself.
    KalenderKopfDelegate(QAbstractItemDelegate* innen, QObject* parent)
        : QStyledItemDelegate(parent)
        , innen_(innen)
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        static const char* const tage[] = { "KW", "Mo", "Di", "Mi", "Do", "Fr", "Sa", "So" };
        // Row 0 is the weekday header and column 0 the week number only because monatsKalender
        // shows both. The texts also assume Monday as the first day, so changing either setting
        // there means changing tage here. The column check keeps the index inside the eight
        // entries.
        if (index.row() != 0 || index.column() > 7) {
            innen_->paint(p, option, index);
            return;
        }
        p->save();
        // the weekend's grey would not read in letters this small
        p->fillRect(option.rect, option.palette.window());
        p->setPen(option.palette.color(QPalette::WindowText));
        p->drawText(option.rect, Qt::AlignCenter, QLatin1String(tage[index.column()]));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return innen_->sizeHint(option, index);
    }

private:
    // Borrowed, not owned. Replacing a view's delegate does not delete the old one, so it stays
    // with the calendar and must live as long as this wrapper paints.
    QAbstractItemDelegate* innen_;
};

const char* const kMonate[] = { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
    "Oktober", "November", "Dezember" };

// a month calendar in its panel: the month above, week numbers, no browsing
QCalendarWidget* monatsKalender(QWidget* panel, const QString& name)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // monatZeigen finds this label again by its object name, the calendar's name plus "Monat",
    // among the children of the same panel. Both places must build the name alike.
    auto* monat = ui::make<QLabel>(panel, name + QStringLiteral("Monat"));
    monat->setAlignment(Qt::AlignCenter);
    QFont f = monat->font();
    f.setBold(true);
    monat->setFont(f);
    auto* k = ui::make<QCalendarWidget>(panel, name);
    k->setLocale(rtl::GermanLocale());
    k->setFirstDayOfWeek(Qt::Monday);
    k->setNavigationBarVisible(false);
    k->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    k->setSelectionMode(QCalendarWidget::NoSelection);
    QTextCharFormat wochenende;
    wochenende.setForeground(blasseSchrift(k->palette().color(QPalette::Base)));
    k->setWeekdayTextFormat(Qt::Saturday, wochenende);
    k->setWeekdayTextFormat(Qt::Sunday, wochenende);
    // The table view is an inner part of QCalendarWidget and is reached only by searching for it.
    // Should it not be found, the calendar keeps its standard header and section sizes.
    if (auto* tabelle = k->findChild<QTableView*>()) {
        tabelle->setItemDelegate(new KalenderKopfDelegate(tabelle->itemDelegate(), tabelle));
        // A small minimum lets the eight columns shrink into the narrow panel.
        tabelle->horizontalHeader()->setMinimumSectionSize(8);
        tabelle->verticalHeader()->setMinimumSectionSize(8);
    }
    k->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont klein = k->font();
    // Scales the inherited size, so a 10 point font becomes 6.2 points and the calendar still
    // follows the application's font.
    klein.setPointSizeF(klein.pointSizeF() * 0.62);
    k->setFont(klein);
    // the month fits its panel: the cells give way
    k->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // An explicit minimum takes the place of the calendar's own minimum width, which could be
    // wider than the panel.
    k->setMinimumWidth(1);
    layout->addWidget(monat);
    layout->addWidget(k, 1);
    return k;
}

// Shows the month that contains tag; only its year and month matter. heute decides whether a day
// is highlighted. The function can be called again on the same calendar, as it resets range,
// selection and formats each time.
void monatZeigen(QCalendarWidget* k, const QDate& tag, const QDate& heute)
{
    // The last day is reached as the day before the next month's first, so 1 February leads to 1
    // March and back to 28 or 29 February without a table of month lengths. The range has to be
    // set before the selection, because a selected date must lie inside it.
    const QDate erster(tag.year(), tag.month(), 1);
    k->setDateRange(erster, erster.addMonths(1).addDays(-1));
    // The selection marks today in the current month and nothing elsewhere; the neighbouring
    // months' days are drawn in the view's disabled text colour. Both are given by a style sheet:
    // the main window's splitter carries one, under which the style sheet style puts a palette
    // set here back to the one it found each time the splitter's sheet changes.
    const bool aktuell = heute.year() == tag.year() && heute.month() == tag.month();
    // The calendar always has a selected date. In another month the first is selected, and the
    // style sheet below gives it the plain background colour so that it does not stand out.
    k->setSelectedDate(aktuell ? heute : erster);
    const QPalette farben = k->palette();
    k->setStyleSheet(
        QStringLiteral("QTableView { selection-background-color: %1; selection-color: %2; }"
                       " QTableView:disabled { color: %3; }")
            .arg((aktuell ? QColor(255, 200, 90) : farben.color(QPalette::Base)).name(),
                farben.color(QPalette::Text).name(), blasseSchrift(farben.color(QPalette::Window)).name()));
    k->setCurrentPage(tag.year(), tag.month());
    // A null date clears all date formats. Without this, yesterday's highlight would remain when
    // the page is filled again after midnight.
    k->setDateTextFormat(QDate(), QTextCharFormat());
    if (heute.year() == tag.year() && heute.month() == tag.month()) {
        QTextCharFormat heuteFormat;
        heuteFormat.setFontWeight(QFont::Bold);
        heuteFormat.setBackground(QColor(255, 230, 160));
        k->setDateTextFormat(heute, heuteFormat);
    }
    // Months count from 1 and the array from 0, so March (3) reads kMonate[2].
    if (auto* monat = k->parentWidget()->findChild<QLabel*>(k->objectName() + QStringLiteral("Monat")))
        monat->setText(QString::fromUtf8(kMonate[tag.month() - 1]) + QLatin1Char(' ') + QString::number(tag.year()));
}

// a list of the right column: no header, no scroll bars, no sorting
ui::DataGrid* topListe(
    QWidget* parent, const QString& name, ui::DataSource* quelle, const QString& feld, const QString& titel)
{
    auto* grid = ui::make<ui::DataGrid>(parent, name);
    ui::GridView* view = grid->addView(name + QStringLiteral("DBTableView1"));
    ui::GridColumn spalte;
    spalte.field = feld;
    spalte.caption = titel;
    spalte.width = 170;
    ui::GridColumn umsatz;
    umsatz.field = QStringLiteral("REVENUE");
    umsatz.caption = QStringLiteral("Umsatz");
    umsatz.width = 90;
    umsatz.alignment = Qt::AlignRight | Qt::AlignVCenter;
    umsatz.displayFormat = QStringLiteral("#,##0.00 €");
    view->setColumns({ spalte, umsatz });
    view->setDataSource(quelle);
    view->header()->hide();
    view->setRootIsDecorated(false);
    view->setSortingEnabled(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setTextElideMode(Qt::ElideRight);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    // the row the table stands on is not marked
    view->setStyleSheet(
        QStringLiteral("QTreeView { selection-background-color: palette(base); selection-color: palette(text); }"));
    // A section must exist before its resize mode can be set, so this comes after the columns and
    // the data source. The name column takes the width that the revenue column leaves.
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    return grid;
}

// Adds one label to a group's content. The event filter is what makes it clickable: filter is the
// frame, whose eventFilter underlines the label and starts its action.
QLabel* kennzahl(ui::CollapsibleSection* gruppe, const QString& name, QObject* filter)
{
    auto* l = ui::make<QLabel>(gruppe->content(), name);
    l->setTextFormat(Qt::PlainText);
    l->installEventFilter(filter);
    gruppe->contentLayout()->addWidget(l);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------------------

QStringList KalenderZeilen(const QList<TKalenderEintrag>& termine, const std::array<int, 3>& anzahl, const QDate& heute)
{
    constexpr int kHeute = 0, kMorgen = 1, kNaechste = 2, kKeine = -1;
    QStringList z;
    auto leerBlock = [&](int g) { z << ueberschrift(g, 0) << QStringLiteral("(keine Termine gefunden)"); };
    if (termine.isEmpty()) {
        // The spacing of the headings differs from that of ueberschrift, which puts two spaces
        // before the bracket in every group. Building this block with leerBlock would therefore
        // change the text.
        return { QStringLiteral("//Heute  (keine Termine)"), QStringLiteral("(keine Termine gefunden)"), QString(),
            QStringLiteral("//Morgen (keine Termine)"), QStringLiteral("(keine Termine gefunden)"), QString(),
            QStringLiteral("//Nächste 7 Tage (keine Termine)"), QStringLiteral("(keine Termine gefunden)") };
    }
    auto gruppeVon = [&](const QDateTime& t) {
        // Anything that began before today counts as today. With today as the 14th, the 12th gives
        // -2 and goes under today, the 15th gives 1 and goes under tomorrow, and the 16th gives 2
        // and goes under the next days.
        const qint64 tage = heute.daysTo(t.date());
        return tage <= 0 ? kHeute : tage == 1 ? kMorgen : kNaechste;
    };
    // the heading or empty block of the next days; the leading empty line is the caller's
    int geschrieben = kKeine;
    auto naechsteTage = [&] {
        // Coming straight from today means tomorrow was skipped, so its empty block goes in first.
        // When morgen calls this, geschrieben is not kHeute, which keeps that block from appearing
        // twice. The comma puts both statements under the if.
        if (geschrieben == kHeute)
            leerBlock(kMorgen), z << QString();
        if (anzahl[kNaechste] == 0)
            leerBlock(kNaechste);
        else
            z << ueberschrift(kNaechste, anzahl[kNaechste]);
        return kNaechste;
    };
    // Writes tomorrow's heading and returns the group that the following entry belongs to. With
    // nothing tomorrow it writes the empty block and goes on to the next days, so the result may
    // be kNaechste.
    auto morgen = [&] {
        if (anzahl[kMorgen] == 0) {
            leerBlock(kMorgen);
            z << QString();
            return naechsteTage();
        }
        z << ueberschrift(kMorgen, anzahl[kMorgen]);
        return kMorgen;
    };

    // Starting at today, whatever the first appointment is, forces today's block to be written
    // first. Example with counts {1, 0, 1}: today's heading and entry, a blank line, tomorrow's
    // empty block, a blank line, then the heading and entry of the next days.
    int ziel = kHeute;
    for (qsizetype i = 0; i < termine.size(); ++i) {
        // A heading is due only when the group changes; further entries of the same group follow
        // directly.
        if (ziel != geschrieben) {
            if (ziel == kHeute) {
                if (anzahl[kHeute] == 0) {
                    leerBlock(kHeute);
                    z << QString();
                    // No appointment today, so the first entry belongs to a later group. morgen
                    // finds out which one and writes the headings up to it.
                    geschrieben = morgen();
                } else {
                    z << ueberschrift(kHeute, anzahl[kHeute]);
                    geschrieben = kHeute;
                }
            } else if (ziel == kMorgen) {
                z << QString();
                geschrieben = morgen();
            } else {
                z << QString();
                geschrieben = naechsteTage();
            }
        }
        const auto& [beginn, text] = termine[i];
        const int gruppe = gruppeVon(beginn);
        // An appointment starting exactly at midnight is taken as an all-day one, so its time is
        // left out.
        const bool ganztags = beginn.time() == QTime(0, 0);
        if (gruppe == kNaechste)
            z << (ganztags
                    ? beginn.toString(QStringLiteral("dd.MM.")) + QStringLiteral(" Ganztägiges Ereignis: ") + text
                    : beginn.toString(QStringLiteral("dd.MM. HH:mm")) + QStringLiteral(": ") + text);
        else
            z << (ganztags ? QStringLiteral("Ganztägiges Ereignis: ") + text
                           : beginn.toString(QStringLiteral("HH:mm")) + QStringLiteral(": ") + text);
        geschrieben = gruppe;
        // Looks ahead to the next entry's group, so the heading is written at the top of the next
        // pass. After the last entry ziel keeps that entry's group, which tells the code below the
        // loop what is missing.
        if (i + 1 < termine.size())
            ziel = gruppeVon(termine[i + 1].first);
        else
            ziel = gruppe;
    }
    // Adds empty blocks for the groups after the last entry. With counts {0, 2, 0} the loop ends
    // at tomorrow, and only the next days are added.
    if (ziel == kHeute) {
        z << QString();
        leerBlock(kMorgen);
        z << QString();
        leerBlock(kNaechste);
    } else if (ziel == kMorgen) {
        z << QString();
        leerBlock(kNaechste);
    }
    return z;
}

// The page's source of the current time. It is returned by reference, so a caller can replace the
// function and have the whole page work with another date. Uhr() yields the function and Uhr()()
// the time.
std::function<QDateTime()>& TFrameHeute02::Uhr()
{
    static std::function<QDateTime()> uhr = [] { return QDateTime::currentDateTime(); };
    return uhr;
}

TFrameHeute02::TFrameHeute02(QWidget* parent)
    : ui::Frame(parent)
{
    setObjectName(QStringLiteral("FrameHeute02"));
    auto* haupt = new QVBoxLayout(this);
    haupt->setContentsMargins(0, 0, 0, 0);
    haupt->setSpacing(0);
    // Has to run first: the three building methods below copy the font of LabelDatum, which is
    // created here, for their headings.
    kopfBauen();
    haupt->addWidget(PanelKopf);
    RzPageControl1 = ui::make<ui::PageControl>(this, QStringLiteral("RzPageControl1"));
    haupt->addWidget(RzPageControl1, 1);
    PanelFuss = ui::make<ui::GradientPanel>(this, QStringLiteral("PanelFrameFooter"));
    PanelFuss->setFixedHeight(12);
    haupt->addWidget(PanelFuss);

    // ---- the key-figure page: key figures and calendar on the left, the lists on the right
    TabSheetKennzahlen = ui::make<QWidget>(this, QStringLiteral("TabSheetKennzahlen"));
    auto* seite = new QHBoxLayout(TabSheetKennzahlen);
    seite->setContentsMargins(4, 4, 4, 4);
    seite->setSpacing(4);
    auto* links = new QVBoxLayout;
    links->setSpacing(4);
    seite->addLayout(links, 1);
    kennzahlenBauen(links);
    kalenderBauen(links);
    grafikenBauen(seite);

    FrameRSSNews1 = new TFrameRSSNews(this);
    FrameRSSWetter1 = new TFrameRSSWetter(this);
    // The two frames are themselves the pages of the page control.
    TabSheetNews = FrameRSSNews1;
    TabSheetWetter = FrameRSSWetter1;
    // The order fixes the page numbers: 0 key figures, 1 news, 2 weather. Fuellen,
    // NachrichtenClick and RzPageControl1Changing use these as plain numbers.
    RzPageControl1->addPage(TabSheetKennzahlen, QStringLiteral("Kennzahlen aktuell"));
    RzPageControl1->addPage(TabSheetNews, QStringLiteral("Aktuelle Schlagzeilen"));
    RzPageControl1->addPage(TabSheetWetter, QStringLiteral("Wettervorhersage"));
    // Set only after the pages have been added, so building the page control never runs the
    // consent check.
    RzPageControl1->changing = [this](int von, int nach, bool& erlaubt) { RzPageControl1Changing(von, nach, erlaubt); };
}

// the header band: the title and today's date
void TFrameHeute02::kopfBauen()
{
    PanelKopf = ui::make<ui::GradientPanel>(this, QStringLiteral("PanelFrameHeader"));
    PanelKopf->setFixedHeight(36);
    auto* kopf = new QHBoxLayout(PanelKopf);
    kopf->setContentsMargins(10, 2, 10, 2);
    LabelTitel = ui::make<QLabel>(PanelKopf, QStringLiteral("LabelTitel"), QStringLiteral("Heute"));
    QFont titelFont = LabelTitel->font();
    titelFont.setPointSize(titelFont.pointSize() + 5);
    titelFont.setBold(true);
    LabelTitel->setFont(titelFont);
    LabelDatum = ui::make<QLabel>(PanelKopf, QStringLiteral("LabelDatum"));
    QFont datumFont = LabelDatum->font();
    datumFont.setBold(true);
    LabelDatum->setFont(datumFont);
    kopf->addWidget(LabelTitel);
    kopf->addStretch(1);
    kopf->addWidget(LabelDatum);
}

namespace {

using H = TFrameHeute02;

// a group of key figures in one of the two side bars
struct Kennzahlgruppe
{
    const char* name;
    const char* titel;
    // True places the group in the right side bar, false in the left.
    bool rechts;
    // The frame's member that receives the section once kennzahlenBauen has created it.
    ui::CollapsibleSection* H::*ziel;
};
// Within each side bar the groups stand from top to bottom in the order of this table.
constexpr Kennzahlgruppe kKennzahlgruppen[] = {
    { "RzPanelVerkauf", "Verkauf", false, &H::RzPanelVerkauf },
    { "RzPanelEinkauf", "Einkauf", false, &H::RzPanelEinkauf },
    { "RzPanelFinanzen", "Finanzen", true, &H::RzPanelFinanzen },
    { "RzPanelStatistik", "Statistik", true, &H::RzPanelStatistik },
    { "RzPanelOnline", "Online-Unterstützung", true, &H::RzPanelOnline },
};

// a key figure (its text set when the figures are read) or a link with its fixed text
struct Kennzahl
{
    // The group that holds the label. It is read through the member pointer, so the section must
    // already have been created from kKennzahlgruppen.
    ui::CollapsibleSection* H::*gruppe;
    const char* name;
    QLabel* H::*ziel;
    // Null for a key figure, whose text comes from kennzahlenFuellen; set for a link.
    const char* text = nullptr;
};
// A new key figure needs a row here, its text in kennzahlenFuellen and its action in the table in
// eventFilter. Without the text the label stays empty, and without the action a click does
// nothing.
constexpr Kennzahl kKennzahlen[] = {
    { &H::RzPanelVerkauf, "RzLabelOffeneRechnungen", &H::RzLabelOffeneRechnungen },
    { &H::RzPanelVerkauf, "RzLabelUngedruckteRechnungen", &H::RzLabelUngedruckteRechnungen },
    { &H::RzPanelVerkauf, "RzLabelOffeneAngebote", &H::RzLabelOffeneAngebote },
    { &H::RzPanelVerkauf, "RzLabelFaelligeAbos", &H::RzLabelFaelligeAbos },
    { &H::RzPanelEinkauf, "RzLabelOffeneBestellungen", &H::RzLabelOffeneBestellungen },
    { &H::RzPanelEinkauf, "RzLabelBestellvorschlaege", &H::RzLabelBestellvorschlaege },
    { &H::RzPanelFinanzen, "RzLabelKassenSaldo", &H::RzLabelKassenSaldo },
    { &H::RzPanelFinanzen, "RzLabelFaelligeMahnungen", &H::RzLabelFaelligeMahnungen },
    { &H::RzPanelFinanzen, "RzLabelZahlungseingang", &H::RzLabelZahlungseingang },
    { &H::RzPanelFinanzen, "RzLabelOffenePosten", &H::RzLabelOffenePosten },
    { &H::RzPanelStatistik, "RzLabelUmsatzHeute", &H::RzLabelUmsatzHeute },
    { &H::RzPanelStatistik, "RzLabeAuftragseingangHeute", &H::RzLabeAuftragseingangHeute },
    { &H::RzPanelStatistik, "RzLabelRohgewinn", &H::RzLabelRohgewinn },
    { &H::RzPanelOnline, "LabelOnlineHilfe", &H::LabelOnlineHilfe, "Online-Hilfe (FAQ)" },
    { &H::RzPanelOnline, "LabelOnlineForum", &H::LabelOnlineForum, "Online-Forum" },
    { &H::RzPanelOnline, "LabelWiki", &H::LabelWiki, "Wiki Büro-Software" },
    { &H::RzPanelOnline, "LabelNachrichten", &H::LabelNachrichten, "Nachrichten" },
};

} // namespace

// the key figures: two side bars of groups, each half of the area
void TFrameHeute02::kennzahlenBauen(QVBoxLayout* links)
{
    RzPanelKennzahlen = ui::make<ui::Panel>(TabSheetKennzahlen, QStringLiteral("RzPanelKennzahlen"));
    auto* kennzahlenLayout = new QVBoxLayout(RzPanelKennzahlen);
    kennzahlenLayout->setContentsMargins(0, 0, 0, 0);
    kennzahlenLayout->setSpacing(0);
    auto* abschnittK
        = ui::make<QLabel>(RzPanelKennzahlen, QStringLiteral("LabelKennzahlen"), QStringLiteral("Kennzahlen"));
    abschnittK->setFont(LabelDatum->font());
    kennzahlenLayout->addWidget(abschnittK);
    auto* seitenleisten = new QHBoxLayout;
    seitenleisten->setSpacing(4);
    kennzahlenLayout->addLayout(seitenleisten, 1);
    mxSideBarProHeute = ui::make<ui::Panel>(RzPanelKennzahlen, QStringLiteral("mxSideBarProHeute"));
    mxSideBarProHeuteRechts = ui::make<ui::Panel>(RzPanelKennzahlen, QStringLiteral("mxSideBarProHeuteRechts"));
    // each side bar takes half of the area, whatever its texts ask for
    for (QWidget* leiste : { mxSideBarProHeute, mxSideBarProHeuteRechts }) {
        leiste->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        seitenleisten->addWidget(leiste, 1);
    }
    auto* linkeLeiste = new QVBoxLayout(mxSideBarProHeute);
    auto* rechteLeiste = new QVBoxLayout(mxSideBarProHeuteRechts);
    for (auto* l : { linkeLeiste, rechteLeiste }) {
        l->setContentsMargins(4, 4, 4, 4);
        l->setSpacing(6);
    }
    // First pass: creates the sections and stores them in the frame's members. The label loop
    // further down reads those members, so the two loops cannot be swapped.
    for (const Kennzahlgruppe& g : kKennzahlgruppen) {
        QWidget* leiste = g.rechts ? mxSideBarProHeuteRechts : mxSideBarProHeute;
        auto* gruppe = ui::make<ui::CollapsibleSection>(leiste, QString::fromUtf8(g.name), QString::fromUtf8(g.titel));
        gruppe->contentLayout()->setContentsMargins(8, 4, 8, 6);
        gruppe->contentLayout()->setSpacing(3);
        (g.rechts ? rechteLeiste : linkeLeiste)->addWidget(gruppe);
        this->*g.ziel = gruppe;
    }
    // The stretch comes after the last section and takes up the spare height, so the groups stay
    // together at the top.
    linkeLeiste->addStretch(1);
    rechteLeiste->addStretch(1);
    for (const Kennzahl& k : kKennzahlen) {
        QLabel* l = kennzahl(this->*k.gruppe, QString::fromUtf8(k.name), this);
        if (k.text)
            l->setText(QString::fromUtf8(k.text));
        this->*k.ziel = l;
    }
    links->addWidget(RzPanelKennzahlen, 1);
}

// the calendar area: list and three months; a click anywhere opens the calendar
void TFrameHeute02::kalenderBauen(QVBoxLayout* links)
{
    RzPanelKalenderbereich = ui::make<ui::Panel>(TabSheetKennzahlen, QStringLiteral("RzPanelKalenderbereich"));
    // Only the panel itself is filtered. Its children let the mouse through, so a release above
    // the list or a month still lands here and opens the calendar.
    RzPanelKalenderbereich->installEventFilter(this);
    RzPanelKalenderbereich->setCursor(Qt::PointingHandCursor);
    auto* kalender = new QVBoxLayout(RzPanelKalenderbereich);
    kalender->setContentsMargins(0, 0, 0, 0);
    kalender->setSpacing(2);
    auto* abschnittC
        = ui::make<QLabel>(RzPanelKalenderbereich, QStringLiteral("LabelKalender"), QStringLiteral("Kalender"));
    abschnittC->setFont(LabelDatum->font());
    // Without this the label would receive the click itself and the panel's filter would not see
    // it. The same holds for the list and the month panels below.
    abschnittC->setAttribute(Qt::WA_TransparentForMouseEvents);
    kalender->addWidget(abschnittC);
    auto* kalenderZeile = new QHBoxLayout;
    kalenderZeile->setSpacing(4);
    kalender->addLayout(kalenderZeile, 1);
    RzListBoxKalenderitems = ui::make<QListWidget>(RzPanelKalenderbereich, QStringLiteral("RzListBoxKalenderitems"));
    RzListBoxKalenderitems->setItemDelegate(new KalenderDelegate(RzListBoxKalenderitems));
    RzListBoxKalenderitems->setAttribute(Qt::WA_TransparentForMouseEvents);
    RzListBoxKalenderitems->setFocusPolicy(Qt::NoFocus);
    kalenderZeile->addWidget(RzListBoxKalenderitems, 1);
    // Panels are placed in the row in the order of the calls, which puts the months from left to
    // right: previous, current, next. Fuellen assigns the months accordingly.
    auto monatsPanel = [&](const QString& name) {
        auto* p = ui::make<QWidget>(RzPanelKalenderbereich, name);
        p->setFixedWidth(kKalenderBreite);
        p->setAttribute(Qt::WA_TransparentForMouseEvents);
        kalenderZeile->addWidget(p);
        return p;
    };
    RzPanelKalender02 = monatsPanel(QStringLiteral("RzPanelKalender02"));
    RzPanelKalender03 = monatsPanel(QStringLiteral("RzPanelKalender03"));
    RzPanelKalender04 = monatsPanel(QStringLiteral("RzPanelKalender04"));
    DBPlannerCalendar01 = monatsKalender(RzPanelKalender02, QStringLiteral("DBPlannerCalendar01"));
    DBPlannerCalendar02 = monatsKalender(RzPanelKalender03, QStringLiteral("DBPlannerCalendar02"));
    DBPlannerCalendar03 = monatsKalender(RzPanelKalender04, QStringLiteral("DBPlannerCalendar03"));
    links->addWidget(RzPanelKalenderbereich, 1);
}

// the right column: best customers, best articles, revenue per month
void TFrameHeute02::grafikenBauen(QHBoxLayout* seite)
{
    RzPanelGrafiken = ui::make<ui::Panel>(TabSheetKennzahlen, QStringLiteral("RzPanelGrafiken"));
    RzPanelGrafiken->setFixedWidth(kSpalteBreite);
    // The filter reports changes in height, by which RzPanelGrafikenResize chooses between five
    // and ten rows.
    RzPanelGrafiken->installEventFilter(this);
    auto* spalte = new QVBoxLayout(RzPanelGrafiken);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(4);
    seite->addWidget(RzPanelGrafiken);

    // The fields must exist before the grids and data sources below refer to them by name.
    TOP_CUSTOMERS.addField(QStringLiteral("CUSTOMER_NAME"), memtable::FieldType::String, 100);
    TOP_CUSTOMERS.addField(QStringLiteral("REVENUE"), memtable::FieldType::Float);
    TOP_ARTICLES.addField(QStringLiteral("ARTICLE_NAME"), memtable::FieldType::String, 100);
    TOP_ARTICLES.addField(QStringLiteral("REVENUE"), memtable::FieldType::Float);
    REVENUE_PER_MONTH.addField(QStringLiteral("MONTH_NUMBER"), memtable::FieldType::Integer);
    REVENUE_PER_MONTH.addField(QStringLiteral("MONTH_NAME"), memtable::FieldType::String, 20);
    REVENUE_PER_MONTH.addField(QStringLiteral("REVENUE"), memtable::FieldType::Float);
    for (memtable::Table* t : { &TOP_CUSTOMERS, &TOP_ARTICLES })
        t->fieldDef(1).displayFormat = QStringLiteral("#,##0.00 €");
    quelleKunden_ = new ui::DataSource(TOP_CUSTOMERS, this);
    quelleArtikel_ = new ui::DataSource(TOP_ARTICLES, this);

    // Creates a panel with its heading and returns it for the caller to add the content
    // underneath. titel is a reference to the member pointer, so the call also sets the frame's
    // label.
    auto liste = [&](const QString& panel, const QString& label, QLabel*& titel) {
        auto* p = ui::make<QWidget>(RzPanelGrafiken, panel);
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(1);
        titel = ui::make<QLabel>(p, label);
        titel->setFont(LabelDatum->font());
        l->addWidget(titel);
        spalte->addWidget(p);
        return p;
    };
    RzPanelTopkunden = liste(QStringLiteral("RzPanelTopkunden"), QStringLiteral("LabelTopkunden"), LabelTopkunden);
    GridTopkunden = topListe(RzPanelTopkunden, QStringLiteral("cxGridTopkunden"), quelleKunden_,
        QStringLiteral("CUSTOMER_NAME"), QStringLiteral("Kunde"));
    RzPanelTopkunden->layout()->addWidget(GridTopkunden);
    RzPanelTopartikel = liste(QStringLiteral("RzPanelTopartikel"), QStringLiteral("LabelTopartikel"), LabelTopartikel);
    GridTopartikel = topListe(RzPanelTopartikel, QStringLiteral("cxGridTopartikel"), quelleArtikel_,
        QStringLiteral("ARTICLE_NAME"), QStringLiteral("Artikel"));
    GridTopartikel->activeView()->setWordWrap(true);
    RzPanelTopartikel->layout()->addWidget(GridTopartikel);
    RzPanelAbreisen
        = liste(QStringLiteral("RzPanelAbreisen"), QStringLiteral("LabelUmsatzentwicklung"), LabelUmsatzentwicklung);
    ChartUmsatz = ui::make<QChartView>(RzPanelAbreisen, QStringLiteral("DBChartUmsatz"));
    ChartUmsatz->setRenderHint(QPainter::Antialiasing);
    QChart* chart = ChartUmsatz->chart(); // the view's own
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    RzPanelAbreisen->layout()->addWidget(ChartUmsatz);
    // Index 0 is the heading and index 1 the chart, so the chart receives all spare height.
    static_cast<QVBoxLayout*>(RzPanelAbreisen->layout())->setStretch(1, 1);
    // Index 2 is the chart's panel, the third one added. The two lists above get fixed heights
    // from RzPanelGrafikenResize, and the chart takes what remains.
    spalte->setStretch(2, 1);
}

TFrameHeute02::~TFrameHeute02() = default;

// ---- activation -------------------------------------------------------------------------

void TFrameHeute02::aktionAusfuehren(const QString& name)
{
    // Without a main window, or with a name for which Aktion returns null, the click simply has no
    // effect.
    if (!FormMain)
        return;
    if (QAction* a = FormMain->Aktion(name))
        a->trigger();
}

// Reads all key figures again and writes them into their labels. Figures covered by a user right
// are not even queried when that right is missing; the label then shows a grey note instead.
void TFrameHeute02::kennzahlenFuellen()
{
    const int edition = Global->Frontend->Edition;
    const QDate heute = Uhr()().date();
    // The day runs from its first moment to the first moment of tomorrow. Working from dates
    // instead of adding 24 hours also fits the days of 23 or 25 hours on which the clocks change.
    const QDateTime von = heute.startOfDay();
    const QDateTime bis = heute.addDays(1).startOfDay();
    // Taken from the frame and not from the label, whose own palette may still be grey from an
    // earlier fill.
    const QColor normal = palette().color(QPalette::WindowText);
    // Sets the colour in both cases, so a label that was grey returns to normal once the user has
    // the right.
    auto setzen = [&](QLabel* l, const QString& text, bool grau = false) {
        l->setText(text);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, grau ? ui::toQColor(kGrau) : normal);
        l->setPalette(p);
    };
    auto ohneRecht = [&](QLabel* l, const QString& text) { setzen(l, text + kKeineBerechtigung, true); };

    // sales
    setzen(RzLabelOffeneRechnungen, QStringLiteral("Offene Rechnungen: ") + QString::number(AnzahlOffeneRechnungen()));
    setzen(RzLabelUngedruckteRechnungen,
        QStringLiteral("Nicht gedruckte Rechnungen: ") + QString::number(AnzahlUngedruckteRechnungen()));
    setzen(RzLabelOffeneAngebote, QStringLiteral("Offene Angebote: ") + QString::number(AnzahlOffeneAngebote()));
    RzLabelFaelligeAbos->setVisible(edition != 3);
    setzen(RzLabelFaelligeAbos, QStringLiteral("Fällige Abo-Rechnungen: ") + QString::number(AnzahlFaelligeAbos()));

    // statistics
    RzLabeAuftragseingangHeute->setVisible(edition != 3);
    RzLabelRohgewinn->setVisible(edition != 3);
    RzPanelStatistik->setFixedHeight(QWIDGETSIZE_MAX);
    // This right covers turnover, incoming orders and gross profit; BenutzerRecht01 below covers
    // the finance group. The counts for sales and purchasing depend on neither.
    if (BenutzerRecht02) {
        setzen(RzLabelUmsatzHeute, QStringLiteral("Umsatz heute: ") + betrag(Umsatz(von, bis)));
        setzen(
            RzLabeAuftragseingangHeute, QStringLiteral("Auftragseingang heute: ") + betrag(AuftragsEingang(von, bis)));
        setzen(RzLabelRohgewinn, QStringLiteral("Rohgewinn heute: ") + betrag(Rohgewinn(von, bis)));
    } else {
        ohneRecht(RzLabelUmsatzHeute, QStringLiteral("Umsatz heute: "));
        ohneRecht(RzLabeAuftragseingangHeute, QStringLiteral("Auftragseingang heute: "));
        ohneRecht(RzLabelRohgewinn, QStringLiteral("Rohgewinn heute: "));
    }

    // finance
    if (BenutzerRecht01) {
        setzen(RzLabelKassenSaldo, QStringLiteral("Saldo Kasse: ") + betrag(KassenSaldo()));
        setzen(RzLabelFaelligeMahnungen,
            QStringLiteral("Fällige Mahnungen: ") + QString::number(AnzahlFaelligeMahnungen()));
        // Edition 3 shows the bank balance in the label that otherwise shows today's payments.
        // eventFilter makes the same distinction for the action, so both places must agree.
        if (edition == 3) {
            double bank = 0;
            setzen(RzLabelZahlungseingang,
                BankSaldo(bank) ? QStringLiteral("Saldo Bank: ") + betrag(bank)
                                : QStringLiteral("Saldo Bank: (kein aktives Bankkonto)"));
        } else {
            setzen(
                RzLabelZahlungseingang, QStringLiteral("Zahlungseingang heute: ") + betrag(Zahlungseingang(von, bis)));
        }
        setzen(RzLabelOffenePosten, QStringLiteral("Offene Posten: ") + betrag(OffenePosten()));
    } else {
        ohneRecht(RzLabelKassenSaldo, QStringLiteral("Saldo Kasse: "));
        ohneRecht(RzLabelFaelligeMahnungen, QStringLiteral("Fällige Mahnungen: "));
        ohneRecht(RzLabelZahlungseingang,
            edition == 3 ? QStringLiteral("Saldo Bank: ") : QStringLiteral("Zahlungseingang heute: "));
        ohneRecht(RzLabelOffenePosten, QStringLiteral("Offene Posten: "));
    }

    // purchasing
    setzen(RzLabelOffeneBestellungen,
        QStringLiteral("Offene Bestellungen: ") + QString::number(AnzahlOffeneBestellungen()));
    // As with the bank balance, one label serves two figures, and eventFilter picks the matching
    // action by the same edition check.
    if (edition == 3)
        setzen(RzLabelBestellvorschlaege,
            QStringLiteral("Nicht gedruckte Bestellungen: ") + QString::number(AnzahlUngedruckteBestellungen()));
    else
        setzen(RzLabelBestellvorschlaege,
            QStringLiteral("Bestellvorschläge: ") + QString::number(AnzahlBestellvorschlaege()));
}

// Brings the whole page up to date; it runs on each activation, not just the first. Everything
// that depends on the edition, the layout colours, the user's rights or the date is set here and
// not in the constructor, so changes show at the next visit.
void TFrameHeute02::Fuellen()
{
    const int edition = Global->Frontend->Edition;
    const TAnwendungslayout& layout = *Global->Anwendungslayout;
    RzPageControl1->setActivePageIndex(0);
    RzPanelOnline->setVisible(edition == 3);
    // the partner firm's edition shows no tabs: the news only through its link
    RzPageControl1->tabBar()->setVisible(edition != 3);
    RzPageControl1->tabBar()->setEnabled(edition != 3);
    // Consent lasts for one visit only. It is cleared after the return to page 0, so the next call
    // of internetFragen asks again.
    internetZugestimmt_ = false;

    const QDate heute = Uhr()().date();
    LabelDatum->setText(rtl::LongDate(heute));
    if (FormMain)
        ContainerAktionBeiFocuswechsel(FormMain, true);
    // The band gets its colours before TitelFarbeSetzen is called below, as the text colours have
    // to suit them.
    PanelKopf->setGradient(ui::toQColor(layout.Farbe_BackgroundFrameHeaderStart),
        ui::toQColor(layout.Farbe_BackgroundFrameHeaderEnd), ui::GradientDirection::VerticalEnd);
    // The footer uses the header's two colours in reverse order.
    PanelFuss->setGradient(ui::toQColor(layout.Farbe_BackgroundFrameHeaderEnd),
        ui::toQColor(layout.Farbe_BackgroundFrameHeaderStart), ui::GradientDirection::VerticalEnd);
    // the title at the band's dark start and the date at its light end, each in the colour
    // that reads there
    for (QLabel* l : { LabelTitel, LabelDatum })
        TitelFarbeSetzen(l, *PanelKopf, ui::toQColor(layout.Farbe_FontFrameCaption));

    RzPageControl1->tabBar()->setTabText(0, layout.AnwendungsnameKurz + QStringLiteral(" aktuell"));
    for (ui::Panel* leiste :
        { static_cast<ui::Panel*>(mxSideBarProHeute), static_cast<ui::Panel*>(mxSideBarProHeuteRechts) })
        leiste->setColor(ui::toQColor(layout.Farbe_Gridhintergrund));
    for (ui::CollapsibleSection* g :
        { RzPanelVerkauf, RzPanelEinkauf, RzPanelFinanzen, RzPanelStatistik, RzPanelOnline }) {
        // The same colour at both ends gives a plain header without a gradient.
        g->setHeaderGradient(ui::toQColor(layout.Farbe_Panels), ui::toQColor(layout.Farbe_Panels));
        // A child widget does not normally paint its own background, so without this the Window
        // colour set below would not be seen.
        g->content()->setAutoFillBackground(true);
        QPalette p = g->content()->palette();
        p.setColor(QPalette::Window, ui::toQColor(layout.Farbe_Gridzeilen_Gerade));
        g->content()->setPalette(p);
    }
    // KalenderDelegate has no Q_OBJECT macro, so qobject_cast cannot be used and the type is
    // checked with dynamic_cast.
    if (auto* d = dynamic_cast<KalenderDelegate*>(RzListBoxKalenderitems->itemDelegate())) {
        d->hintergrund = ui::toQColor(layout.Farbe_BackgroundFrameHeaderEnd);
        d->dunkel = ui::toQColor(layout.Farbe_BackgroundFrameHeaderStart);
    }

    kennzahlenFuellen();

    TopkundenErmitteln();
    TopartikelErmitteln();
    UmsatzentwicklungErmitteln();
    LabelUmsatzentwicklung->setText(QStringLiteral("Umsatzentwicklung ") + QString::number(heute.year()));

    FuellenListboxMitKalenderitems();
    // Going through the first of the month reaches the neighbouring months whatever their length.
    // In January, one day back gives 31 December, and so the previous year as well.
    const QDate erster(heute.year(), heute.month(), 1);
    monatZeigen(DBPlannerCalendar01, erster.addDays(-1), heute);
    monatZeigen(DBPlannerCalendar02, heute, heute);
    monatZeigen(DBPlannerCalendar03, erster.addMonths(1), heute);

    // the page shows no list of its own
    AktuellesFrameGrid = nullptr;
    AktuelleFrameGridView = nullptr;
    AktuellesFrameDataSet = nullptr;
    if (FormMain)
        FormMain->setTitle(LabelTitel->text());
    // Resize events come only when a size changes. The direct calls make sure that the headings
    // with their year and the visible months are right even if the size has stayed the same.
    RzPanelGrafikenResize();
    RzPanelKalenderbereichResize();
}

// Returns whether pages that need the internet may be shown. After a yes it answers without asking
// until the next Fuellen; a no is not kept, so the next attempt asks again.
bool TFrameHeute02::internetFragen()
{
    if (internetZugestimmt_)
        return true;
    const int antwort = MeldungsFrageAnzeigen(QStringLiteral("FrameHeute02InternetTabs"),
        QStringLiteral("Soll die Seite wirklich angezeigt werden?"),
        QStringLiteral("Zum Anzeigen der gewählten Seite werden Daten aus dem Internet benötigt. Zeigen Sie die Seite "
                       "nur an, wenn eine Internetverbindung zur Verfügung steht."),
        4, false);
    // Only the answer 1 counts as a yes; any other result is a refusal.
    internetZugestimmt_ = antwort == 1;
    return internetZugestimmt_;
}

// Called before the page changes: von is the page being left, nach the one wanted. erlaubt is only
// ever set to false here, so the caller has to pass it in as true.
void TFrameHeute02::RzPageControl1Changing(int von, int nach, bool& erlaubt)
{
    if (von == 1)
        FrameRSSNews1->Deactivate();
    else if (von == 2)
        FrameRSSWetter1->Deactivate();
    // The key-figure page needs neither consent nor activation.
    if (nach != 1 && nach != 2)
        return;
    if (!internetFragen()) {
        erlaubt = false;
        return;
    }
    if (nach == 1)
        FrameRSSNews1->Activate();
    else
        FrameRSSWetter1->Activate();
}

// Goes through the same steps as a change to page 1 by tab: ask first, then activate the news,
// then show the page.
void TFrameHeute02::NachrichtenClick()
{
    if (!internetFragen())
        return;
    FrameRSSNews1->Activate();
    RzPageControl1->setActivePageIndex(1);
}

// Shows as many months as the width allows: all three from 800 pixels, the current and the next
// from 625, below that only the current one. At 700 pixels, for example, the previous month is
// left out.
void TFrameHeute02::RzPanelKalenderbereichResize()
{
    const int breite = RzPanelKalenderbereich->width();
    // a month left out keeps one pixel of its panel and shows nothing
    auto breiteSetzen = [](QWidget* panel, bool zeigen) {
        panel->setFixedWidth(zeigen ? kKalenderBreite : 1);
        // Only direct children, that is the month label and the calendar. A deeper search would
        // also reach the calendar's inner widgets and would show its navigation bar, which
        // monatsKalender has hidden.
        for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            w->setVisible(zeigen);
    };
    breiteSetzen(RzPanelKalender02, breite >= 800);
    breiteSetzen(RzPanelKalender04, breite >= 625);
}

void TFrameHeute02::RzPanelGrafikenResize()
{
    // Exactly 620 pixels still counts as small. The larger size gives each list 85 pixels more
    // (242 - 157), which is 17 for each of the five additional rows.
    const bool gross = RzPanelGrafiken->height() > 620;
    const QString jahr = QString::number(Uhr()().date().year());
    LabelTopkunden->setText((gross ? QStringLiteral("Top-10-Kunden ") : QStringLiteral("Top-5-Kunden ")) + jahr);
    LabelTopartikel->setText((gross ? QStringLiteral("Top-10-Artikel ") : QStringLiteral("Top-5-Artikel ")) + jahr);
    RzPanelTopkunden->setFixedHeight(gross ? 242 : 157);
    RzPanelTopartikel->setFixedHeight(gross ? 242 : 157);
}

bool TFrameHeute02::eventFilter(QObject* o, QEvent* e)
{
    // Only looks at the resize and then hands it on, so the panel still handles its own event.
    if (e->type() == QEvent::Resize) {
        if (o == RzPanelKalenderbereich)
            RzPanelKalenderbereichResize();
        else if (o == RzPanelGrafiken)
            RzPanelGrafikenResize();
        return ui::Frame::eventFilter(o, e);
    }
    // A true result ends the handling here. Any mouse button counts, since the button is not
    // checked.
    if (o == RzPanelKalenderbereich && e->type() == QEvent::MouseButtonRelease) {
        aktionAusfuehren(QStringLiteral("ActionKalender"));
        return true;
    }
    auto* label = qobject_cast<QLabel*>(o);
    if (!label || label == LabelTitel || label == LabelDatum)
        return ui::Frame::eventFilter(o, e);
    switch (e->type()) {
    // Hovering over a label underlines it and shows a hand; leaving undoes both. The event then
    // goes on to the base class.
    case QEvent::Enter:
    case QEvent::Leave: {
        const bool drauf = e->type() == QEvent::Enter;
        QFont f = label->font();
        f.setUnderline(drauf);
        label->setFont(f);
        label->setCursor(drauf ? Qt::PointingHandCursor : Qt::ArrowCursor);
        break;
    }
    case QEvent::MouseButtonRelease: {
        // Without Global the value 2 stands in, which selects the actions used by all editions
        // other than 3.
        const int edition = Global ? Global->Frontend->Edition : 2;
        // Connects each key-figure label with the action it opens. The edition checks must match
        // those in kennzahlenFuellen, or a click would open something other than what the label
        // shows.
        const std::pair<QLabel*, const char*> aktionen[] = {
            { RzLabelOffeneRechnungen, "ActionRechnungen" },
            { RzLabelUngedruckteRechnungen, "ActionRechnungen" },
            { RzLabelOffeneAngebote, "ActionAngebote" },
            { RzLabelFaelligeAbos, "ActionAboVorgaenge" },
            { RzLabelUmsatzHeute, "ActionListenAllgemeineEntwicklung" },
            { RzLabeAuftragseingangHeute, "ActionListenAllgemeineEntwicklung" },
            { RzLabelRohgewinn, "ActionListenRohgewinn" },
            { RzLabelKassenSaldo, "ActionKassenbuch" },
            { RzLabelFaelligeMahnungen, "ActionMahnungen" },
            { RzLabelZahlungseingang, edition == 3 ? "ActionKontoUmsaetze" : "ActionZahlungseingaenge" },
            { RzLabelOffenePosten, "ActionOPListe" },
            { RzLabelOffeneBestellungen, "ActionBestellungen" },
            { RzLabelBestellvorschlaege, edition == 3 ? "ActionBestellungen" : "ActionBestellvorschlaege" },
        };
        for (const auto& [l, aktion] : aktionen)
            if (l == label) {
                aktionAusfuehren(QLatin1String(aktion));
                return true;
            }
        // Links are not in the table because they start no action of the main window.
        if (label == LabelNachrichten)
            NachrichtenClick();
        else if (label == LabelWiki)
            StartseiteUrlOeffner()(QUrl(kWikiAdresse));
        // the help and forum links have no target
        return true;
    }
    default:
        break;
    }
    return ui::Frame::eventFilter(o, e);
}

// ---- frame protocol ---------------------------------------------------------------------

TFrameHeute02* FrameHeute02()
{
    // Null before the first activation and again after the frame has been destroyed along with its
    // panel.
    return frame_;
}

// Shows the frame in panel, creating it on the first call and moving it over when another panel
// asks for it. A null panel is allowed; the layout steps are then skipped.
bool FrameHeute02Activate(QWidget* panel)
{
    // A local object, so it lasts through the building and filling until the function returns.
    ui::WaitCursor sanduhr;
    if (!frame_)
        frame_ = new TFrameHeute02(panel);
    else if (frame_->parentWidget() != panel)
        frame_->setParent(panel);
    if (panel && !panel->layout()) {
        auto* l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // FrameHeute02Deactivate takes the frame out of the layout, so it usually has to go back in.
    // The check avoids adding it twice when the page is activated again without having been
    // deactivated.
    if (panel && panel->layout()->indexOf(frame_) < 0)
        panel->layout()->addWidget(frame_);
    // Filled before it is shown, so the figures of the last visit do not appear first.
    frame_->Fuellen();
    // Needed on every activation: both setParent and FrameHeute02Deactivate leave the widget
    // hidden.
    frame_->show();
    return false;
}

// Keeps the frame alive for the next activation and only takes it off the screen. Its parent stays
// the same, so destroying the panel still destroys the frame.
bool FrameHeute02Deactivate()
{
    if (frame_) {
        if (QWidget* p = frame_->parentWidget(); p && p->layout())
            p->layout()->removeWidget(frame_);
        frame_->hide();
    }
    return false;
}

// Must be called before the page can be opened by its number. The two lambdas drop the bool
// results, as the registered functions return nothing.
void StartseiteRegistrieren()
{
    FrameRegistrieren(kFrameNummer,
        { QStringLiteral("FrameHeute02"), [](QWidget* panel) { FrameHeute02Activate(panel); },
            [] { FrameHeute02Deactivate(); } });
}
