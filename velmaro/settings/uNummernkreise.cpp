/*
 * Lets the user set how numbers are given to customers, suppliers, articles and five kinds of
 * documents. auslesen fills the fields from the settings in memory and, through
 * StartwertErmitteln, notes the lowest start value a range may have, derived from the highest
 * number in use. pruefen compares the entries with those minimums and so depends on auslesen
 * having run; speichern writes without checking again and belongs after pruefen. The database work
 * runs in the data module's transaction, which is neither committed nor rolled back here.
 */
#include "velmaro/settings/uNummernkreise.h"

#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// a document range: its names, options and in-memory values
struct TBelegKreis
{
    const char* name; // "Angebote"
    const char* control; // "Angebote" in RzRadioButton_NRKreisAngeboteEinfach
    const char* beleg; // "Angebot" in the explanations
    const char* nummer; // "Angebotsnummer"
    // The option numbers under which scheme, start value and digit count are stored.
    int optionSchema, optionStart, optionStellen;
    // Pointers to members let one loop read the matching parameters of each kind: p.*k.schema
    // yields the scheme, 1 to 4.
    int TAnwendungsparameter::*schema;
    int TAnwendungsparameter::*start;
    int TAnwendungsparameter::*stellen;
};

// The order is binding: entry i belongs to range nkAngebote + i, to Belege[i] and to tab i + 2.
const std::array<TBelegKreis, 5> kBelegKreise = { {
    { "Angebote", "Angebote", "Angebot", "Angebotsnummer", 27, 29, 39, &TAnwendungsparameter::NummernKreisAngebote,
        &TAnwendungsparameter::NummernKreisAngeboteStartwert,
        &TAnwendungsparameter::NummernKreisAngeboteAnzahlStellen },
    { "Aufträge", "Auftraege", "Auftrag", "Auftragsnummer", 30, 32, 41, &TAnwendungsparameter::NummernKreisAuftraege,
        &TAnwendungsparameter::NummernKreisAuftraegeStartwert,
        &TAnwendungsparameter::NummernKreisAuftraegeAnzahlStellen },
    { "Lieferscheine", "Lieferscheine", "Lieferschein", "Lieferscheinnummer", 33, 35, 43,
        &TAnwendungsparameter::NummernKreisLieferscheine, &TAnwendungsparameter::NummernKreisLieferscheineStartwert,
        &TAnwendungsparameter::NummernKreisLieferscheineAnzahlStellen },
    { "Rechnungen", "Rechnungen", "Rechnung", "Rechnungsnummer", 36, 38, 45,
        &TAnwendungsparameter::NummernKreisRechnungen, &TAnwendungsparameter::NummernKreisRechnungenStartwert,
        &TAnwendungsparameter::NummernKreisRechnungenAnzahlStellen },
    { "Bestellungen", "Bestellungen", "Bestellung", "Bestellnummer", 3, 4, 5,
        &TAnwendungsparameter::NummernKreisBestellungen, &TAnwendungsparameter::NummernKreisBestellungenStartwert,
        &TAnwendungsparameter::NummernKreisBestellungenAnzahlStellen },
} };

// the words of the refusal per range 1 .. 8
const char* const kNummernWort[9] = { "", "Kundennummer", "Lieferantennummer", "Artikelnummer", "Angebotsnummer",
    "Auftragsnummer", "Lieferscheinnummer", "Rechnungsnummer", "Bestellnummer" };

// Index s stands for the stored scheme s + 1, so the year scheme is 1 here and 2 in the options.
// kSchemaName and schemaErklaerung use the same index.
const char* const kSchemaText[4] = {
    "Fortlaufende Nummerierung (einfach) ",
    "Fortlaufende Nummerierung (innerhalb des aktuellen Jahres) ",
    "Fortlaufende Nummerierung (innerhalb des aktuellen Tages) ",
    "Fortlaufende Nummerierung (innerhalb des aktuellen Monats) ",
};
const char* const kSchemaName[4] = { "Einfach", "Jahr", "Tag", "Monat" };

// Takes the zero-based scheme; 3, the month scheme, comes out of the default branch. The digit
// counts for day and month are fixed in the text, as freigeben opens the digit field for the year
// scheme only.
QString schemaErklaerung(int schema, const TBelegKreis& k)
{
    const QString b = QString::fromUtf8(k.beleg);
    switch (schema) {
    case 0:
        return QStringLiteral("Fortlaufende Nummer ohne Berücksichtigung des Datums.  (Beispiel: 120. %1 und "
                              "Startwert 1000 = 1120)")
            .arg(b);
    case 1:
        return QStringLiteral("Diese Nummer setzt sich aus der Jahreszahl und einer fortlaufenden Nummer zusammen. "
                              "(Beispiel: 120. %1 in 2004 bei einer 4-stelligen fortlaufenden Nummer = 20040120)")
            .arg(b);
    case 2:
        return QStringLiteral("Diese Nummer setzt sich aus der Jahreszahl, der Monatszahl, dem Tag und einer "
                              "2-stelligen fortlaufenden Nummer zusammen, höchstens 99 am Tag. (Beispiel: 4. %1 am "
                              "18. Februar 2004 = 2004021804)")
            .arg(b);
    default:
        return QStringLiteral("Diese Nummer setzt sich aus der Jahreszahl, der Monatszahl und einer 4-stelligen "
                              "fortlaufenden Nummer zusammen. (Beispiel: 120. %1 im Februar 2004 = 2004020120)")
            .arg(b);
    }
}

// Global and its Anwendungsparameter must exist before this is called.
TAnwendungsparameter& parameter()
{
    return *Global->Anwendungsparameter;
}

// Brings a 64-bit number into the range of the int start values: 3000000000 becomes 2147483647,
// and anything below 1 becomes 1.
int alsStart(qint64 v)
{
    return int(std::clamp<qint64>(v, 1, std::numeric_limits<int>::max()));
}

QLineEdit* startFeld(QWidget* eltern, const QString& name)
{
    auto* e = new QLineEdit(eltern);
    e->setObjectName(name);
    // The validator only restrains typing. It lets 0 through and the field can still be left
    // empty; StartwertPruefen refuses both once a minimum is known, since that is at least 1.
    e->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), e));
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(120);
    return e;
}

} // namespace

// Returns the highest number in use for a range, or 0 when the range is unknown or the query
// yields no positive number. The caller can add 1 and gets 1 as the first number of an empty
// table.
qint64 HoechsteNummer(fb::Transaction* transaktion, int kreis)
{
    struct Abfrage
    {
        const char *spalte, *tabelle, *bedingung;
    };
    // Indexed by range. Places 0 and 3 are blank because no range has the number 0 and articles
    // get their own query below. Quotes and orders share a table and differ by ORDERTYPE.
    static const Abfrage abfragen[9] = {
        { "", "", "" },
        { "CUSTNO", "BAS_CUSTOMERS", "(ID > 0)" },
        { "SUPPNO", "BAS_SUPPLIER", "(ID > 0)" },
        { "", "", "" },
        { "ORDERNO", "MOV_ORDERS", "(ID > 0) and (ORDERTYPE = 1)" },
        { "ORDERNO", "MOV_ORDERS", "(ID > 0) and (ORDERTYPE = 2)" },
        { "DELNO", "MOV_DELIVERIES", "(ID > 0)" },
        { "INVNO", "MOV_INVOICES", "(ID > 0)" },
        { "PURCHASENO", "MOV_PURCHASE", "(ID > 0)" },
    };
    // Keeps the index into abfragen within bounds.
    if (kreis < nkKunden || kreis > nkBestellungen)
        return 0;
    QString wert;
    // The cast is needed because article numbers can be text. The pattern keeps out values it
    // would fail on, and the limit of 18 digits keeps the result inside a bigint, whose largest
    // value has 19. An ARTNO of 0012 counts as 12.
    if (kreis == nkArtikel) {
        // only numbers made of digits count, compared as numbers ("1000" beats "999")
        DataModuleMain->ErmittleWert_String(transaktion, QStringLiteral("max(cast(ARTNO as bigint)) as MAX_VORGANGSNR"),
            QStringLiteral("BAS_ARTICLES"),
            QStringLiteral("(ID > 0) and (ARTNO similar to :MUSTER) and (char_length(ARTNO) <= 18)"), wert,
            { { QStringLiteral("MUSTER"), QStringLiteral("[0-9]+") } });
    } else {
        const Abfrage& a = abfragen[kreis];
        DataModuleMain->ErmittleWert_String(transaktion,
            QStringLiteral("max(%1) as MAX_VORGANGSNR").arg(QLatin1String(a.spalte)), QLatin1String(a.tabelle),
            QLatin1String(a.bedingung), wert);
    }
    // An empty or non-numeric result leaves ok false and counts as no number in use.
    bool ok = false;
    const qint64 n = wert.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

// Takes the page and the way to bring it forward from the form's group kgNummernkreise and leaves
// the rest to the other constructor. The lambda keeps a reference to form, so form must outlive
// this step.
TNummernkreiseSchritt::TNummernkreiseSchritt(TFO_KonfigurationFirmendaten01& form, TFO_KonfigurationFirmendatenDM& dm)
    : TNummernkreiseSchritt(
        form.GruppenSeite(kgNummernkreise), dm, [&form] { form.GroupBarUmschalten(kgNummernkreise); })
{
}

// zeigen brings the page holding this step into view when an entry is refused or a write fails; it
// may be empty. The order in which tabs are added matters, because StartwertPruefen computes the
// tab index from the range.
TNummernkreiseSchritt::TNummernkreiseSchritt(
    QWidget* seite, TFO_KonfigurationFirmendatenDM& dm, std::function<void()> zeigen)
    : dm_(dm)
    , zeigen_(std::move(zeigen))
{
    auto* layout = new QVBoxLayout(seite);
    layout->setContentsMargins(0, 0, 0, 0);
    Tabs = new QTabWidget(seite);
    Tabs->setObjectName(QStringLiteral("RzPageControlNummernkreise"));
    layout->addWidget(Tabs);

    // customers and suppliers
    {
        auto* tab = new QWidget(Tabs);
        auto* v = new QVBoxLayout(tab);
        auto* info = new QLabel(QStringLiteral(
            "Die Nummern für Kunden und Lieferanten werden fortlaufend vergeben. Beim Anlegen eines neuen Kunden bzw. "
            "Lieferanten wird automatisch die nächste freie Nummer ermittelt und vorgeschlagen. Diese Nummer kann "
            "geändert werden, muss aber eindeutig sein, d.h. es darf keine doppelten Nummern geben."));
        info->setWordWrap(true);
        v->addWidget(info);
        // feld and box are references to the member pointers, so each call stores its new widgets
        // in the step itself. Qt's parent relation owns the widgets, so nothing here has to delete
        // them.
        auto gruppe = [&](const QString& titel, QLineEdit*& feld, const QString& feldName, QCheckBox*& box,
                          const QString& boxText, const QString& boxName) {
            auto* g = new QGroupBox(titel, tab);
            auto* gl = new QGridLayout(g);
            gl->addWidget(new QLabel(QStringLiteral("Startwert:"), g), 0, 0);
            feld = startFeld(g, feldName);
            gl->addWidget(feld, 0, 1);
            box = new QCheckBox(boxText, g);
            box->setObjectName(boxName);
            gl->addWidget(box, 1, 0, 1, 3);
            gl->setColumnStretch(2, 1);
            v->addWidget(g);
        };
        gruppe(QStringLiteral(" Kundennummern "), StartwertKundennummern,
            QStringLiteral("RzNumericEditStartwertKundennummern"), KundeGleichDebitor,
            QStringLiteral("Kundennummer ist gleich Debitorennummer"), QStringLiteral("cxCheckBoxKundeGleichDebitor"));
        gruppe(QStringLiteral(" Lieferantennummern "), StartwertLieferantennummern,
            QStringLiteral("RzNumericEditStartwertLieferantennummern"), LieferantGleichKreditor,
            QStringLiteral("Lieferantennummer ist gleich Kreditorennummer"),
            QStringLiteral("cxCheckBoxLieferantGleichKreditor"));
        v->addStretch(1);
        Tabs->addTab(tab, QStringLiteral("Kunden / Lieferanten"));
    }

    // articles
    {
        auto* tab = new QWidget(Tabs);
        auto* v = new QVBoxLayout(tab);
        ArtikelnummerAlphanumerisch = new QRadioButton(QStringLiteral("Alphanumerisch"), tab);
        ArtikelnummerAlphanumerisch->setObjectName(QStringLiteral("RzRadioButtonArtikelnummerAlphanumerisch"));
        ArtikelnummerNumerisch = new QRadioButton(QStringLiteral("Numerisch"), tab);
        ArtikelnummerNumerisch->setObjectName(QStringLiteral("RzRadioButtonArtikelnummerNumerisch"));
        v->addWidget(ArtikelnummerAlphanumerisch);
        v->addWidget(ArtikelnummerNumerisch);
        auto* zeile = new QHBoxLayout;
        zeile->addWidget(new QLabel(QStringLiteral("Startwert für numerische Artikelnummern:"), tab));
        StartwertArtikelnummern = startFeld(tab, QStringLiteral("RzNumericEditStartwertArtikelnummern"));
        zeile->addWidget(StartwertArtikelnummern);
        zeile->addStretch(1);
        v->addLayout(zeile);
        auto* warnung = new QLabel(QStringLiteral(
            "Achtung: Bei alphanumerischer Artikelnnummer kann beim Neuanlegen eines Artikels keine Nummer "
            "vorgeschlagen werden. Sollten Sie nicht an andere Zeichen als Ziffern gebunden sein, sollten Sie die "
            "numerische Variante wählen."));
        warnung->setWordWrap(true);
        v->addWidget(warnung);
        v->addStretch(1);
        QObject::connect(ArtikelnummerNumerisch, &QRadioButton::toggled, StartwertArtikelnummern, &QWidget::setEnabled);
        Tabs->addTab(tab, QStringLiteral("Artikel"));
    }

    for (int i = 0; i < int(kBelegKreise.size()); ++i)
        belegKreisAufbauen(i);
}

// Builds the tab of one document kind and stores its controls in Belege[index]. Object names are
// put together from k.control and the scheme name: index 1 with s = 2 gives
// RzRadioButton_NRKreisAuftraegeTag.
void TNummernkreiseSchritt::belegKreisAufbauen(int index)
{
    const TBelegKreis& k = kBelegKreise[size_t(index)];
    TBelegKreisFelder& f = Belege[size_t(index)];
    const QString ctl = QString::fromLatin1(k.control);
    auto* tab = new QWidget(Tabs);
    auto* g = new QGridLayout(tab);
    auto* knoepfe = new QButtonGroup(tab);
    for (int s = 0; s < 4; ++s) {
        f.Schema[size_t(s)] = new QRadioButton(QString::fromUtf8(kSchemaText[s]), tab);
        f.Schema[size_t(s)]->setObjectName(
            QStringLiteral("RzRadioButton_NRKreis%1%2").arg(ctl, QLatin1String(kSchemaName[s])));
        // The ids equal the stored schemes 1 to 4, though the click handler below ignores them and
        // lets freigeben look at the buttons.
        knoepfe->addButton(f.Schema[size_t(s)], s + 1);
        auto* erklaerung = new QLabel(schemaErklaerung(s, k), tab);
        erklaerung->setWordWrap(true);
        erklaerung->setIndent(20);
        // Each scheme takes two rows, button and explanation. The last one, s = 3, fills rows 6
        // and 7, which is why the start value begins in row 8.
        g->addWidget(f.Schema[size_t(s)], 2 * s, 0, 1, 3);
        g->addWidget(erklaerung, 2 * s + 1, 0, 1, 3);
    }
    g->addWidget(new QLabel(QStringLiteral("Startwert:"), tab), 8, 0);
    f.Startwert = startFeld(tab, QStringLiteral("RzNumericEdit_NRKreis%1Startwert").arg(ctl));
    g->addWidget(f.Startwert, 8, 1);
    g->addWidget(new QLabel(QStringLiteral("Anzahl Stellen:"), tab), 9, 0);
    f.Stellen = new QSpinBox(tab);
    f.Stellen->setObjectName(QStringLiteral("RzSpinEdit_NRKreis%1Jahr").arg(ctl));
    // These limits have to agree with the clamp in auslesen.
    f.Stellen->setRange(1, 6);
    f.Stellen->setValue(4);
    f.Stellen->setMaximumWidth(60);
    g->addWidget(f.Stellen, 9, 1);
    g->setColumnStretch(2, 1);
    g->setRowStretch(10, 1);
    // idClicked reports clicks by the user but not calls of setChecked, so auslesen has to call
    // freigeben itself after ticking a button.
    QObject::connect(knoepfe, &QButtonGroup::idClicked, tab, [this, index](int) { freigeben(index); });
    Tabs->addTab(tab, QString::fromUtf8(k.name));
}

// The start value is open only for the plain running number and the digit count only for the
// yearly one; with the day and month schemes both are closed. Disabling keeps the contents, which
// are still checked and saved.
void TNummernkreiseSchritt::freigeben(int index)
{
    TBelegKreisFelder& f = Belege[size_t(index)];
    f.Startwert->setEnabled(f.Schema[0]->isChecked());
    f.Stellen->setEnabled(f.Schema[1]->isChecked());
}

// Document ranges are found by their distance from nkAngebote, so Bestellungen leads to Belege[4].
// An unknown range gives null, which StartwertPruefen treats as nothing to check.
QLineEdit* TNummernkreiseSchritt::StartFeld(int kreis) const
{
    switch (kreis) {
    case nkKunden:
        return StartwertKundennummern;
    case nkLieferanten:
        return StartwertLieferantennummern;
    case nkArtikel:
        return StartwertArtikelnummern;
    default:
        return kreis > nkArtikel && kreis <= nkBestellungen ? Belege[size_t(kreis - nkAngebote)].Startwert : nullptr;
    }
}

// Proposes the larger of the stored start value and the highest number in use plus one, and notes
// the latter in minimum_ for StartwertPruefen. With 1000 stored and 1119 in use, both minimum and
// result are 1120; with 5000 stored the result is 5000 and the minimum remains 1120. The default
// branch indexes kBelegKreise directly, so kreis must be a known range.
int TNummernkreiseSchritt::StartwertErmitteln(int kreis)
{
    const TAnwendungsparameter& p = parameter();
    int gespeichert = 0;
    switch (kreis) {
    case nkKunden:
        gespeichert = p.NummernKreisKundenStartwert;
        break;
    case nkLieferanten:
        gespeichert = p.NummernKreisLieferantenStartwert;
        break;
    case nkArtikel:
        gespeichert = p.NummernKreisArtikelStartwert;
        break;
    default:
        gespeichert = p.*kBelegKreise[size_t(kreis - nkAngebote)].start;
    }
    const int minimum = alsStart(HoechsteNummer(dm_.Transaktion, kreis) + 1);
    minimum_[size_t(kreis)] = minimum;
    return std::max(gespeichert, minimum);
}

// A failing query ends the reading with a message and false; fields filled up to then keep their
// new contents.
bool TNummernkreiseSchritt::auslesen()
{
    try {
        const TAnwendungsparameter& p = parameter();
        StartwertKundennummern->setText(QString::number(StartwertErmitteln(nkKunden)));
        KundeGleichDebitor->setChecked(p.FibuDebitorNummerGleichKundenNummer);
        StartwertLieferantennummern->setText(QString::number(StartwertErmitteln(nkLieferanten)));
        LieferantGleichKreditor->setChecked(p.FibuKreditorNummerGleichLieferantenNummer);
        ArtikelnummerAlphanumerisch->setChecked(p.AlphanumerischeArtikelnummer);
        ArtikelnummerNumerisch->setChecked(!p.AlphanumerischeArtikelnummer);
        // Set explicitly because toggled fires only on a change: if the numeric button was
        // unticked and stays so, the connection would leave the field enabled. The start value
        // itself is looked up only for numeric article numbers.
        StartwertArtikelnummern->setEnabled(!p.AlphanumerischeArtikelnummer);
        if (!p.AlphanumerischeArtikelnummer)
            StartwertArtikelnummern->setText(QString::number(StartwertErmitteln(nkArtikel)));
        for (int i = 0; i < int(kBelegKreise.size()); ++i) {
            const TBelegKreis& k = kBelegKreise[size_t(i)];
            TBelegKreisFelder& f = Belege[size_t(i)];
            // A stored value outside 1 to 4 matches no button, and belegKreisSpeichern falls back
            // to 1 if none is ticked.
            const int schema = p.*k.schema;
            for (int s = 0; s < 4; ++s)
                f.Schema[size_t(s)]->setChecked(schema == s + 1);
            f.Startwert->setText(QString::number(StartwertErmitteln(nkAngebote + i)));
            // A stored digit count of 0 shows as 1 and is written back as 1 on saving.
            f.Stellen->setValue(std::clamp(p.*k.stellen, 1, 6));
            freigeben(i);
        }
        return true;
    } catch (const std::exception&) {
        MeldungAnzeigen(
            QStringLiteral("Es ist ein Fehler beim Auslesen der Einstellungen für Nummernkreise aufgetreten!"));
        return false;
    }
}

// Refuses a start value below the minimum, since it would lead back into numbers already given
// out. With a minimum of 1120, an entry of 1000 brings a hint naming 1119 as the last number and
// 1120 as the next, and the field is set to 1120. The result is still false, so the user sees the
// corrected value and has to confirm again.
bool TNummernkreiseSchritt::StartwertPruefen(int kreis)
{
    if (kreis == nkArtikel && !ArtikelnummerNumerisch->isChecked())
        return true;
    QLineEdit* feld = StartFeld(kreis);
    // Zero here means that no minimum was determined for the range, so there is nothing to compare
    // with.
    const int minimum = minimum_[size_t(kreis)];
    if (!feld || minimum <= 0)
        return true;
    // An empty or unreadable text leaves ok false and is refused just like a number that is too
    // small.
    bool ok = false;
    const qint64 wert = feld->text().trimmed().toLongLong(&ok);
    if (ok && wert >= minimum)
        return true;
    const QString wort = QString::fromLatin1(kNummernWort[kreis]);
    HinweisAnzeigen(QStringLiteral("Der Startwert darf nicht kleiner als die zuletzt von Ihnen vergebene %1 sein!"
                                   "\n\r\n\rDie letzte %1 ist: %2.  Nächstmögliche %1 ist somit: %3")
                        .arg(wort)
                        .arg(minimum - 1)
                        .arg(minimum));
    // The surrounding page has to come forward first, because a field that is not visible gets no
    // focus below.
    if (zeigen_)
        zeigen_();
    // Customers and suppliers share tab 0, articles have tab 1, and documents follow from tab 2:
    // Bestellungen, four after nkAngebote, is on tab 6.
    Tabs->setCurrentIndex(kreis <= nkLieferanten ? 0 : kreis == nkArtikel ? 1 : kreis - nkAngebote + 2);
    feld->setText(QString::number(minimum));
    // Document ranges are checked under every scheme, so the field may be disabled at this point
    // and unable to take the focus.
    if (feld->isVisible() && feld->isEnabled())
        feld->setFocus();
    return false;
}

// Writes nothing to the database and ends at the first refusal, so the user deals with one range
// at a time.
bool TNummernkreiseSchritt::pruefen()
{
    for (int kreis = nkKunden; kreis <= nkBestellungen; ++kreis)
        if (!StartwertPruefen(kreis))
            return false;
    return true;
}

// Reports success only for a result of exactly 1. A function set in
// KonfigurationFirmendatenDienste takes the place of the write through DataModuleMain.
bool TNummernkreiseSchritt::optionSchreiben(int id, const QString& wert)
{
    if (auto& f = KonfigurationFirmendatenDienste().OptionSchreiben)
        return f(dm_.Transaktion, id, wert) == 1;
    return DataModuleMain->SchreibeOptionsWert(dm_.Transaktion, id, wert) == 1;
}

// Writes all three options whatever scheme is chosen, so the contents of a disabled field are kept
// for a later change of scheme. The chain ends at the first failed write.
bool TNummernkreiseSchritt::belegKreisSpeichern(int index)
{
    const TBelegKreis& k = kBelegKreise[size_t(index)];
    const TBelegKreisFelder& f = Belege[size_t(index)];
    // The plain scheme applies when no button is ticked.
    int schema = 1;
    for (int s = 0; s < 4; ++s)
        if (f.Schema[size_t(s)]->isChecked())
            schema = s + 1;
    return optionSchreiben(k.optionSchema, QString::number(schema))
        && optionSchreiben(k.optionStart, f.Startwert->text().trimmed())
        && optionSchreiben(k.optionStellen, QString::number(f.Stellen->value()));
}

namespace {

// Any answer other than Yes leaves the existing customer or supplier records as they are.
bool frageNachfuehren(const QString& text)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Question;
    r.caption = QStringLiteral("Einstellungen wurden geändert...");
    r.text = text;
    r.buttons = ui::buttons(ui::Yes, ui::No);
    return ui::showMessage(r) == ui::Yes;
}

} // namespace

// Saves partners, articles and documents in turn and stops at the first failure. What was written
// before it stays in the transaction, so the caller has to decide on commit or rollback. The
// parameters in memory are only read here and have to be loaded again to show the new values.
bool TNummernkreiseSchritt::speichern()
{
    TAnwendungsparameter& p = parameter();
    // Returns false so that a failing step can show its message and leave with a single return.
    auto fehler = [this](const QString& text) {
        if (zeigen_)
            zeigen_();
        MeldungAnzeigen(text);
        return false;
    };
    try {
        // customers, then suppliers: the start, the question when the debtor numbers start to follow
        struct Partner
        {
            QLineEdit* feld;
            QCheckBox* box;
            bool vorher;
            int optionStart, optionFlag;
            const char *frage, *tabelle, *zuweisung, *fehler;
        };
        // The earlier state of each flag is taken from the parameters in memory, to be compared
        // with the box in the loop below.
        const Partner partner[2] = {
            { StartwertKundennummern, KundeGleichDebitor, p.FibuDebitorNummerGleichKundenNummer, 1, 565,
                "Sie haben bestimmt, dass bei Kunden die Debitorennummer aus der Kundennummer übernommen werden "
                "soll.\n\r\n\rSollen nun bei allen Kunden die Debitorennummer gesetzt werden?",
                "BAS_CUSTOMERS", "DEBITORNO=CUSTNO",
                "Es ist ein Fehler beim Speichern der Einstellungen für Kundennummern aufgetreten!" },
            { StartwertLieferantennummern, LieferantGleichKreditor, p.FibuKreditorNummerGleichLieferantenNummer, 2, 566,
                "Sie haben bestimmt, dass bei Lieferanten die Kreditorennummer aus der Lieferantennummer übernommen "
                "werden soll.\n\r\n\rSollen nun bei allen Lieferanten die Kreditorennummer gesetzt werden?",
                "BAS_SUPPLIER", "KREDITORNO=SUPPNO",
                "Es ist ein Fehler beim Speichern der Einstellungen für Lieferantennummern aufgetreten!" },
        };
        // The question appears only when the box goes from cleared to ticked. Yes overwrites the
        // debtor or creditor number of the records with ID above 0 by the customer or supplier
        // number; No stores just the flag. ok links the steps, so the flag is not written after a
        // failed update.
        for (const Partner& t : partner) {
            bool ok = optionSchreiben(t.optionStart, t.feld->text().trimmed());
            if (ok && !t.vorher && t.box->isChecked() && frageNachfuehren(QString::fromUtf8(t.frage)))
                ok = DataModuleMain->SetzeWert(
                    dm_.Transaktion, QLatin1String(t.tabelle), QLatin1String(t.zuweisung), QStringLiteral("ID>0"));
            if (ok)
                ok = optionSchreiben(t.optionFlag, t.box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
            if (!ok)
                return fehler(QString::fromUtf8(t.fehler));
        }

        const bool alphanumerisch = ArtikelnummerAlphanumerisch->isChecked();
        // Option 47 is 1 for alphanumeric numbers. Option 48 is written only for numeric ones, so
        // a stored start value survives a change to alphanumeric.
        if (!optionSchreiben(47, alphanumerisch ? QStringLiteral("1") : QStringLiteral("0"))
            || (!alphanumerisch && !optionSchreiben(48, StartwertArtikelnummern->text().trimmed())))
            return fehler(QStringLiteral("Es ist ein Fehler beim Speichern der Einstellungen für Artikelnummern "
                                         "aufgetreten!"));

        for (int i = 0; i < int(kBelegKreise.size()); ++i)
            if (!belegKreisSpeichern(i))
                return fehler(QStringLiteral("Es ist ein Fehler beim Speichern des Nummernkreis für %1 aufgetreten!")
                                  .arg(QString::fromUtf8(kBelegKreise[size_t(i)].name)));
    } catch (const std::exception&) {
        // An exception from one of the writes ends like a failed write, with a message and false.
        return fehler(QStringLiteral("Es ist ein Fehler beim Speichern der Einstellungen für Nummernkreise "
                                     "aufgetreten!"));
    }
    return true;
}

// Does nothing while the global data module pointer is null, so that pointer has to be set before
// the call for the step to appear.
void NummernkreiseEinsetzen(TFO_KonfigurationFirmendaten01& form)
{
    if (FO_KonfigurationFirmendatenDM)
        form.SchrittSetzen(
            kgNummernkreise, std::make_unique<TNummernkreiseSchritt>(form, *FO_KonfigurationFirmendatenDM));
}
