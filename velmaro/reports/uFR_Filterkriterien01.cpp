/*
 * Builds the small criterion rows of the report pages: month, year, date range, table lookups,
 * expense accounts and sort order. In the month, year, date and account rows a Qt change signal
 * merely marks the row, and the later commit signal (list activated, editing finished) clears the
 * mark and calls melden(). The table lookups compare keys instead, and the sort row reports
 * without comparing. melden() runs the owner's callback without arguments, so the owner reads the
 * new value back through the getters. The programmatic setters go through the same commit step as
 * a user's choice.
 */
#include "velmaro/reports/uFR_Filterkriterien01.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Position counts: index 0 stands for month 1. The texts are UTF-8 and need QString::fromUtf8, or
// the umlaut in the third name is lost.
const char* const kMonate[12] = { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
    "Oktober", "November", "Dezember" };

// Handing w to the layout's constructor installs the layout on w, which then owns it; the callers
// neither set nor delete it.
QHBoxLayout* zeile(QWidget* w)
{
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(4, 2, 4, 2);
    l->setSpacing(4);
    return l;
}

// a choice of names gives up its width before the labels of the row do, down to a few
// characters: where the window is narrow it shows its names cut, never a cut label
void schmalBar(QComboBox* c)
{
    // Six average characters, the width of the arrow area and 12 pixels of margin: with 7 pixels a
    // character and an extent of 16 this gives 42 + 16 + 12 = 70.
    c->setMinimumWidth(
        c->fontMetrics().averageCharWidth() * 6 + c->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, c) + 12);
}

// The list is fixed to 2000 up to 2030. An editable box also takes other years as text, a plain
// one can only select what is listed.
void jahre(QComboBox* c, int jahr)
{
    for (int j = 2000; j <= 2030; ++j)
        c->addItem(QString::number(j), j);
    c->setCurrentText(QString::number(jahr));
}

// the lookup of a category table: every category with its label, and the "all" row -100
QString kategorien(const char* tabelle)
{
    // A table name cannot be a bound parameter, so it is put into the text; the callers pass
    // constants. The column order matters: the lookup frame reads column 0 as key and column 1 as
    // shown text.
    return QStringLiteral("select ID, LABEL from %1 where ID > 0 or ID = -100 order by LABEL collate en_us")
        .arg(QLatin1String(tabelle));
}

} // namespace

TFR_Filterkriterium::TFR_Filterkriterium(QWidget* parent)
    : QFrame(parent)
{
}

void TFR_Filterkriterium::melden()
{
    // An owner may leave the callback unset, and calling an empty std::function would throw.
    if (FilterGeaendert)
        FilterGeaendert();
}

TFR_FilterkriterienMonatJahr01::TFR_FilterkriterienMonatJahr01(QWidget* parent, const QDate& heute)
    : TFR_Filterkriterium(parent)
{
    setObjectName(QStringLiteral("FR_FilterkriterienMonatJahr01"));
    auto* l = zeile(this);
    l->addWidget(new QLabel(QStringLiteral("Monat:"), this));
    wwDBComboBoxMonat = new QComboBox(this);
    for (int m = 0; m < 12; ++m)
        wwDBComboBoxMonat->addItem(QString::fromUtf8(kMonate[m]), m + 1);
    // Chosen before the signals are connected, so the starting month does not count as a change.
    // The index is one below the month: May is 4.
    wwDBComboBoxMonat->setCurrentIndex(heute.month() - 1);
    l->addWidget(wwDBComboBoxMonat);
    l->addWidget(new QLabel(QStringLiteral("Jahr:"), this));
    wwDBComboBoxJahr = new QComboBox(this);
    jahre(wwDBComboBoxJahr, heute.year());
    l->addWidget(wwDBComboBoxJahr);
    // a change marks the control; the close-up of a marked list reports it
    for (QComboBox* c : { wwDBComboBoxMonat, wwDBComboBoxJahr }) {
        connect(c, &QComboBox::currentIndexChanged, this, [this] { geaendert_ = true; });
        // Qt sends activated even when the same row is picked again, and after currentIndexChanged
        // when the row differs. The mark, shared by both lists, tells the two cases apart.
        connect(c, &QComboBox::activated, this, [this] {
            if (!geaendert_)
                return;
            // Cleared before the call, so a change made while the owner reacts is marked anew and
            // not wiped out afterwards.
            geaendert_ = false;
            melden();
        });
    }
}

void TFR_FilterkriterienMonatJahr01::DatumVonBisErmitteln(QDate& von, QDate& bis) const
{
    von = QDate(wwDBComboBoxJahr->currentData().toInt(), wwDBComboBoxMonat->currentData().toInt(), 1);
    // One month on and one day back finds the last day without a table of month lengths:
    // 01.02.2024 becomes 01.03.2024, then 29.02.2024. December passes through January of the next
    // year.
    bis = von.addMonths(1).addDays(-1);
}

void TFR_FilterkriterienMonatJahr01::Waehlen(int monat, int jahr)
{
    wwDBComboBoxMonat->setCurrentIndex(monat - 1);
    wwDBComboBoxJahr->setCurrentText(QString::number(jahr));
    // Emitted once, for the year list alone: both lists share the mark, so changing month and year
    // together gives one report, and choosing the values already shown gives none.
    emit wwDBComboBoxJahr->activated(wwDBComboBoxJahr->currentIndex());
}

TFR_FilterkriterienJahr01::TFR_FilterkriterienJahr01(QWidget* parent, const QDate& heute)
    : TFR_Filterkriterium(parent)
{
    setObjectName(QStringLiteral("FR_FilterkriterienJahr01"));
    auto* l = zeile(this);
    l->addWidget(new QLabel(QStringLiteral("Jahr:"), this));
    wwDBComboBoxJahr = new QComboBox(this);
    wwDBComboBoxJahr->setEditable(true);
    // A typed year is used as text and must not become a new row of the list. Making the box
    // editable has to come before the lineEdit() connection below, as a plain box has no line
    // edit.
    wwDBComboBoxJahr->setInsertPolicy(QComboBox::NoInsert);
    jahre(wwDBComboBoxJahr, heute.year());
    l->addWidget(wwDBComboBoxJahr);
    // Text changes cover both typing and picking from the list. Connected after the starting year
    // is set, so that one does not mark the row.
    connect(wwDBComboBoxJahr, &QComboBox::editTextChanged, this, [this] { geaendert_ = true; });
    connect(wwDBComboBoxJahr, &QComboBox::activated, this, [this] { verlassen(); });
    connect(wwDBComboBoxJahr->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Selects the whole year, so that the next typing replaces it; the text itself stays as it
        // is.
        wwDBComboBoxJahr->lineEdit()->selectAll();
        verlassen();
    });
}

int TFR_FilterkriterienJahr01::Jahr() const
{
    // Read from the text, since a typed year need not be in the list. Text that is no number gives
    // 0, which the caller has to check.
    return wwDBComboBoxJahr->currentText().trimmed().toInt();
}

void TFR_FilterkriterienJahr01::verlassen()
{
    // One entry can arrive here more than once, by activated, by Enter and by losing the focus.
    // The first call clears the mark and the others end here, so the owner hears of it once.
    if (!geaendert_)
        return;
    geaendert_ = false;
    melden();
}

TFR_FilterkriterienDatumVonBis01::TFR_FilterkriterienDatumVonBis01(QWidget* parent, const QDate& heute)
    : TFR_Filterkriterium(parent)
{
    setObjectName(QStringLiteral("FR_FilterkriterienDatumVonBis01"));
    auto* l = zeile(this);
    l->addWidget(new QLabel(QStringLiteral("vom:"), this));
    wwDBDateTimePickerVom = new QDateEdit(QDate(heute.year(), 1, 1), this);
    l->addWidget(wwDBDateTimePickerVom);
    l->addWidget(new QLabel(QStringLiteral("bis"), this));
    wwDBDateTimePickerBis = new QDateEdit(heute, this);
    l->addWidget(wwDBDateTimePickerBis);
    for (QDateEdit* e : { wwDBDateTimePickerVom, wwDBDateTimePickerBis }) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
    }
    // dateChanged comes with each step while a date is being typed or scrolled, so it only marks.
    // Correcting the other date and reporting wait for editingFinished, when the entry is
    // complete.
    connect(wwDBDateTimePickerVom, &QDateEdit::dateChanged, this, [this] { vomGeaendert_ = true; });
    connect(wwDBDateTimePickerBis, &QDateEdit::dateChanged, this, [this] { bisGeaendert_ = true; });
    connect(wwDBDateTimePickerVom, &QDateEdit::editingFinished, this, [this] { vomVerlassen(); });
    connect(wwDBDateTimePickerBis, &QDateEdit::editingFinished, this, [this] { bisVerlassen(); });
}

QDate TFR_FilterkriterienDatumVonBis01::Vom() const
{
    return wwDBDateTimePickerVom->date();
}

QDate TFR_FilterkriterienDatumVonBis01::Bis() const
{
    return wwDBDateTimePickerBis->date();
}

void TFR_FilterkriterienDatumVonBis01::VomSetzen(const QDate& d)
{
    // setDate() sends dateChanged at once when the date differs, so the mark is set before
    // vomVerlassen() tests it. Setting the same date again reports nothing.
    wwDBDateTimePickerVom->setDate(d);
    vomVerlassen();
}

void TFR_FilterkriterienDatumVonBis01::BisSetzen(const QDate& d)
{
    wwDBDateTimePickerBis->setDate(d);
    bisVerlassen();
}

void TFR_FilterkriterienDatumVonBis01::vomVerlassen()
{
    if (!vomGeaendert_)
        return;
    // Keeps Vom <= Bis before the owner is told, by moving the date the user did not enter: Vom
    // 10.03.2025 with Bis 30.06.2024 sets Bis to 31.12.2025.
    if (Vom() > Bis()) {
        // Without the blocker the correction would mark Bis as changed, and leaving that field
        // later would report a second time.
        const QSignalBlocker b(wwDBDateTimePickerBis);
        wwDBDateTimePickerBis->setDate(QDate(Vom().year(), 12, 31));
    }
    vomGeaendert_ = false;
    melden();
}

void TFR_FilterkriterienDatumVonBis01::bisVerlassen()
{
    if (!bisGeaendert_)
        return;
    // The mirror case moves Vom to the start of the year: Bis 01.05.2023 with Vom 01.02.2024 sets
    // Vom to 01.01.2023, again without marking it.
    if (Bis() < Vom()) {
        const QSignalBlocker b(wwDBDateTimePickerVom);
        wwDBDateTimePickerVom->setDate(QDate(Bis().year(), 1, 1));
    }
    bisGeaendert_ = false;
    melden();
}

TFR_FilterkriteriumNachschlagen::TFR_FilterkriteriumNachschlagen(
    QWidget* parent, const QString& label, const QString& select, const QVariant& alle, bool jederSchliessenMeldet)
    : TFR_Filterkriterium(parent)
    , alle_(alle)
    , jederSchliessenMeldet_(jederSchliessenMeldet)
{
    auto* l = zeile(this);
    l->addWidget(new QLabel(label, this));
    Auswahl = new QComboBox(this);
    Auswahl->setMaxVisibleItems(20);
    Auswahl->setMinimumContentsLength(16);
    schmalBar(Auswahl);
    l->addWidget(Auswahl);
    // Without the data module the list stays empty, and Schluessel() then answers with the key of
    // the all-row.
    if (DataModuleMain) {
        fb::Cursor c(DataModuleMain->IB_ConnectionMain);
        c.setSql(select);
        const fb::CloseAtEnd schliessen { &c };
        for (c.open(); !c.eof(); c.next())
            Auswahl->addItem(fb::Field(&c, 1).asString(), fb::Field(&c, 0).value());
    }
    // Starts on the all-row wherever the sort order has put it; if it is not among the rows, the
    // first row is taken.
    const int i = Auswahl->findData(alle_);
    Auswahl->setCurrentIndex(i < 0 ? 0 : i);
    // The starting key is what geschlossen() compares with, so it has to be taken after the first
    // row is chosen.
    gemerkt_ = Schluessel();
    connect(Auswahl, &QComboBox::activated, this, [this] { geschlossen(); });
}

QVariant TFR_FilterkriteriumNachschlagen::Schluessel() const
{
    // With nothing selected the key of the all-row is returned, so Alle() is true and an empty
    // lookup sets no restriction.
    return Auswahl->currentIndex() < 0 ? alle_ : Auswahl->currentData();
}

QString TFR_FilterkriteriumNachschlagen::Text() const
{
    return Auswahl->currentText();
}

void TFR_FilterkriteriumNachschlagen::Waehlen(const QVariant& schluessel)
{
    const int i = Auswahl->findData(schluessel);
    if (i >= 0)
        Auswahl->setCurrentIndex(i);
    // Sent even for an unknown key, which leaves the choice as it was. Whether the owner is then
    // told is decided in geschlossen().
    emit Auswahl->activated(Auswahl->currentIndex());
}

void TFR_FilterkriteriumNachschlagen::geschlossen()
{
    // Compares keys and not texts, so two rows with the same text still count as different
    // choices.
    const QVariant neu = Schluessel();
    if (!jederSchliessenMeldet_ && neu == gemerkt_)
        return;
    gemerkt_ = neu;
    melden();
}

// NAME2 only settles the order among equal NAME1; the list shows NAME1. The last argument makes
// each closing report, even on the same customer.
TFR_FilterkriterienKunde01::TFR_FilterkriterienKunde01(QWidget* parent)
    : TFR_FilterkriteriumNachschlagen(parent, QStringLiteral("Kunde:"),
        QStringLiteral("select ID, NAME1, NAME2 from BAS_CUSTOMERS where ID > 0 or ID = -100 "
                       "order by NAME1 collate en_us, NAME2"),
        -100, true)
{
    setObjectName(QStringLiteral("FR_FilterkriterienKunde01"));
}

TFR_FilterkriterienAuftragsarten01::TFR_FilterkriterienAuftragsarten01(QWidget* parent)
    : TFR_FilterkriteriumNachschlagen(
        parent, QStringLiteral("Auftragsart:"), kategorien("SUP_ORDERCATEGORIES"), -100, false)
{
    setObjectName(QStringLiteral("FR_FilterkriterienAuftragsarten01"));
}

TFR_FilterkriterienKundenkategorien01::TFR_FilterkriterienKundenkategorien01(QWidget* parent)
    : TFR_FilterkriteriumNachschlagen(
        parent, QStringLiteral("Kundenkategorie:"), kategorien("SUP_CUSTCATEGORIES"), -100, false)
{
    setObjectName(QStringLiteral("FR_FilterkriterienKundenkategorien01"));
}

TFR_FilterkriterienArtikelkategorien01::TFR_FilterkriterienArtikelkategorien01(QWidget* parent)
    : TFR_FilterkriteriumNachschlagen(
        parent, QStringLiteral("Artikelkategorie:"), kategorien("SUP_ARTCATEGORIES"), -100, false)
{
    setObjectName(QStringLiteral("FR_FilterkriterienArtikelkategorien01"));
}

// The key here is the text CODE, not a number, so the all-row is known by its code while the where
// clause still picks rows by ID.
TFR_FilterkriterienLaender01::TFR_FilterkriterienLaender01(QWidget* parent)
    : TFR_FilterkriteriumNachschlagen(parent, QStringLiteral("Land:"),
        QStringLiteral("select CODE, COUNTRY from SUP_COUNTRIES where ID > 0 or ID = -100 "
                       "order by COUNTRY collate en_us"),
        QStringLiteral("-ALL-"), false)
{
    setObjectName(QStringLiteral("FR_FilterkriterienLaender01"));
}

QString TFR_FilterkriterienLaender01::Code() const
{
    // The key comes as it is stored in CODE, so blanks at its ends are taken off.
    return Alle() ? QString() : Schluessel().toString().trimmed();
}

TFR_FilterkriterienAusgabenkategorien01::TFR_FilterkriterienAusgabenkategorien01(QWidget* parent, const QDate& heute)
    : TFR_Filterkriterium(parent)
{
    setObjectName(QStringLiteral("FR_FilterkriterienAusgabenkategorien01"));
    auto* l = zeile(this);
    l->addWidget(new QLabel(QStringLiteral("Ausgabenkategorie:"), this));
    wwDBComboBoxAusgabenkategorie = new QComboBox(this);
    wwDBComboBoxAusgabenkategorie->setMaxVisibleItems(30);
    wwDBComboBoxAusgabenkategorie->setMinimumContentsLength(20);
    schmalBar(wwDBComboBoxAusgabenkategorie);
    l->addWidget(wwDBComboBoxAusgabenkategorie);
    connect(wwDBComboBoxAusgabenkategorie, &QComboBox::currentIndexChanged, this, [this] { geaendert_ = true; });
    connect(wwDBComboBoxAusgabenkategorie, &QComboBox::activated, this, [this] { geschlossen(); });
    KontenauswahlAktualisieren(QDate(heute.year(), 1, 1), QDate(heute.year(), 12, 31));
    geaendert_ = false;
}

QString TFR_FilterkriterienAusgabenkategorien01::Text() const
{
    return wwDBComboBoxAusgabenkategorie->currentText();
}

void TFR_FilterkriterienAusgabenkategorien01::KontenauswahlAktualisieren(const QDate& von, const QDate& bis)
{
    // Must be read before clear(). The choice is carried over by its text, not by its ID.
    const QString gezeigt = Text();
    // Holds to the end of the method: neither the refill nor the final selection marks the row or
    // reports. An owner can therefore call this from its own reaction and then read
    // AusgabenkontoID.
    const QSignalBlocker b(wwDBComboBoxAusgabenkategorie);
    wwDBComboBoxAusgabenkategorie->clear();
    // Has to stay the first row, as each fallback in this class goes to index 0.
    wwDBComboBoxAusgabenkategorie->addItem(QStringLiteral("(alle)"), -100);
    try {
        if (DataModuleMain) {
            fb::Cursor c(DataModuleMain->IB_ConnectionMain);
            // The join keeps only accounts with a payment in the range, both days included;
            // distinct reduces an account with many payments to one row.
            c.setSql(QStringLiteral(
                "select distinct BAS_FINACC_PLAN.ID, BAS_FINACC_PLAN.ACCOUNTTEXT from BAS_FINACC_PLAN inner join "
                "MOV_PAYMENTS on MOV_PAYMENTS.ACCOUNTNO = BAS_FINACC_PLAN.ID where BAS_FINACC_PLAN.CATEGORY = "
                "'Ausgabe' and MOV_PAYMENTS.PAYDATE >= :VON and MOV_PAYMENTS.PAYDATE <= :BIS "
                "order by BAS_FINACC_PLAN.ACCOUNTTEXT collate en_us"));
            c.paramByName(QStringLiteral("VON")).setDate(von);
            c.paramByName(QStringLiteral("BIS")).setDate(bis);
            const fb::CloseAtEnd zu { &c };
            for (c.open(); !c.eof(); c.next())
                wwDBComboBoxAusgabenkategorie->addItem(fb::Field(&c, 1).asString(), fb::Field(&c, 0).asInteger());
        }
    } catch (const std::exception&) {
        // A failed query does not reach the caller: the choice falls back to "(alle)", and rows
        // read before the failure stay listed.
        wwDBComboBoxAusgabenkategorie->setCurrentIndex(0);
        AusgabenkontoID = -100;
        return;
    }
    // the first account of that text when two share it
    const int i = wwDBComboBoxAusgabenkategorie->findText(gezeigt);
    // If "Miete" was shown and has no payment in the new range, findText() gives -1, row 0 is
    // chosen and AusgabenkontoID becomes -100.
    wwDBComboBoxAusgabenkategorie->setCurrentIndex(i < 0 ? 0 : i);
    AusgabenkontoID = wwDBComboBoxAusgabenkategorie->currentData().toInt();
}

void TFR_FilterkriterienAusgabenkategorien01::Waehlen(const QString& text)
{
    const int i = wwDBComboBoxAusgabenkategorie->findText(text);
    if (i >= 0)
        wwDBComboBoxAusgabenkategorie->setCurrentIndex(i);
    // An unknown text changes no row, so the mark stays unset and geschlossen() ends without a
    // report.
    emit wwDBComboBoxAusgabenkategorie->activated(wwDBComboBoxAusgabenkategorie->currentIndex());
}

void TFR_FilterkriterienAusgabenkategorien01::geschlossen()
{
    if (!geaendert_)
        return;
    geaendert_ = false;
    const int i = wwDBComboBoxAusgabenkategorie->findText(Text());
    // Looked up by text, so of two accounts with one text the first is taken, just as after a
    // refill. Stored before melden(), because the owner reads it inside the callback.
    AusgabenkontoID = wwDBComboBoxAusgabenkategorie->itemData(i < 0 ? 0 : i).toInt();
    melden();
}

TFR_Sortierung01::TFR_Sortierung01(QWidget* parent)
    : TFR_Filterkriterium(parent)
{
    setObjectName(QStringLiteral("FR_Sortierung01"));
    auto* l = zeile(this);
    l->addWidget(new QLabel(QStringLiteral("Liste sortieren nach:"), this));
    wwDBComboBoxSortierung = new QComboBox(this);
    wwDBComboBoxSortierung->setMaxVisibleItems(20);
    schmalBar(wwDBComboBoxSortierung);
    l->addWidget(wwDBComboBoxSortierung);
    // Both buttons have the same parent, which makes them exclude each other in Qt without a
    // button group.
    Aufsteigend = new QRadioButton(QStringLiteral("Aufsteigend"), this);
    Absteigend = new QRadioButton(QStringLiteral("Absteigend"), this);
    Aufsteigend->setChecked(true);
    l->addWidget(Aufsteigend);
    l->addWidget(Absteigend);
    connect(wwDBComboBoxSortierung, &QComboBox::activated, this, [this] { melden(); });
    // clicked and not toggled: one switch toggles both buttons and would report twice.
    connect(Aufsteigend, &QRadioButton::clicked, this, [this] { melden(); });
    connect(Absteigend, &QRadioButton::clicked, this, [this] { melden(); });
}

void TFR_Sortierung01::SortierungsfelderAktualisieren(const QList<TSortFeld>& felder)
{
    wwDBComboBoxSortierung->clear();
    for (const TSortFeld& f : felder)
        wwDBComboBoxSortierung->addItem(f.anzeige, f.feld);
    // Without fields nothing is selected and Feld() returns an empty string. Refilling sends no
    // activated, so the owner is not called.
    wwDBComboBoxSortierung->setCurrentIndex(felder.isEmpty() ? -1 : 0);
}

QString TFR_Sortierung01::Feld() const
{
    return wwDBComboBoxSortierung->currentData().toString();
}

QString TFR_Sortierung01::Richtung() const
{
    return Aufsteigend->isChecked() ? QStringLiteral("asc") : QStringLiteral("desc");
}

void TFR_Sortierung01::FeldWaehlen(const QString& feld)
{
    const int i = wwDBComboBoxSortierung->findData(feld);
    if (i >= 0)
        wwDBComboBoxSortierung->setCurrentIndex(i);
    // This row keeps no mark, so the owner is told even when the field is unknown or already
    // chosen.
    emit wwDBComboBoxSortierung->activated(wwDBComboBoxSortierung->currentIndex());
}

// click() acts like the mouse: it checks the button and sends clicked, also when that direction
// was already set. A disabled button ignores it.
void TFR_Sortierung01::RichtungWaehlen(bool aufsteigend)
{
    (aufsteigend ? Aufsteigend : Absteigend)->click();
}
