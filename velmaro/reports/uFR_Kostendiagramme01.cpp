/*
 * Evaluates expense payments as four kinds of report: 1 the months of a year, 2 ten years side by
 * side, 3 the distribution over categories, 4 the hit list. A changed filter runs Ausloesen(),
 * which turns the criteria of the current page into dates, account and description and hands them
 * to Aktualisieren(). That refills a list within one transaction and calls back to
 * FrameAktualisieren(), which shows the preview. Kinds 1 and 2 fill one list and kinds 3 and 4 the
 * other, so a list holds the result of its last refresh.
 */
#include "velmaro/reports/uFR_Kostendiagramme01.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/mainwindow/uFrameRegister.h"

#include <QLabel>
#include <QPointer>
#include <QTabWidget>

#include <map>

namespace {

using T = report::FieldType;

// The same value the account list stores for "(alle)"; it must never reach the query as an account
// number.
constexpr int kAlle = -100;
// the distribution shows 11 categories, the hit list 24; the rest is "Sonstige Ausgaben"
constexpr int kVerteilung = 11;
constexpr int kHitliste = 24;
// Category texts are cut to this length before they are ranked, well within the 100 characters of
// the CATEGORY column.
constexpr int kKategorieText = 50;

std::shared_ptr<TListenDaten> zeitraumListe()
{
    // One row per month or year. The names must match those written in
    // FuellenMemTableAusgabenJeZeitraum(); for the yearly comparison the month columns carry no
    // values.
    return std::make_shared<TListenDaten>(QStringLiteral("EXPENDITURES_PER_PERIOD"),
        QList<report::FieldDef> { Feld("REGISTRATION_NAME", T::String, 100), Feld("FILTER_DESCRIPTION", T::String, 255),
            Feld("CURRENCY", T::String, 3), Feld("MANDATOR", T::String, 100), Feld("PAYYEAR", T::Integer),
            Feld("PAYMONTH_NUMBER", T::Integer), Feld("PAYMONTH_LONG", T::String, 30),
            Feld("PAYMONTH_SHORT", T::String, 10), Feld("EXPENDITURE", T::Float),
            Feld("PAYMENTS_WITHOUT_CATEGORY", T::Integer) });
}

std::shared_ptr<TListenDaten> kategorieListe()
{
    // Built apart from the others because it alone carries a display format, with grouped
    // thousands and two decimals.
    report::FieldDef ausgabe = Feld("EXPENDITURE", T::Float);
    ausgabe.format = QStringLiteral("#,##0.00");
    return std::make_shared<TListenDaten>(QStringLiteral("EXPENDITURES_PER_CATEGORY"),
        QList<report::FieldDef> { Feld("REGISTRATION_NAME", T::String, 100), Feld("FILTER_DESCRIPTION", T::String, 255),
            Feld("CURRENCY", T::String, 3), Feld("MANDATOR", T::String, 100), Feld("DATE_FROM", T::Date),
            Feld("DATE_TO", T::Date), Feld("CATEGORY", T::String, 100), Feld("NUMBER_OF_ITEMS", T::Integer), ausgabe,
            Feld("PAYMENTS_WITHOUT_CATEGORY", T::Integer) });
}

// the last millisecond of a day: a range ending on a day covers all of it
QDateTime tagesEnde(const QDate& d)
{
    // A bound of midnight would lose a booking made at 14:30 on the last day.
    return QDateTime(d, QTime(23, 59, 59, 999));
}

} // namespace

// A transaction passed in stays the caller's: it is used, but not started, committed or rolled
// back here, and it must outlive this object. With null the module creates its own on first use.
TFR_KostendiagrammeDM::TFR_KostendiagrammeDM(fb::Transaction* transaktion, TDiagrammUhr uhr)
    : transaktion_(transaktion)
    , uhr_(std::move(uhr))
    , zeitraum_(zeitraumListe())
    , kategorie_(kategorieListe())
{
}

TFR_KostendiagrammeDM::~TFR_KostendiagrammeDM()
{
    // A refresh ends its own transaction itself, so this catches one that is still open when the
    // object goes.
    if (eigene_ && eigene_->started())
        eigene_->rollback();
}

// Hands out the transaction without starting it; starting and ending an own one is left to
// Aktualisieren(). Creating it needs DataModuleMain to be set.
fb::Transaction& TFR_KostendiagrammeDM::transaktion()
{
    if (transaktion_)
        return *transaktion_;
    if (!eigene_) {
        // IB_TransactionKostendiagramme: one read-only snapshot per refresh
        eigene_ = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
        eigene_->setIsolation(fb::Isolation::Concurrency);
        eigene_->setReadOnly(true);
    }
    return *eigene_;
}

int TFR_KostendiagrammeDM::ErmittleNichtKategorisierteBuchungen(const QDate& von, const QDate& bis)
{
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, &transaktion());
    // Counts in the table of bank bookings, not in the payments that are summed, so a chosen
    // account has no effect on the number. Null needs its own test, as no comparison with = is
    // true for it.
    c.setSql(QStringLiteral("select count(ID) as Anzahl\n"
                            "from MOV_BANKINGPAYMENTS\n"
                            "where (ID > 0)  and (BOOKINGDATE >= :DATE_FROM) and (BOOKINGDATE <= :DATE_TO)\n"
                            "and ((ALLOCATION = 0) or (ALLOCATION = 2) or (ALLOCATION is null))"));
    // Bound with a time of day, from 00:00 of the first day to the last millisecond of the last
    // one.
    c.paramByName(QStringLiteral("DATE_FROM")).setDateTime(QDateTime(von, QTime(0, 0)));
    c.paramByName(QStringLiteral("DATE_TO")).setDateTime(tagesEnde(bis));
    const fb::CloseAtEnd zu { &c };
    c.open();
    if (c.eof())
        return 0;
    const fb::Field f(&c, 0);
    return f.isNull() ? 0 : f.asInteger();
}

void TFR_KostendiagrammeDM::Aktualisieren(
    int berichtsart, int konto, const QDate& von, const QDate& bis, const QString& beschreibung)
{
    // An unknown kind leaves the lists, the stored filter and the preview as they are; the
    // callback is not run either.
    if (berichtsart < 1 || berichtsart > 4)
        return;
    const ui::WaitCursor warten;
    // The fill methods read description and account from the members, so these have to be set
    // before the filling starts.
    FilterBeschreibung = beschreibung;
    DatumVon = von;
    DatumBis = bis;
    // Kinds 3 and 4 group over all expense accounts and know no account criterion, so an account
    // passed with them is dropped.
    konto_ = berichtsart <= 2 ? konto : kAlle;
    // Has to come before the test of eigene_, since this call is what creates it on the first
    // refresh.
    fb::Transaction& t = transaktion();
    if (eigene_ && !t.started())
        t.start();
    try {
        // Kind 1 takes the year in which the range begins, kind 2 the year in which it ends, which
        // is the last of its ten.
        if (berichtsart == 1)
            FuellenMemTableAusgabenJeZeitraum(1, von.year());
        else if (berichtsart == 2)
            FuellenMemTableAusgabenJeZeitraum(2, bis.year());
        else
            FuellenMemTableAusgabenJeKategorie(berichtsart, von, bis);
    } catch (...) {
        // Ends the own snapshot so that the next refresh can start a new one. The error goes on to
        // the caller and the callback is skipped, so a half-filled list is not shown from here.
        if (eigene_ && t.started())
            t.rollback();
        throw;
    }
    // the next refresh reads a new snapshot
    if (eigene_ && t.started())
        t.commit();
    // Runs after the transaction has ended; the receiver works on the filled list and not on an
    // open cursor.
    if (FrameAktualisieren)
        FrameAktualisieren();
}

// Runs the prepared sum once for a range and returns it as a positive expense. The cursor is
// reused by the next call with other dates.
double TFR_KostendiagrammeDM::ausgabe(fb::Cursor& c, const QDate& von, const QDate& bis)
{
    c.paramByName(QStringLiteral("DATE_FROM")).setDate(von);
    c.paramByName(QStringLiteral("DATE_TO")).setDate(bis);
    // The statement has this parameter only under the same condition in
    // FuellenMemTableAusgabenJeZeitraum(). The two tests must stay alike, and konto_ must not
    // change between them.
    if (konto_ != kAlle)
        c.paramByName(QStringLiteral("ACCOUNTNO")).setInteger(konto_);
    const fb::CloseAtEnd zu { &c };
    c.open();
    if (c.eof())
        return 0;
    // sum() over no payments still gives one row, holding null, so a month without expenses
    // arrives here and becomes 0. A sum of -1250.50 becomes 1250.50, and money paid back lowers
    // the expense.
    const fb::Field f(&c, 0);
    // payments out are stored negative
    return f.isNull() ? 0.0 : -f.asDouble();
}

void TFR_KostendiagrammeDM::FuellenMemTableAusgabenJeZeitraum(int berichtsart, int jahr)
{
    TListenDaten& d = *zeitraum_;
    // Emptied first, since the other period report fills the same list and its rows would
    // otherwise stay.
    d.leeren();
    fb::Transaction& t = transaktion();
    fb::Cursor IB_CursorAusgaben(DataModuleMain->IB_ConnectionMain, &t);
    QStringList sql { QStringLiteral("select sum(MOV_PAYMENTS.AMOUNT) as EXPENDITURE"),
        QStringLiteral("from MOV_PAYMENTS"),
        QStringLiteral("inner join BAS_FINACC_PLAN on (BAS_FINACC_PLAN.ID = MOV_PAYMENTS.ACCOUNTNO)"),
        QStringLiteral("where (BAS_FINACC_PLAN.CATEGORY = 'Ausgabe') and (MOV_PAYMENTS.PAYDATE >= :DATE_FROM) and "
                       "(MOV_PAYMENTS.PAYDATE <= :DATE_TO)") };
    // Added to the text only for a real account, so that ausgabe() binds exactly the parameters
    // the statement has.
    if (konto_ != kAlle)
        sql << QStringLiteral(" and (MOV_PAYMENTS.ACCOUNTNO=:ACCOUNTNO)");
    LetzteAbfrage = sql.join(QLatin1Char('\n'));
    IB_CursorAusgaben.setSql(LetzteAbfrage);
    // Prepared once and then run for 12 months or 10 years with nothing but the dates changing.
    IB_CursorAusgaben.prepare();

    // Appends one row. The count of bookings without category belongs to the whole range and is
    // repeated in each row, so it must not be summed over the rows.
    auto zeile = [&](int jahrDerZeile, const QVariant& monat, const QString& lang, const QString& kurz, double wert,
                     int ohne) {
        const int z = d.anhaengen();
        KopfSpaltenSetzen(d, z, FilterBeschreibung);
        d.setzen(z, QStringLiteral("PAYYEAR"), jahrDerZeile);
        d.setzen(z, QStringLiteral("PAYMONTH_NUMBER"), monat);
        d.setzen(z, QStringLiteral("PAYMONTH_LONG"), lang);
        d.setzen(z, QStringLiteral("PAYMONTH_SHORT"), kurz);
        d.setzen(z, QStringLiteral("EXPENDITURE"), wert);
        d.setzen(z, QStringLiteral("PAYMENTS_WITHOUT_CATEGORY"), ohne);
    };

    // Declared ahead of both branches, so its scope spans the whole calculation and also ends when
    // a query throws.
    const uFO_Statusanzeige01::SchliessenAmEnde schliessen;
    if (berichtsart == 1) {
        // 13 steps: one for the count of bookings without category and one for each of the 12
        // months. A further query with its own step has to raise this number.
        uFO_Statusanzeige01::Anzeigen(13, QStringLiteral("Daten werden berechnet..."), true);
        const int ohne = ErmittleNichtKategorisierteBuchungen(QDate(jahr, 1, 1), QDate(jahr, 12, 31));
        uFO_Statusanzeige01::Aktualisieren();
        // the month names of the installation; every month has its row even without a name
        std::map<int, std::pair<QString, QString>> namen;
        fb::Cursor IB_CursorMonate(DataModuleMain->IB_ConnectionMain, &t);
        IB_CursorMonate.setSql(QStringLiteral("select ID, MONTHDESCR_LONG01, MONTHDESCR_SHORT01\n"
                                              "from SYS_MONTHS\n"
                                              "where (ID >= 1) and (ID <= 12)\n"
                                              "order by ID;"));
        {
            const fb::CloseAtEnd zu { &IB_CursorMonate };
            // Keyed by month number, so a gap in the table does not shift the names of the later
            // months.
            for (IB_CursorMonate.open(); !IB_CursorMonate.eof(); IB_CursorMonate.next())
                namen[fb::Field(&IB_CursorMonate, 0).asInteger()]
                    = { fb::Field(&IB_CursorMonate, 1).asString(), fb::Field(&IB_CursorMonate, 2).asString() };
        }
        for (int m = 1; m <= 12; ++m) {
            const QDate von(jahr, m, 1);
            const auto it = namen.find(m);
            const QString lang = it != namen.end() ? it->second.first : rtl::MonthName(m);
            // The fallback drops the dots of an abbreviated name, so a form such as "Jan." is
            // written as "Jan".
            const QString kurz
                = it != namen.end() ? it->second.second : rtl::MonthName(m, rtl::NameForm::Short).remove('.');
            // The last day follows from the month itself: February 2024 runs from the 1st to the
            // 29th.
            zeile(jahr, m, lang, kurz, ausgabe(IB_CursorAusgaben, von, QDate(jahr, m, von.daysInMonth())), ohne);
            uFO_Statusanzeige01::Aktualisieren();
        }
    } else {
        // 11 steps: the count and ten years.
        uFO_Statusanzeige01::Anzeigen(11, QStringLiteral("Daten werden berechnet..."), true);
        const int ohne = ErmittleNichtKategorisierteBuchungen(QDate(jahr - 9, 1, 1), QDate(jahr, 12, 31));
        uFO_Statusanzeige01::Aktualisieren();
        // The given year is the last of ten: 2024 gives the rows 2015 to 2024, the same span the
        // count above covers.
        for (int j = jahr - 9; j <= jahr; ++j) {
            // The empty arguments leave the month number without a value and the month names
            // blank, as the row stands for a full year.
            zeile(j, {}, {}, {}, ausgabe(IB_CursorAusgaben, QDate(j, 1, 1), QDate(j, 12, 31)), ohne);
            uFO_Statusanzeige01::Aktualisieren();
        }
    }
}

void TFR_KostendiagrammeDM::FuellenMemTableAusgabenJeKategorie(int berichtsart, const QDate& von, const QDate& bis)
{
    TListenDaten& d = *kategorie_;
    // Distribution and hit list share this list, so the rows of the other kind must go first.
    d.leeren();
    const int plaetze = berichtsart == 3 ? kVerteilung : kHitliste;
    const uFO_Statusanzeige01::SchliessenAmEnde schliessen;
    uFO_Statusanzeige01::Anzeigen(plaetze, QStringLiteral("Daten werden berechnet..."), true);
    const int ohne = ErmittleNichtKategorisierteBuchungen(von, bis);
    uFO_Statusanzeige01::Aktualisieren();

    fb::Cursor c(DataModuleMain->IB_ConnectionMain, &transaktion());
    // Expenses are negative, so the ascending order brings the largest first: -5000 comes before
    // -300. Grouping by text puts accounts with the same text into one category.
    LetzteAbfrage = QStringLiteral(
        "select BAS_FINACC_PLAN.ACCOUNTTEXT, count(MOV_PAYMENTS.ID) as QUANTITY_BOOKINGS, sum(MOV_PAYMENTS.AMOUNT) as "
        "EXPENDITURE\n"
        "from MOV_PAYMENTS\n"
        "inner join BAS_FINACC_PLAN on (BAS_FINACC_PLAN.ID = MOV_PAYMENTS.ACCOUNTNO)\n"
        "where (BAS_FINACC_PLAN.CATEGORY = 'Ausgabe') and (MOV_PAYMENTS.PAYDATE >= :DATE_FROM) and "
        "(MOV_PAYMENTS.PAYDATE <= :DATE_TO)\n"
        "group by BAS_FINACC_PLAN.ACCOUNTTEXT\n"
        "order by sum(MOV_PAYMENTS.AMOUNT)");
    c.setSql(LetzteAbfrage);
    c.paramByName(QStringLiteral("DATE_FROM")).setDate(von);
    c.paramByName(QStringLiteral("DATE_TO")).setDate(bis);
    // a category netting 0 keeps its place but is not shown
    TRangliste rang(plaetze, QStringLiteral("Sonstige Ausgaben"), true);
    {
        const fb::CloseAtEnd zu { &c };
        for (c.open(); !c.eof(); c.next()) {
            const fb::Field betrag(&c, 2);
            TDiagrammZeile z;
            z.label1 = TextKuerzen(fb::Field(&c, 0).asString(), kKategorieText);
            z.anzahl = fb::Field(&c, 1).asInteger();
            // Turned positive like in ausgabe(). A category that took in more than it spent comes
            // out negative.
            z.betrag = betrag.isNull() ? 0.0 : -betrag.asDouble();
            // The query can deliver more categories than the 11 or 24 steps announced, so the
            // display moves only for rows where hinzufuegen() returns true.
            if (rang.hinzufuegen(z))
                uFO_Statusanzeige01::Aktualisieren();
        }
    }
    // Rows are written only after the whole result is read, in the order the ranking returns them.
    for (const TDiagrammZeile& r : rang.zeilen()) {
        const int z = d.anhaengen();
        KopfSpaltenSetzen(d, z, FilterBeschreibung);
        d.setzen(z, QStringLiteral("DATE_FROM"), von);
        d.setzen(z, QStringLiteral("DATE_TO"), bis);
        d.setzen(z, QStringLiteral("CATEGORY"), r.label1);
        // The count is rounded to a whole number, because the column is an integer one.
        d.setzen(z, QStringLiteral("NUMBER_OF_ITEMS"), qRound64(r.anzahl));
        d.setzen(z, QStringLiteral("EXPENDITURE"), r.betrag);
        d.setzen(z, QStringLiteral("PAYMENTS_WITHOUT_CATEGORY"), ohne);
    }
}

QString TFR_Kostendiagramme01::Vorlage(int berichtsart)
{
    // Ordered by kind, so kind 3 reads index 2. The names are keys for the report templates and
    // must be spelled as these are.
    static const char* const namen[] = { "Ausgaben Monatsvergleich.01", "Ausgaben Jahresvergleich.01",
        "Ausgaben je Kategorie.01", "Ausgabenhitliste.01" };
    if (berichtsart < 1 || berichtsart > 4)
        return {};
    return QLatin1String(namen[berichtsart - 1]);
}

QString TFR_Kostendiagramme01::ListenNummer(int berichtsart)
{
    if (berichtsart < 1 || berichtsart > 4)
        return {};
    // Kinds 1 to 4 give the numbers 47 to 50; other kinds have returned an empty text before.
    return QString::number(46 + berichtsart);
}

TFR_Kostendiagramme01::TFR_Kostendiagramme01(TFR_KostendiagrammeDM& dm, QWidget* parent)
    : TBerichtsFrame(QStringLiteral("Ausgaben"),
        { QStringLiteral("Monatsvergleich"), QStringLiteral("Jahresvergleich"), QStringLiteral("Ausgabenverteilung"),
            QStringLiteral("Ausgaben-Hitliste") },
        parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FR_Kostendiagramme01"));
    Seiten->setObjectName(QStringLiteral("RzPageControlUmsatz"));
    // This list and the next are ordered by kind and read with art - 1 below; a new page needs an
    // entry in both.
    static const char* const blaetter[] = { "TabSheetMonatsvergleich", "TabSheetJahresvergleich",
        "TabSheetAusgabenverteilung", "TabSheetAusgabenhitliste" };
    static const char* const panels[]
        = { "Monatsvergleich", "Jahresvergleich", "Ausgabenverteilung", "Ausgabenhitliste" };
    // The filters start from the day the data module names, the same source Ausloesen() asks, so
    // both agree on the current year.
    const QDate heute = dm.Heute();
    // Connects a criterion with the refresh. Each filter only says that something changed;
    // Ausloesen() collects the values itself.
    const auto melden = [this](TFR_Filterkriterium* f) { f->FilterGeaendert = [this] { Ausloesen(); }; };

    // The class gives its frames a fixed object name. The names set here replace it, so that two
    // frames of one class on different pages can be told apart.
    FR_FilterkriterienJahr01Monatsvergleich = new TFR_FilterkriterienJahr01(this, heute);
    FR_FilterkriterienJahr01Monatsvergleich->setObjectName(QStringLiteral("FR_FilterkriterienJahr01Monatsvergleich"));
    FR_FilterkriterienAusgabenkategorien01Monatsvergleich = new TFR_FilterkriterienAusgabenkategorien01(this, heute);
    FR_FilterkriterienAusgabenkategorien01Monatsvergleich->setObjectName(
        QStringLiteral("FR_FilterkriterienAusgabenkategorien01Monatsvergleich"));
    FR_FilterkriterienAusgabenkategorien01Jahresvergleich = new TFR_FilterkriterienAusgabenkategorien01(this, heute);
    FR_FilterkriterienAusgabenkategorien01Jahresvergleich->setObjectName(
        QStringLiteral("FR_FilterkriterienAusgabenkategorien01Jahresvergleich"));
    FR_FilterkriterienDatumVonBis01Ausgabenverteilung = new TFR_FilterkriterienDatumVonBis01(this, heute);
    FR_FilterkriterienDatumVonBis01Ausgabenverteilung->setObjectName(
        QStringLiteral("FR_FilterkriterienDatumVonBis01Ausgabenverteilung"));
    FR_FilterkriterienDatumVonBis01Ausgabenhitliste = new TFR_FilterkriterienDatumVonBis01(this, heute);
    FR_FilterkriterienDatumVonBis01Ausgabenhitliste->setObjectName(
        QStringLiteral("FR_FilterkriterienDatumVonBis01Ausgabenhitliste"));
    filterHinzufuegen(1, FR_FilterkriterienJahr01Monatsvergleich);
    filterHinzufuegen(1, FR_FilterkriterienAusgabenkategorien01Monatsvergleich);
    // The yearly page gets only the account criterion, because its range is always the ten years
    // up to the current one.
    filterHinzufuegen(2, FR_FilterkriterienAusgabenkategorien01Jahresvergleich);
    filterHinzufuegen(3, FR_FilterkriterienDatumVonBis01Ausgabenverteilung);
    filterHinzufuegen(4, FR_FilterkriterienDatumVonBis01Ausgabenhitliste);
    for (TFR_Filterkriterium* f : std::initializer_list<TFR_Filterkriterium*> { FR_FilterkriterienJahr01Monatsvergleich,
             FR_FilterkriterienAusgabenkategorien01Monatsvergleich,
             FR_FilterkriterienAusgabenkategorien01Jahresvergleich, FR_FilterkriterienDatumVonBis01Ausgabenverteilung,
             FR_FilterkriterienDatumVonBis01Ausgabenhitliste })
        melden(f);

    TAnwendungslayout standard;
    // Without the global layout the default values of a fresh one supply the colours, so the frame
    // can also be built on its own.
    const TAnwendungslayout& layout = Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
    for (int art = 1; art <= 4; ++art) {
        seite(art).blatt->setObjectName(QLatin1String(blaetter[art - 1]));
        QWidget* panel = seite(art).filter;
        panel->setObjectName(QStringLiteral("RzPanelFilterkriterien") + QLatin1String(panels[art - 1]));
        panel->setFixedHeight(45);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, ui::toQColor(layout.Farbe_Gridhintergrund));
        panel->setPalette(pal);
    }
    if (Global && Global->Frontend && Global->Frontend->Edition == 3) {
        // The widget paints its palette's window colour itself only with this switched on.
        Seiten->setAutoFillBackground(true);
        QPalette pal = Seiten->palette();
        pal.setColor(QPalette::Window, ui::toQColor(layout.Farbe_BackgroundFrameHeaderEnd));
        Seiten->setPalette(pal);
    }
    AusloesenAktualisierung = [this] { Ausloesen(); };
    // The module holds a single callback, so a later frame on the same module replaces this one.
    // It keeps a bare this, so the module may refresh only while the frame exists.
    dm_.FrameAktualisieren = [this] { FrameAktualisieren(); };
}

void TFR_Kostendiagramme01::Ausloesen()
{
    const int art = Berichtsart;
    const QDate heute = dm_.Heute();
    QDate von, bis;
    int konto = kAlle;
    TFR_FilterkriterienAusgabenkategorien01* kategorie = nullptr;
    if (art == 1) {
        const int jahr = FR_FilterkriterienJahr01Monatsvergleich->Jahr();
        // A rejected year stops here, before the account list or the data is touched, and the old
        // preview stays.
        if (!DiagrammJahrPruefen(jahr))
            return;
        von = QDate(jahr, 1, 1);
        bis = QDate(jahr, 12, 31);
        kategorie = FR_FilterkriterienAusgabenkategorien01Monatsvergleich;
        // an account without payments in the new year falls back to "(alle)"
        kategorie->KontenauswahlAktualisieren(von, bis);
    } else if (art == 2) {
        // Ten years with the current one: in 2025 the range begins on 01.01.2016. The module takes
        // only the year of bis and counts back itself.
        von = QDate(heute.year() - 9, 1, 1);
        bis = QDate(heute.year(), 12, 31);
        kategorie = FR_FilterkriterienAusgabenkategorien01Jahresvergleich;
    } else {
        TFR_FilterkriterienDatumVonBis01* f = art == 3 ? FR_FilterkriterienDatumVonBis01Ausgabenverteilung
                                                       : FR_FilterkriterienDatumVonBis01Ausgabenhitliste;
        von = f->Vom();
        bis = f->Bis();
    }
    QString beschreibung;
    if (kategorie) {
        // Read only after KontenauswahlAktualisieren(), which may have set the account back to
        // -100 for the new year.
        konto = kategorie->AusgabenkontoID;
        // The description names a restriction only where there is one; for "(alle)" it stays
        // empty.
        if (konto != kAlle)
            FilterTeilAnhaengen(beschreibung, QStringLiteral("Ausgabenkategorie = "), kategorie->Text());
    }
    // The preview is renewed within this call, by the callback set in the constructor.
    dm_.Aktualisieren(art, konto, von, bis, beschreibung);
}

void TFR_Kostendiagramme01::FrameAktualisieren()
{
    if (Berichtsart < 1 || Berichtsart > 4)
        return;
    // Data, template and list number are all taken from the same kind, so the preview cannot mix
    // the layout of one report with the number of another.
    VorschauZeigen(dm_.Daten(Berichtsart), Vorlage(Berichtsart), ListenNummer(Berichtsart));
}

void KostendiagrammeFrameRegistrieren()
{
    // Passes Aktivieren and Deaktivieren as functions and calls neither of them itself.
    DiagrammFrameRegistrieren(36, QStringLiteral("uFR_KostendiagrammeDM"), uFR_KostendiagrammeDM::Aktivieren,
        uFR_KostendiagrammeDM::Deaktivieren);
}
