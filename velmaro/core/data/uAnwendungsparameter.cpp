/*
 * Fills the parameter fields from numbered options and turns INI entries into typed switches and
 * PDF values. HoleDaten first runs HoleAlleFibuParameter, then converts the remaining options,
 * putting a fixed default where a text is no usable number, and copies several results into global
 * variables of the same name. The switch methods share istEins, nichtNull and schalterSetzen, so
 * whether a switch is on or off by default depends on which of the two tests its getter uses. The
 * PDF getters go through pdfWert, which also writes the default into the settings file when no
 * number is stored.
 */
#include "velmaro/core/data/uAnwendungsparameter.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/rtl/ProgramFolder.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uOptionenLeser.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDate>

#include <limits>
#include <map>
#include <stdexcept>

namespace {

// Section of the feature-switch file that holds the switches and the mail type; readers and
// writers must use the same one.
const QString Bereich = QStringLiteral("FUNKTIONSBEREICHE");

// Raw text of one option; the callers convert it and choose their own fallback.
QString option(int id)
{
    return OptionenLeser().Option(id);
}

// Returns the stored text unchanged. Whether an absent or odd entry means on or off is decided by
// istEins and nichtNull.
QString schalter(const char* key)
{
    return ReadINI(TAnwendungsparameter::FeatureSwitchDatei(), Bereich, QString::fromLatin1(key));
}

// Writes exactly "1" or "0", the two texts that istEins and nichtNull both understand, so a value
// that was set reads back the same with either test.
void schalterSetzen(const char* key, bool v)
{
    WriteINI(TAnwendungsparameter::FeatureSwitchDatei(), Bereich, QString::fromLatin1(key),
        v ? QStringLiteral("1") : QStringLiteral("0"));
}

// For switches that are off by default: "1" alone turns them on, while an empty text, "true" or
// "01" counts as off.
bool istEins(const char* key)
{
    return schalter(key) == QLatin1String("1");
}
// For switches that are on by default: "0" alone turns them off, so an empty text or any other
// entry counts as on. Exchanging this test for istEins would switch the function off in
// installations that never stored the key.
bool nichtNull(const char* key)
{
    return schalter(key) != QLatin1String("0");
}

// Returns the stored number. If the text is not a number, the default is written to the file and
// returned, so the next call finds a proper entry. The PDF getters therefore change the settings
// file although they are const.
int pdfWert(const char* key, int standard)
{
    const QString datei = ProgrammEinstellungsDatei();
    // Zero and negative numbers are accepted as stored; only a text that cannot be converted leads
    // to the default.
    int v = 0;
    if (alsInt(ReadINI(datei, kSystemKonfiguration, QString::fromLatin1(key)), v))
        return v;
    WriteINI(datei, kSystemKonfiguration, QString::fromLatin1(key), QString::number(standard));
    return standard;
}

// Stores the number without a range check, in the same section and file that pdfWert reads.
void pdfSetzen(const char* key, int v)
{
    WriteINI(ProgrammEinstellungsDatei(), kSystemKonfiguration, QString::fromLatin1(key), QString::number(v));
}

} // namespace

// One place for the path, so that reading and writing the switches cannot drift apart to different
// files.
QString TAnwendungsparameter::FeatureSwitchDatei()
{
    return ProgrammFeatureSwitchDatei();
}

// Returns 0.0 for a text that is not a number and reports that through ok. Callers need the flag
// to tell a stored rate of zero from an unreadable one: HoleDaten keeps the zero but replaces the
// unreadable text by its default.
double TAnwendungsparameter::SatzAusOption(const QString& text, bool* ok)
{
    // The options are shared by every workstation of the database, so the
    // stored text does not follow this machine's locale: rates are written
    // with a decimal comma ("19,00"), older rows with '#' or a point.
    const std::optional<double> v = rtl::StrToFloatStored(text);
    // Callers that do not care about the difference may pass a null pointer.
    if (ok)
        *ok = v.has_value();
    return v.value_or(0.0);
}

// Builds the number pattern for single prices: 0 decimals give "#,##0", 2 give "#,##0.00" and 4
// give "#,##0.0000".
QString TAnwendungsparameter::EinzelpreisformatFuer(unsigned char nachkommastellen)
{
    // Without this case the pattern would end in a bare decimal point.
    if (nachkommastellen == 0)
        return QStringLiteral("#,##0");
    return QStringLiteral("#,##0.") + QString(nachkommastellen, QLatin1Char('0'));
}

// Builds a selection entry from the rate with one decimal, " %", a tab and the number of the rate.
// Rate 7 with number 2 becomes the formatted 7, then " %", a tab and "2".
QString TAnwendungsparameter::HoleMehrwertSteuerSatzComboBox(double satz, int nummer)
{
    // An unused rate yields an empty text. This is the case for rates 3 and 4, which HoleDaten
    // sets to 0.
    if (satz <= 0)
        return QString();
    return rtl::FormatFloat(QStringLiteral("0.0"), satz) + QStringLiteral(" %\t") + QString::number(nummer);
}

// Collects the option rows 550 to 574 and row 50 first and assigns them to the fields afterwards.
// A field whose row is absent keeps its present value, so a second load does not reset it. The
// rows come from the option store of a running load if there is one, otherwise from a query of
// their own.
bool TAnwendungsparameter::HoleAlleFibuParameter()
{
    // Both ends of the range belong to it. The bank account lies outside and is fetched separately
    // in both branches; in the query its 50 is written out and must be changed together with this
    // constant.
    constexpr int Von = 550, Bis = 574, Bankverbindung = 50;
    // the rows of the bookkeeping options, from the options read for a load that runs
    std::map<int, QString> zeilen;
    // A null pointer means that no options are held in memory, for example when this method is
    // called outside HoleDaten.
    if (const std::map<int, QString>* vorrat = OptionenLeser().Vorrat()) {
        // The map is sorted by option number, so the walk starts at the first number from 550 on
        // and stops after 574 without looking at the other options.
        for (auto z = vorrat->lower_bound(Von); z != vorrat->end() && z->first <= Bis; ++z)
            zeilen.insert(*z);
        if (const auto z = vorrat->find(Bankverbindung); z != vorrat->end())
            zeilen.insert(*z);
    } else {
        // Reads on the connection and transaction of the option reader, so the rows belong to the
        // same view of the database as its other reads.
        fb::Cursor q(OptionenLeser().Verbindung(), &OptionenLeser().Transaktion());
        q.setSql(QStringLiteral("SELECT * FROM SYS_OPTIONS WHERE (ID>=:IDVON AND ID<=:IDBIS) or (ID = 50)"));
        q.paramByName(QStringLiteral("IDVON")).setInteger(Von);
        q.paramByName(QStringLiteral("IDBIS")).setInteger(Bis);
        // If a number occurred twice, emplace would keep the first row and ignore the later one.
        for (q.open(); !q.eof(); q.next())
            zeilen.emplace(q.fieldByName(QStringLiteral("ID")).asInteger(),
                q.fieldByName(QStringLiteral("OPTIONVALUE")).asString());
        q.close();
    }
    // A text that is not a number counts as account 0, the same value the fields start with.
    auto ganz = [](const QString& t) { return intOder(t, 0); };
    auto flag = [](const QString& t) { return t == QLatin1String("1"); };
    // The map runs in ascending order, so option 50 is handled before the bookkeeping rows. If it
    // throws, none of the accounts has been changed yet.
    for (const auto& [id, t] : zeilen) {
        switch (id) {
        case 50: {
            // converted without a guard: a value outside 16 bits stops the load
            const int v = ganz(t);
            // 32767 still passes, 32768 throws. A text that is not a number has already become 0
            // and does not throw.
            if (v < std::numeric_limits<short>::min() || v > std::numeric_limits<short>::max())
                throw std::out_of_range("Bereichsüberschreitung bei Option 50");
            StandardBankverbindung = short(v);
            break;
        }
        case 550:
            FibuKontoStandardKassenbuch = ganz(t);
            break;
        case 551:
            FibuKontoStandardDebitor = ganz(t);
            break;
        case 553:
            FibuKontoMwStSatz1 = ganz(t);
            break;
        case 554:
            FibuKontoMwStSatz2 = ganz(t);
            break;
        case 555:
            FibuKontoSkonti = ganz(t);
            break;
        case 556:
            FibuKontoZuschlaege = ganz(t);
            break;
        case 557:
            FibuKontoKreditkartenprovisionen = ganz(t);
            break;
        case 558:
            FibuKontoVorsteuerSatz1 = ganz(t);
            break;
        case 559:
            FibuKontoVorsteuerSatz2 = ganz(t);
            break;
        case 560:
            FibuKontoStandardKassenbuchausgaben = ganz(t);
            break;
        case 561:
            FibuKontoStandardKassenbucheinnahmen = ganz(t);
            break;
        case 562:
            FibuKontoStandardErloeseMwStFrei = ganz(t);
            break;
        case 563:
            FibuKontoStandardErloeseMwStSatz1 = ganz(t);
            break;
        case 564:
            FibuKontoStandardErloeseMwStSatz2 = ganz(t);
            break;
        case 565:
            FibuDebitorNummerGleichKundenNummer = flag(t);
            break;
        case 566:
            FibuKreditorNummerGleichLieferantenNummer = flag(t);
            break;
        case 567:
            // The recipient is taken over as text, without trimming or checking.
            FibuexportEMailEmpfaenger = t;
            break;
        case 568:
            FibuKontoBankgebuehren = ganz(t);
            break;
        case 569:
            // The stored text and the field count differently: "1" becomes 2 (received amounts),
            // everything else becomes 1 (agreed amounts). Code that writes this option has to
            // translate back.
            FibuVersteuerungsArt = t == QLatin1String("1") ? 2 : 1;
            break;
        case 570:
            FibuKontoIstVersteuerungErloeseMwStFrei = ganz(t);
            break;
        case 571:
            FibuKontoIstVersteuerungErloeseMwStSatz1 = ganz(t);
            break;
        case 572:
            FibuKontoIstVersteuerungErloeseMwStSatz2 = ganz(t);
            break;
        case 573:
            FibuKontoIstVersteuerungMwStSatz1 = ganz(t);
            break;
        case 574:
            FibuKontoIstVersteuerungMwStSatz2 = ganz(t);
            break;
        // Numbers of the range without a case of their own, such as 552, are read and ignored.
        default:
            break;
        }
    }
    // The year is set only when at least one row was found; otherwise AktuellesBuchungsjahr keeps
    // its value, which is 0 in a new object.
    if (!zeilen.empty()) {
        int jahr = 0;
        // The range is tested before the narrowing cast. "2031" is taken as it stands, while an
        // empty text or 40000 leads to the current calendar year.
        if (alsInt(option(14), jahr) && jahr >= std::numeric_limits<short>::min()
            && jahr <= std::numeric_limits<short>::max())
            AktuellesBuchungsjahr = short(jahr);
        else
            AktuellesBuchungsjahr = short(QDate::currentDate().year());
    }
    return false;
}

// Loads the whole snapshot anew, and a repeated call overwrites the earlier values. The
// bookkeeping part runs first, so a std::out_of_range from option 50 leaves the VAT rates and
// everything after them as they were. Where a global variable of the same name exists, it is set
// right after the field; whoever adds such a pair must keep both assignments together.
void TAnwendungsparameter::HoleDaten()
{
    // the options below come from one read of the option table
    const TOptionenVorrat vorrat;
    // bookkeeping values
    HoleAlleFibuParameter();

    // VAT rates
    {
        // The flag separates "no number" from zero: "19,00" gives 19.0, "0" stays 0, and an
        // unreadable text gives 16.0.
        bool ok = false;
        const double v = SatzAusOption(option(55), &ok);
        MehrwertSteuerSatz1 = ok ? v : 16.0;
    }
    {
        // Same rule as for the first rate, with 7.0 as the default.
        bool ok = false;
        const double v = SatzAusOption(option(56), &ok);
        MehrwertSteuerSatz2 = ok ? v : 7.0;
    }
    ::MehrwertSteuerSatz1 = MehrwertSteuerSatz1;
    ::MehrwertSteuerSatz2 = MehrwertSteuerSatz2;

    // the third and fourth VAT rates are not used
    MehrwertSteuerSatz3 = 0;
    MehrwertSteuerSatz4 = 0;

    // default rate
    const QString satz = option(57);
    // The raw text is kept beside the number derived from it.
    StandardMwStSatzText = satz;
    // "VAT2" in exactly this spelling selects rate 2; any other text, an empty one included,
    // selects rate 1.
    StandardMwStSatz = satz == QLatin1String("VAT2") ? 2 : 1;

    // the decimals of prices and the default bank account
    {
        // Sets the account again from the same option. A value outside 16 bits becomes 0 here,
        // whereas HoleAlleFibuParameter throws for it.
        const int v = intOder(option(50), 0);
        StandardBankverbindung
            = (v >= std::numeric_limits<short>::min() && v <= std::numeric_limits<short>::max()) ? short(v) : short(0);
    }
    // Default fees of the four dunning levels. The three parallel sequences are tied by the index:
    // i = 2 reads option 20 into KostenMahnstufe3 and falls back to 15.0.
    const double mahn[4] = { 5.0, 10.0, 15.0, 20.0 };
    double* kosten[4] = { &KostenMahnstufe1, &KostenMahnstufe2, &KostenMahnstufe3, &KostenMahnstufe4 };
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Fees are parsed like the VAT rates, so a decimal comma works and a stored 0 means no fee
        // instead of the default.
        const double v = SatzAusOption(option(18 + i), &ok);
        *kosten[i] = ok ? v : mahn[i];
    }
    // From here on, whole-number options fall back to 0 when their text cannot be converted.
    StandardZahlungsArt = intOder(option(7), 0);
    StandardLieferbedingung = intOder(option(6), 0);
    StandardLieferzeitInTagen = intOder(option(49), 0);
    ::StandardLieferzeitInTagen = StandardLieferzeitInTagen;
    StandardEinheit = intOder(option(52), 0);
    // This option is stored as a word and compared without regard to case, so "True" counts; "1"
    // does not, unlike option 47.
    SchweizerRundungVerwenden = option(60).toLower() == QLatin1String("true");
    ::SchweizerRundungVerwenden = SchweizerRundungVerwenden;
    Waehrung = option(54);
    ::Waehrung = Waehrung;
    Preisformat = option(58);
    ::Preisformat = Preisformat;
    PreisformatKurz = option(59);
    ::PreisformatKurz = PreisformatKurz;
    MandantLaenderKennung = option(61);
    {
        // Checked before the cast to one byte: 256 would otherwise wrap around to 0 and 257 to 1.
        // Values outside 0 to 255 become 0.
        const int v = intOder(option(53), 0);
        Preisart = (v >= 0 && v <= 255) ? static_cast<unsigned char>(v) : 0;
        ::Preisart = Preisart;
    }
    {
        int v = 0;
        // An unreadable or out-of-range number of decimals becomes 2, while a stored 0 is valid
        // and means prices without decimals. It must be set before Einzelpreisformat, which is
        // built from it.
        AnzahlNachkommastellen = (alsInt(option(62), v) && v >= 0 && v <= 255) ? static_cast<unsigned char>(v) : 2;
    }

    // the format of single prices
    Einzelpreisformat = EinzelpreisformatFuer(AnzahlNachkommastellen);
    ::Einzelpreisformat = Einzelpreisformat;

    // article numbers and their number range
    AlphanumerischeArtikelnummer = option(47) == QLatin1String("1");
    ::AlphanumerischeArtikelnummer = AlphanumerischeArtikelnummer;
    // Number ranges of articles, customers and suppliers start at 1000 if nothing usable is
    // stored.
    NummernKreisArtikelStartwert = intOder(option(48), 1000);
    NummernKreisKundenStartwert = intOder(option(1), 1000);
    NummernKreisLieferantenStartwert = intOder(option(2), 1000);
    // Describes one document number range: three target fields of this object and the options they
    // are loaded from.
    struct Kreis
    {
        int *art, *start, *stellen;
        int idArt, idStart, idStellen;
    };
    // The option numbers follow no common step and are therefore listed one by one. For offers,
    // option 27 goes to the kind, 29 to the start value and 39 to the number of digits. A new
    // document type needs one more row here.
    const Kreis kreise[] = {
        { &NummernKreisAngebote, &NummernKreisAngeboteStartwert, &NummernKreisAngeboteAnzahlStellen, 27, 29, 39 },
        { &NummernKreisAuftraege, &NummernKreisAuftraegeStartwert, &NummernKreisAuftraegeAnzahlStellen, 30, 32, 41 },
        { &NummernKreisLieferscheine, &NummernKreisLieferscheineStartwert, &NummernKreisLieferscheineAnzahlStellen, 33,
            35, 43 },
        { &NummernKreisRechnungen, &NummernKreisRechnungenStartwert, &NummernKreisRechnungenAnzahlStellen, 36, 38, 45 },
        { &NummernKreisBestellungen, &NummernKreisBestellungenStartwert, &NummernKreisBestellungenAnzahlStellen, 3, 4,
            5 },
    };
    // The fallbacks 3, 1 and 2 equal the initial values of the fields in the header; change them
    // in both places.
    for (const Kreis& k : kreise) {
        *k.art = intOder(option(k.idArt), 3);
        *k.start = intOder(option(k.idStart), 1);
        *k.stellen = intOder(option(k.idStellen), 2);
    }
}

// Tells whether the article descriptions and notes are short enough to be handled as strings. The
// answer depends on the present contents of the table and can change with the next article saved.
bool TAnwendungsparameter::ArtikelStringStattMemoMoeglich() const
{
    // Leaves before the queries, so F_BLOBSIZE is not called when this switch is on.
    if (LinuxDBServer())
        return false;
    const int beschreibung = OptionenLeser().Ganzzahl(
        QStringLiteral("max(F_BLOBSIZE(BAS_ARTICLES.DESCRIPTION))"), QStringLiteral("BAS_ARTICLES"), QString());
    const int notiz = OptionenLeser().Ganzzahl(
        QStringLiteral("max(F_BLOBSIZE(BAS_ARTICLES.NOTES))"), QStringLiteral("BAS_ARTICLES"), QString());
    // Both columns have to fit: a longest text of 1024 still qualifies, 1025 in either column does
    // not.
    return beschreibung < 1025 && notiz < 1025;
}

// --- function switches ---------------------------------------------------------------

bool TAnwendungsparameter::Lastschriften() const
{
    return nichtNull("FUNKTIONSBEREICH_LASTSCHRIFTEN");
}
void TAnwendungsparameter::SetLastschriften(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_LASTSCHRIFTEN", v);
}
// Off unless "1" is stored, because the getter uses istEins.
bool TAnwendungsparameter::Fibukonten() const
{
    return istEins("FUNKTIONSBEREICH_FIBUKONTEN");
}
void TAnwendungsparameter::SetFibukonten(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_FIBUKONTEN", v);
}
bool TAnwendungsparameter::Spaltenwaehlen() const
{
    return nichtNull("FUNKTIONSBEREICH_SPALTENWAEHLEN");
}
void TAnwendungsparameter::SetSpaltenwaehlen(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_SPALTENWAEHLEN", v);
}
bool TAnwendungsparameter::Tapi() const
{
    return nichtNull("FUNKTIONSBEREICH_TAPI");
}
void TAnwendungsparameter::SetTapi(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_TAPI", v);
}
bool TAnwendungsparameter::EingabeKundennummer() const
{
    return istEins("FUNKTIONSBEREICH_EINGABE_KUNDENNUMMER");
}
void TAnwendungsparameter::SetEingabeKundennummer(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_EINGABE_KUNDENNUMMER", v);
}
bool TAnwendungsparameter::EingabeLieferantennummer() const
{
    return istEins("FUNKTIONSBEREICH_EINGABE_LIEFERANTENNUMMER");
}
void TAnwendungsparameter::SetEingabeLieferantennummer(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_EINGABE_LIEFERANTENNUMMER", v);
}
bool TAnwendungsparameter::DebitorNummerVorschlagKundennummer() const
{
    return istEins("FUNKTIONSBEREICH_DEBITORNR_VORSCHLAG_KUNDENR");
}
void TAnwendungsparameter::SetDebitorNummerVorschlagKundennummer(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_DEBITORNR_VORSCHLAG_KUNDENR", v);
}
bool TAnwendungsparameter::KreditorNummerVorschlagLieferantennummer() const
{
    return istEins("FUNKTIONSBEREICH_KREDITORNR_VORSCHLAG_LIEFERANTENNR");
}
void TAnwendungsparameter::SetKreditorNummerVorschlagLieferantennummer(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_KREDITORNR_VORSCHLAG_LIEFERANTENNR", v);
}
bool TAnwendungsparameter::ListenReportsBearbeiten() const
{
    return istEins("FUNKTIONSBEREICH_LISTENREPORTSBEARBEITEN");
}
void TAnwendungsparameter::SetListenReportsBearbeiten(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_LISTENREPORTSBEARBEITEN", v);
}
bool TAnwendungsparameter::LinuxDBServer() const
{
    return istEins("FUNKTIONSBEREICH_LINUXDBSERVER");
}
void TAnwendungsparameter::SetLinuxDBServer(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_LINUXDBSERVER", v);
}
bool TAnwendungsparameter::DatenExport_IBO() const
{
    return nichtNull("FUNKTIONSBEREICH_DATENEXPORT_IBO");
}
void TAnwendungsparameter::SetDatenExport_IBO(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_DATENEXPORT_IBO", v);
}
bool TAnwendungsparameter::QueryBuilder() const
{
    return istEins("FUNKTIONSBEREICH_QUERYBUILDER");
}
void TAnwendungsparameter::SetQueryBuilder(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_QUERYBUILDER", v);
}
bool TAnwendungsparameter::VornameBeiFirmenEingeben() const
{
    return istEins("FUNKTIONSBEREICH_VORNAME_BEI_FIRMEN");
}
void TAnwendungsparameter::SetVornameBeiFirmenEingeben(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_VORNAME_BEI_FIRMEN", v);
}
bool TAnwendungsparameter::AnschriftformateBearbeiten() const
{
    return istEins("FUNKTIONSBEREICH_ANSCHRIFTFORMATEBEARBEITEN");
}
void TAnwendungsparameter::SetAnschriftformateBearbeiten(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_ANSCHRIFTFORMATEBEARBEITEN", v);
}
bool TAnwendungsparameter::KalenderOutlookExchange() const
{
    return istEins("FUNKTIONSBEREICH_KALENDER_OUTLOOK_EXCHANGE");
}
void TAnwendungsparameter::SetKalenderOutlookExchange(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_KALENDER_OUTLOOK_EXCHANGE", v);
}
bool TAnwendungsparameter::PreisMengenGenau() const
{
    return istEins("FUNKTIONSBEREICH_PREIS_MENGEN_GENAU");
}
void TAnwendungsparameter::SetPreisMengenGenau(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_PREIS_MENGEN_GENAU", v);
}
// Reading has a side effect: if the switch is on, the key is written as "1", so an absent or odd
// entry becomes explicit. A stored "0" is left alone.
bool TAnwendungsparameter::SicherungVorUpdate() const
{
    const bool an = nichtNull("FUNKTIONSBEREICH_SICHERUNG_VOR_UPDATE");
    if (an)
        schalterSetzen("FUNKTIONSBEREICH_SICHERUNG_VOR_UPDATE", true);
    return an;
}
void TAnwendungsparameter::SetSicherungVorUpdate(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_SICHERUNG_VOR_UPDATE", v);
}
bool TAnwendungsparameter::WebshopArtikelPflege() const
{
    return istEins("FUNKTIONSBEREICH_WEBSHOP_ARTIKEL");
}
bool TAnwendungsparameter::WebshopKundenPflege() const
{
    return istEins("FUNKTIONSBEREICH_WEBSHOP_KUNDEN");
}
void TAnwendungsparameter::SetSMS(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_SMS", v);
}
void TAnwendungsparameter::SetAutoUpdate(bool v)
{
    schalterSetzen("FUNKTIONSBEREICH_AUTOUPDATE", v);
}

// Accepts a single character from 2 to 7. Everything else, such as an empty text, "1", "8" or
// "12", gives 1.
short TAnwendungsparameter::EMailArt() const
{
    const QString t = schalter("FUNKTIONSBEREICH_EMAILART");
    if (t.size() == 1 && t[0] >= QLatin1Char('2') && t[0] <= QLatin1Char('7'))
        return short(t[0].unicode() - '0');
    return 1;
}

// Numbers outside 1 to 7 are ignored and the stored entry stays, so the file receives only values
// that EMailArt can read back.
void TAnwendungsparameter::SetEMailArt(short v)
{
    if (v >= 1 && v <= 7)
        WriteINI(FeatureSwitchDatei(), Bereich, QStringLiteral("FUNKTIONSBEREICH_EMAILART"), QString::number(v));
}

// --- PDF settings ------------------------------------------------------------------------

int TAnwendungsparameter::PDF_DPI_Export() const
{
    return pdfWert("PDF_DPI_Export", 96);
}
void TAnwendungsparameter::SetPDF_DPI_Export(int v)
{
    pdfSetzen("PDF_DPI_Export", v);
}
int TAnwendungsparameter::PDF_DPI_Mail() const
{
    return pdfWert("PDF_DPI_Mail", 96);
}
void TAnwendungsparameter::SetPDF_DPI_Mail(int v)
{
    pdfSetzen("PDF_DPI_Mail", v);
}
int TAnwendungsparameter::PDF_DPI_Archiv() const
{
    return pdfWert("PDF_DPI_Archiv", 96);
}
void TAnwendungsparameter::SetPDF_DPI_Archiv(int v)
{
    pdfSetzen("PDF_DPI_Archiv", v);
}
int TAnwendungsparameter::PDF_Format_Export() const
{
    return pdfWert("PDF_Format_Export", 16);
}
void TAnwendungsparameter::SetPDF_Format_Export(int v)
{
    pdfSetzen("PDF_Format_Export", v);
}
int TAnwendungsparameter::PDF_Format_Mail() const
{
    return pdfWert("PDF_Format_Mail", 16);
}
void TAnwendungsparameter::SetPDF_Format_Mail(int v)
{
    pdfSetzen("PDF_Format_Mail", v);
}
// The archive has its own default format, 1, where export and mail use 16.
int TAnwendungsparameter::PDF_Format_Archiv() const
{
    return pdfWert("PDF_Format_Archiv", 1);
}
void TAnwendungsparameter::SetPDF_Format_Archiv(int v)
{
    pdfSetzen("PDF_Format_Archiv", v);
}
