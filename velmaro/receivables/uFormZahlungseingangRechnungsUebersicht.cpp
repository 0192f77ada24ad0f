/*
 * Lets the user pick what an incoming payment belongs to: one invoice, a whole customer account or
 * the invoices of one credit card condition in a period. The loaders read the database within the
 * caller's transaction into in-memory tables, which the grids show through data sources. Filters
 * on these sources narrow the invoices and accounts without a new query, while the card page
 * queries again for each period. The constructor loads only the page it opens; SeiteGewechselt
 * fills the account and card pages when they are entered. After OK, AuswahlUebernehmen turns the
 * focused row of the active page into the result record, whose marks tell the kinds of choice
 * apart.
 */
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <map>
#include <memory>

namespace {

// These are the positions in which the constructor adds the pages; a new or moved page must be
// changed in both places. They are also used after tabs have been hidden, so hidden pages must
// keep their index.
constexpr int SeiteRechnungen = 0, SeiteKundenkonten = 1, SeiteKreditkarten = 2;
constexpr double Spanne = 0.05; // the range around the amount: 5 %

QString betragsformat()
{
    // This format always exists, so amount columns and the limits in the range button's text stay
    // readable even when no price format is set.
    return Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat;
}

QString betragText(double betrag)
{
    return Preisformat.isEmpty() ? zahlungsdialoge::Betrag(betrag) : rtl::FormatFloat(Preisformat, betrag);
}

// a number for a filter text (point as the decimal separator)
QString filterZahl(double wert)
{
    // QString::number ignores the user's locale, so 1234.5 becomes 1234.50 and not 1.234,50, which
    // a filter expression could not use as a number.
    return QString::number(wert, 'f', 2);
}

double zahl(fb::Cursor& c, const char* feld)
{
    // A null counts as 0, so a row without an amount adds nothing to the sums and differences
    // built from it.
    const fb::Field f = c.fieldByName(QString::fromLatin1(feld));
    return f.isNull() ? 0.0 : f.asDouble();
}

// the sums of a query that groups by an id: the id column, then the sum column
std::map<int, double> summenJeId(fb::Cursor& q, const QString& sql, const char* id, const char* summe)
{
    // The SQL must return one row per id, because a second row with the same id would overwrite
    // the first instead of adding to it. The names are passed in upper case, the form an unquoted
    // SQL alias takes. The cursor is closed at the end so that the caller can run its next query
    // with it.
    std::map<int, double> summen;
    q.setSql(sql);
    for (q.open(); !q.eof(); q.next())
        summen[q.fieldByName(QString::fromLatin1(id)).asInteger()] = zahl(q, summe);
    q.close();
    return summen;
}

ui::GridColumn spalte(const char* feld, const char* titel, int breite, bool betrag = false)
{
    // Field names are plain ASCII, but titles can hold umlauts and are therefore read as UTF-8.
    ui::GridColumn c = ui::gridColumn(QString::fromLatin1(feld), QString::fromUtf8(titel), breite);
    if (betrag) {
        c.displayFormat = betragsformat();
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    return c;
}

ui::GridColumn anzahl()
{
    // The amount flag stays off because a count must not get the decimals of the price format;
    // only the right alignment is wanted.
    ui::GridColumn c = spalte("ANZAHLDERRECHNUNGEN", "Anzahl der Rechnungen", 170);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// a field the dialog reads from the focused row without showing it
ui::GridColumn verborgen(const char* feld)
{
    // AuswahlUebernehmen reads cells by field name through the view, so a value it needs has to be
    // a column even if the user never sees it. The field name doubles as the title because no
    // header appears.
    ui::GridColumn c = spalte(feld, feld, 60);
    c.visibility = ui::ColumnVisibility::Never;
    return c;
}

ui::GridView* rasterAnlegen(QWidget* seite, ui::DataGrid*& raster, const char* name, const char* sicht,
    ui::DataSource* quelle, std::vector<ui::GridColumn> spalten)
{
    // The grid goes out through the reference and its view is the return value; the page builders
    // keep both, the grid for the layout and the view for focus and cell access.
    raster = ui::make<ui::DataGrid>(seite, QString::fromLatin1(name));
    ui::GridView* v = raster->addView(QString::fromLatin1(sicht));
    v->setDataSource(quelle);
    v->setColumns(std::move(spalten));
    return v;
}

} // namespace

void KreditkartenZeitraum(const QDate& heute, QDate& von, QDate& bis)
{
    // Both ends come from the first day of the current month, which avoids month lengths and leap
    // years. For 15 March 2024 that is 1 March, giving 1 February to 29 February; for 10 January
    // 2025 it gives 1 December to 31 December 2024.
    const QDate ersterDesMonats(heute.year(), heute.month(), 1);
    von = ersterDesMonats.addMonths(-1);
    bis = ersterDesMonats.addDays(-1);
}

TFormZahlungseingangRechnungsUebersicht::TFormZahlungseingangRechnungsUebersicht(bool nurRechnungen, bool nurOffene,
    bool nurKundenkonten, fb::Transaction& transaktion, double betrag, const QDate& heute, QWidget* parent)
    : ui::DialogBase(parent)
    , transaktion_(transaktion)
{
    setObjectName(QStringLiteral("FormZahlungseingangRechnungsUebersicht"));
    setWindowTitle(QStringLiteral("Offene Rechnungen / Offene Kundenkonten"));

    // the rows of the three grids
    using memtable::FieldType;
    // The loaders set these fields by name and the columns and filters refer to them, so a renamed
    // field has to be changed in all of these places.
    Rechnungen.addField(QStringLiteral("ID"), FieldType::Integer);
    Rechnungen.addField(QStringLiteral("INVNO"), FieldType::Integer);
    Rechnungen.addField(QStringLiteral("INVDATE"), FieldType::Date);
    Rechnungen.addField(QStringLiteral("CUSTID"), FieldType::Integer);
    Rechnungen.addField(QStringLiteral("NAME1"), FieldType::String);
    Rechnungen.addField(QStringLiteral("TOTALGROSS"), FieldType::Float);
    Rechnungen.addField(QStringLiteral("PAYSTATE"), FieldType::Integer);
    Rechnungen.addField(QStringLiteral("PAYEDAMOUNT"), FieldType::Float);
    Rechnungen.addField(QStringLiteral("RESTAMOUNT"), FieldType::Float);
    Kundenkonten.addField(QStringLiteral("ID"), FieldType::Integer);
    Kundenkonten.addField(QStringLiteral("CUSTNO"), FieldType::Integer);
    Kundenkonten.addField(QStringLiteral("NAME1"), FieldType::String);
    Kundenkonten.addField(QStringLiteral("ANZAHLDERRECHNUNGEN"), FieldType::Integer);
    Kundenkonten.addField(QStringLiteral("SUMMEALLERRECHNUNGEN"), FieldType::Float);
    Kundenkonten.addField(QStringLiteral("OFFENERBETRAG"), FieldType::Float);
    Kundenkonten.addField(QStringLiteral("GUTHABEN"), FieldType::Float);
    Kundenkonten.addField(QStringLiteral("OFFENERSALDO"), FieldType::Float);
    Kreditkarten.addField(QStringLiteral("ID"), FieldType::Integer);
    Kreditkarten.addField(QStringLiteral("LABEL"), FieldType::String);
    Kreditkarten.addField(QStringLiteral("ANZAHLDERRECHNUNGEN"), FieldType::Integer);
    Kreditkarten.addField(QStringLiteral("SUMMEALLERRECHNUNGEN"), FieldType::Float);
    // The sources must exist before the page builders run, since these pass them on to the grid
    // views.
    quelleRechnungen_ = new ui::DataSource(Rechnungen, this);
    quelleKundenkonten_ = new ui::DataSource(Kundenkonten, this);
    quelleKreditkarten_ = new ui::DataSource(Kreditkarten, this);

    QWidget* c = clientArea();
    auto* spalteAussen = new QVBoxLayout(c);
    auto* kopf = new QHBoxLayout;
    LabelBetrag = ui::make<QLabel>(c, QStringLiteral("LabelBetrag"), QStringLiteral("Höhe des Zahlungseingangs:"));
    LabelBetragWert = ui::make<QLabel>(c, QStringLiteral("LabelBetragWert"), betragText(betrag));
    QFont fett = LabelBetragWert->font();
    fett.setBold(true);
    LabelBetragWert->setFont(fett);
    kopf->addWidget(LabelBetrag);
    kopf->addWidget(LabelBetragWert);
    kopf->addStretch(1);
    spalteAussen->addLayout(kopf);

    PageControl = ui::make<ui::PageControl>(c, QStringLiteral("PageControl"));
    spalteAussen->addWidget(PageControl, 1);

    // The builders create widgets and fill no table. Each leaves its page without a parent until
    // addPage hands it to the page control. The amount is needed here for the range limits, and
    // the date for the default period.
    rechnungsSeiteBauen(betrag);
    kundenkontenSeiteBauen();
    kreditkartenSeiteBauen(heute);
    PageControl->addPage(TabSheetRechnungen, QStringLiteral("Offene Rechnungen"));
    PageControl->addPage(TabSheetKundenkonten, QStringLiteral("Kundenkonten"));
    PageControl->addPage(TabSheetKreditkarten, QStringLiteral("Offene Kreditkartenkonten"));

    zahlungsdialoge::OkAbbrechenAnlegen(*this, ActionOK, ActionAbbrechen);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    // A double click counts as OK. The clicked index is ignored because the result is read later
    // from the focused row.
    for (ui::GridView* v : { GridRechnungenView, GridKundenkontenView, GridKreditkartenView })
        v->onDblClick = [this](const QModelIndex&) { setModalResult(mrOk); };

    // open only: no "all" choices
    if (nurOffene) {
        RadioButtonAlleRechnungen->hide();
        RadioButtonAlleRechnungen->setEnabled(false);
        // The button for open accounts goes too, as a single choice is no choice. It stays
        // checked, so the account filter still shows only accounts with a balance.
        RadioButtonOffeneKundenkonten->hide();
        RadioButtonAlleKundenkonten->hide();
    }
    // which tabs are offered
    const bool karten = Global && Global->Frontend ? Global->Frontend->Edition != 3 : true;
    // The edition matters only when neither flag is set, because both restricted modes drop the
    // card page anyway. Without Global or its Frontend the card page is offered.
    if (nurRechnungen) {
        PageControl->setTabVisible(SeiteKundenkonten, false);
        PageControl->setTabVisible(SeiteKreditkarten, false);
        TabSheetKundenkonten->setEnabled(false);
        TabSheetKreditkarten->setEnabled(false);
    } else if (nurKundenkonten) {
        PageControl->setTabVisible(SeiteRechnungen, false);
        PageControl->setTabVisible(SeiteKreditkarten, false);
        TabSheetRechnungen->setEnabled(false);
        TabSheetKreditkarten->setEnabled(false);
    } else if (!karten) {
        PageControl->setTabVisible(SeiteKreditkarten, false);
        TabSheetKreditkarten->setEnabled(false);
    }

    if (nurKundenkonten) {
        // The page is switched before the changed signal is connected, so SeiteGewechselt does not
        // run and the load has to be called here. It applies the account filter itself.
        PageControl->setActivePageIndex(SeiteKundenkonten);
        KundenkontenLaden();
    } else {
        PageControl->setActivePageIndex(SeiteRechnungen);
        RechnungenLaden();
        // the range filter when there is an amount, else every invoice with a rest
        const QSignalBlocker still1(RadioButtonBereich), still2(RadioButtonOffeneRechnungen);
        // The sign does not matter: a payment of -100 also starts with the range filter. The
        // blocked signals keep the check from running the filter an additional time; the one
        // explicit call below covers both cases.
        if (betrag != 0) {
            RadioButtonBereich->setChecked(true);
        } else {
            RadioButtonOffeneRechnungen->setChecked(true);
            // For an amount of 0 the range would run from 0 to 0 and list just the invoices with
            // nothing left to pay.
            RadioButtonBereich->hide();
        }
        RechnungsfilterAnwenden();
    }
    // The handlers are connected last so that the setup above cannot trigger loads. From here on a
    // page change or a new date queries the database at once.
    connect(PageControl, &ui::PageControl::changed, this, [this](int seite) { SeiteGewechselt(seite); });
    connect(DateEditVon, &QDateEdit::dateChanged, this, [this] { KreditkartenLaden(); });
    connect(DateEditBis, &QDateEdit::dateChanged, this, [this] { KreditkartenLaden(); });
    resize(760, 480);
}

// "Offene Rechnungen": all, the open ones or those whose rest lies near the amount paid
void TFormZahlungseingangRechnungsUebersicht::rechnungsSeiteBauen(double zahlungsbetrag)
{
    TabSheetRechnungen = new QWidget;
    TabSheetRechnungen->setObjectName(QStringLiteral("TabSheetRechnungen"));
    auto* s = new QVBoxLayout(TabSheetRechnungen);
    auto* auswahl = new QHBoxLayout;
    auswahl->addWidget(new QLabel(QStringLiteral("Anzeige:"), TabSheetRechnungen));
    RadioButtonAlleRechnungen = ui::make<QRadioButton>(
        TabSheetRechnungen, QStringLiteral("RadioButtonAlleRechnungen"), QStringLiteral("Alle Rechnungen"));
    RadioButtonOffeneRechnungen = ui::make<QRadioButton>(
        TabSheetRechnungen, QStringLiteral("RadioButtonOffeneRechnungen"), QStringLiteral("Alle offenen Rechnungen"));
    // The range is built from the absolute amount, so an outgoing payment of -100 looks for the
    // same rests as an incoming 100.
    const double a = std::fabs(zahlungsbetrag);
    const rtl::Money betrag = rtl::Money::fromDouble(a);
    const rtl::Money spanne = betrag * rtl::Money::fromDouble(Spanne);
    // The limits are rounded to cents like the rests they are compared with. An amount of 200
    // gives 190 to 210; 19.99 has a margin of 0.9995 and gives 18.99 to 20.99.
    unten_ = (betrag - spanne).rounded().toDouble();
    oben_ = (betrag + spanne).rounded().toDouble();
    RadioButtonBereich = ui::make<QRadioButton>(TabSheetRechnungen, QStringLiteral("RadioButtonBereich"),
        QStringLiteral("Offene Rechnungen zwischen ") + rtl::FormatFloat(betragsformat(), unten_)
            + QStringLiteral(" und ") + rtl::FormatFloat(betragsformat(), oben_));
    for (QRadioButton* r : { RadioButtonAlleRechnungen, RadioButtonOffeneRechnungen, RadioButtonBereich }) {
        auswahl->addWidget(r);
        // Switching from one button to another emits toggled for both; reacting only to the one
        // turned on runs the filter once per change.
        connect(r, &QRadioButton::toggled, this, [this](bool an) {
            if (an)
                RechnungsfilterAnwenden();
        });
    }
    auswahl->addStretch(1);
    s->addLayout(auswahl);
    // AuswahlUebernehmen takes the invoice and customer ids from the hidden columns ID and CUSTID,
    // so these must not be dropped as unused.
    GridRechnungenView = rasterAnlegen(TabSheetRechnungen, GridRechnungen, "GridRechnungen",
        "GridRechnungenDBTableView", quelleRechnungen_,
        { spalte("INVDATE", "Datum", 80), spalte("INVNO", "Rechnungs-Nr.", 90), spalte("NAME1", "Kunde", 200),
            spalte("TOTALGROSS", "Rechnungsbetrag", 110, true), spalte("PAYEDAMOUNT", "Bereits gezahlt", 110, true),
            spalte("RESTAMOUNT", "Restbetrag", 110, true), verborgen("ID"), verborgen("CUSTID"),
            verborgen("PAYSTATE") });
    s->addWidget(GridRechnungen, 1);
}

// "Kundenkonten": the open or all customer accounts
void TFormZahlungseingangRechnungsUebersicht::kundenkontenSeiteBauen()
{
    TabSheetKundenkonten = new QWidget;
    TabSheetKundenkonten->setObjectName(QStringLiteral("TabSheetKundenkonten"));
    auto* s = new QVBoxLayout(TabSheetKundenkonten);
    auto* auswahl = new QHBoxLayout;
    RadioButtonOffeneKundenkonten = ui::make<QRadioButton>(
        TabSheetKundenkonten, QStringLiteral("RadioButtonOffeneKundenkonten"), QStringLiteral("Offene Kundenkonten"));
    RadioButtonAlleKundenkonten = ui::make<QRadioButton>(
        TabSheetKundenkonten, QStringLiteral("RadioButtonAlleKundenkonten"), QStringLiteral("Alle Kundenkonten"));
    // The default is set before the signals are connected. Otherwise the filter would run at this
    // point and use GridKundenkontenView, which is created only further down.
    RadioButtonOffeneKundenkonten->setChecked(true);
    for (QRadioButton* r : { RadioButtonOffeneKundenkonten, RadioButtonAlleKundenkonten }) {
        auswahl->addWidget(r);
        connect(r, &QRadioButton::toggled, this, [this](bool an) {
            if (an)
                KundenkontenfilterAnwenden();
        });
    }
    auswahl->addStretch(1);
    s->addLayout(auswahl);
    // The grid shows the balance after credit, while the result record takes the total, the open
    // amount and the customer id from hidden columns.
    GridKundenkontenView = rasterAnlegen(TabSheetKundenkonten, GridKundenkonten, "GridKundenkonten",
        "GridKundenkontenDBTableView", quelleKundenkonten_,
        { spalte("CUSTNO", "Kd.Nr.", 70), spalte("NAME1", "Kunde", 240), anzahl(),
            spalte("OFFENERSALDO", "Offener Saldo", 120, true), verborgen("ID"), verborgen("SUMMEALLERRECHNUNGEN"),
            verborgen("OFFENERBETRAG"), verborgen("GUTHABEN") });
    s->addWidget(GridKundenkonten, 1);
}

// "Offene Kreditkartenkonten": the credit cards' invoices of a period, the last month's by default
void TFormZahlungseingangRechnungsUebersicht::kreditkartenSeiteBauen(const QDate& heute)
{
    TabSheetKreditkarten = new QWidget;
    TabSheetKreditkarten->setObjectName(QStringLiteral("TabSheetKreditkarten"));
    auto* s = new QVBoxLayout(TabSheetKreditkarten);
    auto* zeitraum = new QHBoxLayout;
    zeitraum->addWidget(new QLabel(QStringLiteral("Rechnungen aus folgendem Zeitraum:"), TabSheetKreditkarten));
    QDate von, bis;
    // The edits start with the previous month relative to the date passed in. Their change signals
    // are connected later, in the constructor, so setting these values starts no query.
    KreditkartenZeitraum(heute, von, bis);
    DateEditVon = ui::make<QDateEdit>(TabSheetKreditkarten, QStringLiteral("DateEditVon"), von);
    DateEditBis = ui::make<QDateEdit>(TabSheetKreditkarten, QStringLiteral("DateEditBis"), bis);
    for (QDateEdit* d : { DateEditVon, DateEditBis }) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    zeitraum->addWidget(DateEditVon);
    zeitraum->addWidget(new QLabel(QStringLiteral("bis"), TabSheetKreditkarten));
    zeitraum->addWidget(DateEditBis);
    zeitraum->addStretch(1);
    s->addLayout(zeitraum);
    // The hidden ID is that of the payment condition, not of an invoice; a row stands for a group
    // of invoices.
    GridKreditkartenView = rasterAnlegen(TabSheetKreditkarten, GridKreditkarten, "GridKreditkarten",
        "GridKreditkartenDBTableView", quelleKreditkarten_,
        { spalte("LABEL", "Kreditkarte", 240), anzahl(), spalte("SUMMEALLERRECHNUNGEN", "Offener Saldo", 120, true),
            verborgen("ID") });
    s->addWidget(GridKreditkarten, 1);
}

void TFormZahlungseingangRechnungsUebersicht::RechnungenLaden()
{
    // Payments are summed first in one grouped query and then matched by id in memory, which saves
    // a query per invoice. The filter is not applied here: the constructor has to choose a radio
    // button first and then call RechnungsfilterAnwenden.
    ui::WaitCursor warten;
    fb::Connection& v = transaktion_.connection();
    // what each issued invoice has received, all row kinds
    std::map<int, double> gezahlt;
    {
        fb::Cursor p(v, &transaktion_);
        gezahlt = summenJeId(p,
            QStringLiteral("select MOV_PAYMENTS.INVID, sum(AMOUNT) as BereitsGezahlt\n"
                           "from (MOV_PAYMENTS inner join MOV_INVOICES on MOV_PAYMENTS.INVID=MOV_INVOICES.ID)\n"
                           "where (MOV_INVOICES.LOCKED <> 0)\n"
                           "group by MOV_PAYMENTS.INVID"),
            "INVID", "BEREITSGEZAHLT");
    }
    Rechnungen.close();
    Rechnungen.open();
    fb::Cursor q(v, &transaktion_);
    // Paid invoices are read as well, whatever their PAYSTATE, because the choice of all invoices
    // needs them and the radio buttons only filter this table. The condition on LOCKED matches the
    // payment query above.
    q.setSql(QStringLiteral("select ID, INVNO, INVDATE, CUSTID, NAME1, TOTALGROSS, PAYSTATE\n"
                            "from MOV_INVOICES\n"
                            "where (LOCKED <> 0)\n"
                            "order by INVNO desc"));
    for (q.open(); !q.eof(); q.next()) {
        const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
        const double brutto = zahl(q, "TOTALGROSS");
        const auto it = gezahlt.find(id);
        // An invoice without payment rows is missing from the map and counts as paid with 0.
        const double bezahlt = rtl::Money::fromAmount(it == gezahlt.end() ? 0.0 : it->second).toDouble();
        Rechnungen.append();
        Rechnungen.setValue(QStringLiteral("ID"), id);
        for (const char* feld : { "INVNO", "INVDATE", "CUSTID", "NAME1", "TOTALGROSS", "PAYSTATE" })
            Rechnungen.setValue(QString::fromLatin1(feld), q.fieldByName(QString::fromLatin1(feld)).value());
        Rechnungen.setValue(QStringLiteral("PAYEDAMOUNT"), bezahlt);
        // The rounding matters for the filter on a rest other than 0: a paid invoice must come out
        // as exactly 0, without a leftover fraction. An overpaid invoice gets a negative rest, for
        // example 100 - 120 = -20.
        Rechnungen.setValue(QStringLiteral("RESTAMOUNT"),
            (rtl::Money::fromDouble(brutto) - rtl::Money::fromDouble(bezahlt)).rounded().toDouble());
        Rechnungen.post();
    }
    q.close();
    Rechnungen.first();
}

void TFormZahlungseingangRechnungsUebersicht::RechnungsfilterAnwenden()
{
    // If neither of the two buttons is checked the text stays empty and all rows show. The range
    // includes both limits; with 190 and 210 it reads (RESTAMOUNT >= 190.00) and (RESTAMOUNT <=
    // 210.00). Overpaid invoices with a negative rest appear among the open ones but not in the
    // range, whose limits are not negative.
    QString filter;
    if (RadioButtonOffeneRechnungen->isChecked())
        filter = QStringLiteral("RESTAMOUNT <> 0");
    else if (RadioButtonBereich->isChecked())
        filter = QStringLiteral("(RESTAMOUNT >= ") + filterZahl(unten_) + QStringLiteral(") and (RESTAMOUNT <= ")
            + filterZahl(oben_) + QStringLiteral(")");
    quelleRechnungen_->source()->setFilterText(filter);
    // The focus moves into the newly filtered rows, since OK takes whatever row is focused.
    GridRechnungenView->focusFirst();
}

void TFormZahlungseingangRechnungsUebersicht::KundenkontenLaden()
{
    // Three grouped queries collect invoice totals, payments and credits per customer id in a map;
    // a last query walks the customers and joins the figures to them. Each part can be missing for
    // a customer and then stays 0.
    ui::WaitCursor warten;
    fb::Connection& v = transaktion_.connection();
    struct Konto
    {
        int anzahl = 0;
        double summe = 0, gezahlt = 0, guthaben = 0;
    };
    std::map<int, Konto> konten;
    {
        fb::Cursor q(v, &transaktion_);
        // the open accounts, per customer (an invoice's name may differ from the customer's); only
        // issued invoices are owed, a draft is not
        q.setSql(QStringLiteral("select CUSTID, NAME1, count(ID) as AnzahlDerRechnungen, sum(TOTALGROSS) as "
                                "SummeAllerRechnungen\n"
                                "from MOV_INVOICES\n"
                                "where (PAYSTATE <> 30) and (LOCKED > 0)\n"
                                "group by CUSTID, NAME1\n"
                                "order by NAME1"));
        for (q.open(); !q.eof(); q.next()) {
            // The query groups by name as well, so a customer can come in several rows, which is
            // why the values are added up. Two invoices of 300 in total under one name and one of
            // 100 under another give 3 invoices and 400.
            Konto& k = konten[q.fieldByName(QStringLiteral("CUSTID")).asInteger()];
            k.anzahl += q.fieldByName(QStringLiteral("ANZAHLDERRECHNUNGEN")).asInteger();
            k.summe += zahl(q, "SUMMEALLERRECHNUNGEN");
        }
        q.close();
        // The conditions on PAYSTATE and LOCKED have to match those of the query above. If
        // payments of other invoices were included, the open amount would come out too low.
        const auto gezahlt = summenJeId(q,
            QStringLiteral("select MOV_PAYMENTS.CUSTID, sum(AMOUNT) as BereitsGezahlt\n"
                           "from (MOV_PAYMENTS inner join MOV_INVOICES on MOV_PAYMENTS.INVID=MOV_INVOICES.ID)\n"
                           "where (MOV_INVOICES.PAYSTATE <> 30) and (MOV_INVOICES.LOCKED > 0)\n"
                           "group by MOV_PAYMENTS.CUSTID"),
            "CUSTID", "BEREITSGEZAHLT");
        // Plain assignment is enough here because this query groups by customer id alone. A
        // customer not yet in the map gets a new entry with the other values at 0.
        for (const auto& [kunde, summe] : gezahlt)
            konten[kunde].gezahlt = summe;
        // These are payments not tied to an invoice. The test for null is needed since INVID<=0 is
        // not true for a null and would skip such rows.
        const auto guthaben = summenJeId(q,
            QStringLiteral("select CUSTID, sum(AMOUNT) as GUTHABEN\n"
                           "from MOV_PAYMENTS\n"
                           "where CUSTID>0 and ((INVID<=0) OR (INVID IS NULL))\n"
                           "group by CUSTID"),
            "CUSTID", "GUTHABEN");
        for (const auto& [kunde, summe] : guthaben)
            konten[kunde].guthaben = summe;
    }
    // The page is loaded again on each visit, so the table is closed and reopened before rows are
    // appended; old rows must not remain beside the new ones.
    Kundenkonten.close();
    Kundenkonten.open();
    fb::Cursor k(v, &transaktion_);
    k.setSql(QStringLiteral("select ID, CUSTNO, NAME1\n"
                            "from BAS_CUSTOMERS\n"
                            "where ID>0\n"
                            "order by NAME1"));
    // Each customer gets a row, also without invoices or payments, so that the choice of all
    // accounts can list him. Map entries whose id is not found among these customers do not reach
    // the grid.
    for (k.open(); !k.eof(); k.next()) {
        const int id = k.fieldByName(QStringLiteral("ID")).asInteger();
        const auto it = konten.find(id);
        const Konto konto = it == konten.end() ? Konto() : it->second;
        // Credit is left out of this amount and enters only the balance below. With invoices of
        // 500 and payments of 200 the open amount is 300; a credit of 50 lowers the balance to
        // 250, a credit of -50 raises it to 350.
        const rtl::Money offen
            = (rtl::Money::fromDouble(konto.summe) - rtl::Money::fromDouble(konto.gezahlt)).rounded();
        Kundenkonten.append();
        Kundenkonten.setValue(QStringLiteral("ID"), id);
        Kundenkonten.setValue(QStringLiteral("CUSTNO"), k.fieldByName(QStringLiteral("CUSTNO")).value());
        Kundenkonten.setValue(QStringLiteral("NAME1"), k.fieldByName(QStringLiteral("NAME1")).value());
        Kundenkonten.setValue(QStringLiteral("ANZAHLDERRECHNUNGEN"), konto.anzahl);
        Kundenkonten.setValue(QStringLiteral("SUMMEALLERRECHNUNGEN"), konto.summe);
        Kundenkonten.setValue(QStringLiteral("OFFENERBETRAG"), offen.toDouble());
        Kundenkonten.setValue(QStringLiteral("GUTHABEN"), konto.guthaben);
        // what the customer still owes: the open invoices less the money he has paid in advance
        // (a negative credit, a debt, raises it)
        Kundenkonten.setValue(
            QStringLiteral("OFFENERSALDO"), (offen - rtl::Money::fromDouble(konto.guthaben)).rounded().toDouble());
        Kundenkonten.post();
    }
    k.close();
    Kundenkonten.first();
    // The filter is set again after each load, so the radio button chosen earlier still holds and
    // the focus returns to the first row.
    KundenkontenfilterAnwenden();
}

void TFormZahlungseingangRechnungsUebersicht::KundenkontenfilterAnwenden()
{
    // A balance other than 0 includes negative ones: a customer with no open invoices and a credit
    // of 50 has -50 and is listed as open.
    quelleKundenkonten_->source()->setFilterText(
        RadioButtonAlleKundenkonten->isChecked() ? QString() : QStringLiteral("OFFENERSALDO <> 0"));
    GridKundenkontenView->focusFirst();
}

void TFormZahlungseingangRechnungsUebersicht::KreditkartenLaden()
{
    ui::WaitCursor warten;
    // This runs for each page visit and each date change, so the table has to start empty every
    // time.
    Kreditkarten.close();
    Kreditkarten.open();
    fb::Cursor q(transaktion_.connection(), &transaktion_);
    // Both dates belong to the period. Because of the inner join and the grouping, a condition
    // without matching invoices yields no row, and a start after the end leaves the grid empty.
    // The sum is made of the gross totals of the invoices.
    q.setSql(QStringLiteral(
        "SELECT count(MOV_INVOICES.ID) AS ANZAHLDERRECHNUNGEN, sum(MOV_INVOICES.TOTALGROSS) AS SUMMEALLERRECHNUNGEN, "
        "SUP_PAYCONDITIONS.LABEL, SUP_PAYCONDITIONS.ID\n"
        "FROM MOV_INVOICES INNER JOIN SUP_PAYCONDITIONS ON (MOV_INVOICES.PAYCONDITION=SUP_PAYCONDITIONS.ID)\n"
        "WHERE (MOV_INVOICES.PAYSTATE = 10) AND (MOV_INVOICES.LOCKED > 0) AND (SUP_PAYCONDITIONS.KIND = 4) AND "
        "(MOV_INVOICES.INVDATE>=:VON) AND (MOV_INVOICES.INVDATE<=:BIS)\n"
        "GROUP BY SUP_PAYCONDITIONS.LABEL, SUP_PAYCONDITIONS.ID ORDER BY SUP_PAYCONDITIONS.LABEL"));
    q.paramByName(QStringLiteral("VON")).setDate(DateEditVon->date());
    q.paramByName(QStringLiteral("BIS")).setDate(DateEditBis->date());
    for (q.open(); !q.eof(); q.next()) {
        Kreditkarten.append();
        // The aliases of the query equal the field names of the table, which lets one loop copy
        // the row; a renamed alias breaks this copy.
        for (const char* feld : { "ID", "LABEL", "ANZAHLDERRECHNUNGEN", "SUMMEALLERRECHNUNGEN" })
            Kreditkarten.setValue(QString::fromLatin1(feld), q.fieldByName(QString::fromLatin1(feld)).value());
        Kreditkarten.post();
    }
    q.close();
    Kreditkarten.first();
    GridKreditkartenView->focusFirst();
}

void TFormZahlungseingangRechnungsUebersicht::SeiteGewechselt(int seite)
{
    // The invoices are read once, in the constructor, so returning to them needs no load. The
    // account rows are dropped at that moment and read anew on the next visit, as the cards are on
    // each of theirs.
    if (seite == SeiteRechnungen)
        Kundenkonten.close();
    else if (seite == SeiteKundenkonten)
        KundenkontenLaden();
    else if (seite == SeiteKreditkarten)
        KreditkartenLaden();
}

void TFormZahlungseingangRechnungsUebersicht::AuswahlUebernehmen(TOffeneRechnungenAuswahl& a) const
{
    // Without a focused row the lambda returns an invalid QVariant, which converts to 0 or an
    // empty string. An empty grid therefore produces a record of zeros instead of an access to row
    // -1.
    auto wert = [](ui::GridView* v, const char* feld) {
        const int zeile = v->focusedRow();
        return zeile < 0 ? QVariant() : v->cellValue(zeile, QString::fromLatin1(feld));
    };
    switch (PageControl->activePageIndex()) {
    case SeiteRechnungen: {
        ui::GridView* v = GridRechnungenView;
        a.RechnungsNr = wert(v, "INVNO").toInt();
        a.RechnungsID = wert(v, "ID").toInt();
        a.KundeID = wert(v, "CUSTID").toInt();
        a.KundeName = wert(v, "NAME1").toString();
        a.Gesamtbetrag = wert(v, "TOTALGROSS").toDouble();
        a.OffenerBetrag = wert(v, "RESTAMOUNT").toDouble();
        a.BezahlterBetrag = wert(v, "PAYEDAMOUNT").toDouble();
        // The count tells a real choice from an empty one: 1 for a focused invoice, 0 if the grid
        // had none.
        a.AnzahlRechnungen = v->focusedRow() < 0 ? 0 : 1;
        a.Kundenkonto = false;
        a.ZahlungsbedingungID = 0;
        break;
    }
    case SeiteKundenkonten: {
        ui::GridView* v = GridKundenkontenView;
        const int id = wert(v, "ID").toInt();
        // Only customers with an ID above 0 are loaded, so 0 can only mean that no row was
        // focused.
        const bool gewaehlt = id >= 1;
        // A mark takes the place of number and id because an account is no single invoice; the
        // customer is identified by KundeID.
        a.RechnungsNr = gewaehlt ? kMarkeKundenkonto : 0;
        a.RechnungsID = gewaehlt ? kMarkeKundenkonto : 0;
        a.KundeID = id;
        a.KundeName = wert(v, "NAME1").toString();
        a.Gesamtbetrag = gewaehlt ? wert(v, "SUMMEALLERRECHNUNGEN").toDouble() : 0;
        // This is the open amount before credit, not the balance shown in the grid. With 300 open
        // and a credit of 50 the grid shows 250, but 300 is handed out.
        a.OffenerBetrag = gewaehlt ? wert(v, "OFFENERBETRAG").toDouble() : 0;
        a.BezahlterBetrag = 0;
        a.AnzahlRechnungen = gewaehlt ? wert(v, "ANZAHLDERRECHNUNGEN").toInt() : 0;
        a.Kundenkonto = true;
        a.ZahlungsbedingungID = 0;
        break;
    }
    case SeiteKreditkarten: {
        ui::GridView* v = GridKreditkartenView;
        const int id = wert(v, "ID").toInt();
        const bool gewaehlt = id >= 1;
        // As with the accounts, a mark stands in for the invoice. Here no customer is named, since
        // the invoices behind one card can belong to several.
        a.RechnungsNr = gewaehlt ? kMarkeKreditkarte : 0;
        a.RechnungsID = gewaehlt ? kMarkeKreditkarte : 0;
        a.KundeID = 0;
        a.KundeName.clear();
        a.Gesamtbetrag = gewaehlt ? wert(v, "SUMMEALLERRECHNUNGEN").toDouble() : 0;
        a.BezahlterBetrag = 0;
        a.AnzahlRechnungen = gewaehlt ? wert(v, "ANZAHLDERRECHNUNGEN").toInt() : 0;
        a.Kundenkonto = false;
        // The condition id and the period together describe which invoices were summed up. The
        // period is filled in only for this kind of choice.
        a.ZahlungsbedingungID = id;
        a.ZeitraumVon = DateEditVon->date();
        a.ZeitraumBis = DateEditBis->date();
        break;
    }
    default:
        break;
    }
}

unsigned char OffeneRechnungenAnzeigen(bool nurRechnungen, bool nurOffene, bool nurKundenkonten,
    fb::Transaction* transaktion, double betrag, TOffeneRechnungenAuswahl& auswahl)
{
    // Clearing the number first means that a cancelled or failed dialog does not leave an old
    // invoice number in the caller's record. The other fields keep their values in those cases.
    auswahl.RechnungsNr = 0;
    try {
        // A null pointer selects the main transaction. All loads of the form run in the
        // transaction chosen here, so the caller's own uncommitted changes are visible to them
        // when it passes its own.
        fb::Transaction& t = transaktion ? *transaktion : DataModuleMain->IB_TransactionMain();
        std::unique_ptr<TFormZahlungseingangRechnungsUebersicht> form;
        {
            ui::WaitCursor warten;
            // Building the form already runs the first queries, so database errors arise here and
            // end in the handler below. The block restores the cursor before the dialog waits for
            // input.
            form = std::make_unique<TFormZahlungseingangRechnungsUebersicht>(
                nurRechnungen, nurOffene, nurKundenkonten, t, betrag, QDate::currentDate());
        }
        if (ui::execModal(*form) != ui::DialogBase::mrOk)
            return 0;
        // The values are read from the grids, so this has to happen while the form still exists. A
        // return of 1 only says that OK was given; with no row focused the record still holds the
        // number 0.
        form->AuswahlUebernehmen(auswahl);
        return 1;
    } catch (const std::exception&) {
        // the picker is left without a choice; the caller goes on without one
        return 255;
    }
}
