/*
 * Creates, checks and writes article rows and derives the texts, numbers and file paths belonging
 * to them. A new row gets its defaults from the program options and, with numeric numbering, a
 * proposed number, which is stored as the last one used only by a separate call. Later changes are
 * laid over the stored row, checked as a whole, written, and followed by a refresh of the default
 * price from the price list. Database changes run in the caller's transaction and are not
 * committed here.
 */
#include "velmaro/articles/uArtikelStamm.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/articles/uArtikelMeldung.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/partners/uDokumenteOrdner.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

namespace {

// The option numbers are keys to stored settings; changing one makes the program read a different
// setting.
constexpr int OptionAlphanumerisch = 47;
constexpr int OptionArtikelnummer = 48;
constexpr int OptionStandardEinheit = 52;
constexpr int OptionMwStSatz1 = 55;
constexpr int OptionMwStSatz2 = 56;
constexpr int OptionStandardMwSt = 57;
// Starting point when the option holds no usable number.
constexpr int ErsteArtikelnummer = 1000;
constexpr int StandardWiederbeschaffung = 14;

fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

// The option stores the decimal separator as '#': "7#5" becomes "7,5 %".
QString mwstText(int option)
{
    return DataModuleMain->HoleOptionsWert(option).replace(QLatin1Char('#'), QLatin1Char(',')) + QStringLiteral(" %");
}

} // namespace

// The default branch covers 0, the ARTKIND of a newly created article, as well as unknown codes.
QString ArtikelArtBezeichnung(int art)
{
    switch (art) {
    case -1:
        return QStringLiteral("Verkaufsartikel");
    case 1:
        return QStringLiteral("Einkaufsartikel");
    case 2:
        return QStringLiteral("nur für Stückliste");
    default:
        return QStringLiteral("Verkaufs- und Einkaufsartikel");
    }
}

// Unlike ArtikelArtBezeichnung, an unknown code gives an empty text here.
QString DispositionsArtBezeichnung(int art)
{
    switch (art) {
    case 0:
        return QStringLiteral("keine Disposition");
    case 1:
        return QStringLiteral("Kundenauftragsgesteuert");
    case 2:
        return QStringLiteral("Lagerbestandsführung");
    case 3:
        return QStringLiteral("Stücklistenauflösung");
    default:
        return QString();
    }
}

// The order is fixed: 0 % first, then the two rates, read from the options at each call.
QStringList MwStBezeichnungen()
{
    return { QStringLiteral("0 %"), mwstText(OptionMwStSatz1), mwstText(OptionMwStSatz2) };
}

// Only a stored "0" means numeric numbering; an empty option or other text counts as alphanumeric.
bool NumerischeArtikelnummern()
{
    return DataModuleMain->HoleOptionsWert(OptionAlphanumerisch).trimmed() == QLatin1String("0");
}

// Starts one above the number in the option and skips those in use: with "1041" stored and 1042
// taken, the result is 1043. Nothing is reserved, so a repeated call can propose the same number
// until an article has it or ArtikelnummerVorschlagFestschreiben has run.
int ArtikelnummerVorschlagen(fb::Transaction* transaktion)
{
    bool ok = false;
    int kandidat = DataModuleMain->HoleOptionsWert(OptionArtikelnummer).trimmed().toInt(&ok);
    kandidat = ok ? kandidat + 1 : ErsteArtikelnummer;
    // A stored "-5" would give -4 and falls back to 1000, whereas "0" is accepted and gives 1.
    if (kandidat < 1)
        kandidat = ErsteArtikelnummer;
    fb::Statement q(verbindung(), transaktion);
    q.setSql(QStringLiteral("SELECT ID FROM BAS_ARTICLES WHERE ARTNO=:ARTNO"));
    for (;;) {
        q.paramByName(QStringLiteral("ARTNO")).setString(QString::number(kandidat));
        q.execute();
        if (!q.hasRow())
            return kandidat;
        ++kandidat;
    }
}

// The article's own row is left out by its ID, otherwise saving it with an unchanged number would
// be reported as a duplicate.
bool ArtikelnummerVergeben(const QString& nummer, int id, fb::Transaction* transaktion)
{
    fb::Statement q(verbindung(), transaktion);
    q.setSql(QStringLiteral("SELECT ID FROM BAS_ARTICLES WHERE (ARTNO=:ARTNO) AND (ID<>:ID)"));
    q.paramByName(QStringLiteral("ARTNO")).setString(nummer);
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.execute();
    return q.hasRow();
}

// Returns the ID of the new row and hands the proposed number back in vorschlag, 0 with
// alphanumeric numbering. The caller passes that value to ArtikelnummerVorschlagFestschreiben,
// which ignores 0.
int ArtikelNeuAnlegen(fb::Transaction* transaktion, int& vorschlag)
{
    vorschlag = NumerischeArtikelnummern() ? ArtikelnummerVorschlagen(transaktion) : 0;
    bool ok = false;
    int einheit = DataModuleMain->HoleOptionsWert(OptionStandardEinheit).trimmed().toInt(&ok);
    if (!ok)
        einheit = 0;
    const QString mwst = DataModuleMain->HoleOptionsWert(OptionStandardMwSt).trimmed();
    // Stays empty unless the option is exactly VAT1 or VAT2, so no rate is assumed for other
    // contents.
    QVariant mwstCode;
    if (mwst == QLatin1String("VAT1"))
        mwstCode = 1;
    else if (mwst == QLatin1String("VAT2"))
        mwstCode = 2;
    // The ID is drawn before the insert so that it can be returned. Generator values are not
    // rolled back, so an abandoned article leaves a gap.
    const int id = int(verbindung().genId(QStringLiteral("BAS_ART_PRIMARYKEY")));
    fb::Statement i(verbindung(), transaktion);
    i.setSql(QStringLiteral(
        "INSERT INTO BAS_ARTICLES (ID, LOCATION, ARTNO, PURCHASEPRICE, UNITCODE, ARTCATEGORY, EDITUSER, EDITDATE, "
        "VATCODE, TMPSELECT, STOCKKIND, STOCK_MINIMUM, STOCK_CRITICAL, REPLACEMENT_DURATION, ARTKIND, WS_RATELISTID, "
        "WEBSHOP, WS_SETINACTIV) VALUES (:ID, :LOCATION, :ARTNO, 0, :UNITCODE, 0, :EDITUSER, :EDITDATE, :VATCODE, 0, "
        "0, 0, 0, :REPLACEMENT_DURATION, 0, 0, 0, 0)"));
    i.paramByName(QStringLiteral("ID")).setInteger(id);
    i.paramByName(QStringLiteral("LOCATION")).setInteger(DataModuleMain->LocationNummer());
    // Without a proposal ARTNO starts as NULL, and CheckRecordBAS_ARTICLES refuses the article
    // until a number is entered.
    if (vorschlag > 0)
        i.paramByName(QStringLiteral("ARTNO")).setString(QString::number(vorschlag));
    else
        i.paramByName(QStringLiteral("ARTNO")).clear();
    i.paramByName(QStringLiteral("UNITCODE")).setInteger(einheit);
    i.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
    i.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
    i.paramByName(QStringLiteral("VATCODE")).setValue(mwstCode);
    i.paramByName(QStringLiteral("REPLACEMENT_DURATION")).setInteger(StandardWiederbeschaffung);
    i.execute();
    return id;
}

// Moves the starting point for the next proposal: after 1042 is stored, the search begins at 1043.
void ArtikelnummerVorschlagFestschreiben(int vorschlag)
{
    if (vorschlag > 0)
        DataModuleMain->SchreibeOptionsWert(OptionArtikelnummer, QString::number(vorschlag));
}

// Reports only the first failed test, together with the page and field it concerns. With zeigen
// false no message appears and the caller has to evaluate the result.
TArtikelPruefung CheckRecordBAS_ARTICLES(const TArtikelPruefWerte& werte, bool zeigen, fb::Transaction* transaktion)
{
    TArtikelPruefung p;
    const QString nummer = werte.Artikelnummer.trimmed();
    auto fehler = [&p](const char* text, const char* caption, const char* seite, const char* feld) {
        p.Ok = false;
        p.Text = QString::fromUtf8(text);
        p.Caption = QString::fromUtf8(caption);
        p.Seite = QString::fromUtf8(seite);
        p.Feld = QString::fromUtf8(feld);
    };
    // The empty test comes first, so the duplicate query runs only with a real number. Equal
    // stocks are allowed: critical 5 with minimum 5 passes, critical 6 with minimum 5 doesn't.
    if (nummer.isEmpty())
        fehler("Sie müssen die Artikelnummer eingeben!", "Fehlende Daten...", "Artikel", "ARTNO");
    else if (ArtikelnummerVergeben(nummer, werte.Id, transaktion))
        fehler("Diese Artikelnummer ist bereits vergeben. Geben Sie bitte eine andere ein!", "Doppelte Daten...",
            "Artikel", "ARTNO");
    else if (werte.Beschreibung.isEmpty())
        fehler("Sie müssen die Artikelbeschreibung eingeben!", "Fehlende Daten...", "Artikel", "DESCRIPTION");
    else if (werte.KritischerBestand > werte.Mindestbestand)
        fehler("Der Mindestbestand kann nicht kleiner als der kritische Bestand sein!", "Ungültige Daten...",
            "Einkauf/Lager", "STOCK_MINIMUM");
    if (!p.Ok && zeigen)
        ArtikelMeldung(ui::Icon::Error, p.Caption, p.Text);
    return p;
}

// Writes only the columns handed over but checks the whole article. If only STOCK_MINIMUM 5 is
// passed and the row holds STOCK_CRITICAL 8, the change is refused. False means the row is missing
// or the check failed, and nothing has been written then.
bool ArtikelZeileSchreiben(fb::Transaction* transaktion, int id, const TParameterListe& werte)
{
    TParameterListe neu = werte;
    for (auto& [spalte, wert] : neu) {
        // Column names become part of the SQL text, where a parameter can't stand in for them, so
        // each must be a plain identifier. The exception comes before any database access.
        if (!IstSqlBezeichner(spalte))
            throw TUnzulaessigerSqlText("Spaltenname: " + spalte.toStdString());
        // Trimmed here so that the number checked is also the number written.
        if (spalte == QLatin1String("ARTNO"))
            wert = wert.toString().trimmed();
        else if (spalte == QLatin1String("PURCHASEPRICE") && (wert.isNull() || !wert.isValid()))
            wert = 0.0;
    }
    // the values checked: the stored row with the new values over it
    fb::Statement lesen(verbindung(), transaktion);
    lesen.setSql(QStringLiteral(
        "SELECT ARTNO, DESCRIPTION, STOCK_MINIMUM, STOCK_CRITICAL, PURCHASEPRICE FROM BAS_ARTICLES WHERE ID=:ID"));
    lesen.paramByName(QStringLiteral("ID")).setInteger(id);
    lesen.execute();
    if (!lesen.hasRow())
        return false;
    TArtikelPruefWerte p;
    p.Id = id;
    p.Artikelnummer = lesen.fieldByName(QStringLiteral("ARTNO")).asString();
    p.Beschreibung = lesen.fieldByName(QStringLiteral("DESCRIPTION")).asString();
    p.Mindestbestand = lesen.fieldByName(QStringLiteral("STOCK_MINIMUM")).asDouble();
    p.KritischerBestand = lesen.fieldByName(QStringLiteral("STOCK_CRITICAL")).asDouble();
    // Remembered because a NULL price in the stored row is replaced by 0 below, unless the caller
    // supplies a price.
    const bool einkaufspreisLeer = lesen.fieldByName(QStringLiteral("PURCHASEPRICE")).isNull();
    bool einkaufspreisGesetzt = false;
    for (const auto& [spalte, wert] : neu) {
        if (spalte == QLatin1String("ARTNO"))
            p.Artikelnummer = wert.toString();
        else if (spalte == QLatin1String("DESCRIPTION"))
            p.Beschreibung = wert.toString();
        else if (spalte == QLatin1String("STOCK_MINIMUM"))
            p.Mindestbestand = wert.toDouble();
        else if (spalte == QLatin1String("STOCK_CRITICAL"))
            p.KritischerBestand = wert.toDouble();
        else if (spalte == QLatin1String("PURCHASEPRICE"))
            einkaufspreisGesetzt = true;
    }
    // This can make an empty change list non-empty, so the UPDATE then runs for the price alone.
    if (einkaufspreisLeer && !einkaufspreisGesetzt)
        neu.emplace_back(QStringLiteral("PURCHASEPRICE"), 0.0);
    // Must stay ahead of the UPDATE; the user sees the reason for a refusal here, so the caller
    // need not show it again.
    if (!CheckRecordBAS_ARTICLES(p, true, transaktion).Ok)
        return false;
    if (!neu.empty()) {
        QStringList zuweisungen;
        // Each parameter is named after its column, as in "ARTNO=:ARTNO", which lets the loop
        // below bind the values by column name.
        for (const auto& w : neu)
            zuweisungen << w.first + QStringLiteral("=:") + w.first;
        fb::Statement u(verbindung(), transaktion);
        u.setSql(QStringLiteral("UPDATE BAS_ARTICLES SET ") + zuweisungen.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE ID=:ID"));
        for (const auto& [spalte, wert] : neu)
            u.paramByName(spalte).setValue(wert);
        u.paramByName(QStringLiteral("ID")).setInteger(id);
        u.execute();
    }
    // Runs even when no column was changed, and replaces a DEFAULTPRICE passed in werte with the
    // one from the price list.
    StandardpreisUebernehmen(transaktion, id);
    return true;
}

void StandardpreisUebernehmen(fb::Transaction* transaktion, int id)
{
    fb::Statement q(verbindung(), transaktion);
    // the standard list's row: a dealer list's price is no standard price
    q.setSql(QStringLiteral(
        "SELECT PRICE FROM BAS_ARTICLES_PRICES WHERE (CUSTID=-100 and AMOUNT=1 and RATELISTID=0 and ARTID=:ID)"));
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.execute();
    // Stays empty when the row is missing or its price is NULL or 0. The update below runs all the
    // same, so an outdated default price doesn't remain.
    QVariant preis;
    if (q.hasRow() && !q.fields(0).isNull() && q.fields(0).asDouble() != 0)
        preis = q.fields(0).asDouble();
    fb::Statement u(verbindung(), transaktion);
    u.setSql(QStringLiteral("UPDATE BAS_ARTICLES SET DEFAULTPRICE=:DEFAULTPRICE WHERE ID=:ID"));
    u.paramByName(QStringLiteral("DEFAULTPRICE")).setValue(preis);
    u.paramByName(QStringLiteral("ID")).setInteger(id);
    u.execute();
}

// Reads without a transaction of the caller. When nothing is found wert is emptied, so a value
// from an earlier call can't be mistaken for this one.
void ArtikelEingeschaftHolen(const QString& artNr, const QString& merkmal, QString& wert)
{
    fb::Statement q(verbindung());
    q.setSql(QStringLiteral("select PROPVALUE from BAS_ARTICLES_PROPERTIES where (LABEL=:LABEL) and"
                            " (ARTID in (SELECT ID FROM BAS_ARTICLES WHERE (UPPER(ARTNO)=:ARTNO)))"));
    // Both sides are in capitals, so "a-10b" finds "A-10B"; the label has to match as written.
    q.paramByName(QStringLiteral("ARTNO")).setString(artNr.toUpper());
    q.paramByName(QStringLiteral("LABEL")).setString(merkmal);
    q.execute();
    wert = q.hasRow() ? q.fields(0).asString() : QString();
}

// Only builds the path and creates nothing. Existing folders are found through this fixed pattern,
// so changing it would separate articles from their documents.
QString ArtikelOrdner(const QString& dokumente, int datenbank, const QString& artikelnummer)
{
    return dokumente + QLatin1Char('/') + QString::number(datenbank) + QStringLiteral("/Artikel/Art.Nr ")
        + StrToFolderName(artikelnummer);
}

QString ArtikelOrdner(const QString& artikelnummer)
{
    const QString dokumente = Global && Global->Pfade ? Global->Pfade->Dokumente : QString();
    return ArtikelOrdner(dokumente, AktuelleDatenbankNummer, artikelnummer);
}

// Accepts a capital Z and one to seven digits: "Z1" and "Z0000012" match, "z1", "Z12345678" and
// "Z1.PNG" don't.
bool IstZeichnungsname(const QString& name)
{
    static const QRegularExpression muster(QStringLiteral("^Z[0-9]{1,7}$"));
    return muster.match(name).hasMatch();
}

QString ZeichnungsDatei(const QString& zeichnungen, int datenbank, const QString& name)
{
    // The name test keeps separators and ".." out of the path, and an empty base folder would
    // otherwise lead to the root directory.
    if (!IstZeichnungsname(name) || zeichnungen.isEmpty())
        return QString();
    // Base "D:/Bilder/", database 3 and name "Z12" give "D:/Bilder/3/Z12.PNG"; cleanPath removes
    // the doubled slash.
    return QDir::cleanPath(zeichnungen + QLatin1Char('/') + QString::number(datenbank)) + QLatin1Char('/') + name
        + QStringLiteral(".PNG");
}

QString ZeichnungsDatei(const QString& name)
{
    // If the paths aren't set up yet the base is empty, and the result is then an empty string.
    const QString zeichnungen = Global && Global->Pfade ? Global->Pfade->Zeichnungen : QString();
    return ZeichnungsDatei(zeichnungen, AktuelleDatenbankNummer, name);
}
