/*
 * Imports articles from a sheet into BAS_ARTICLES, together with their categories and quantity
 * prices. For each row, the cells are first read and checked into a TArtikelZeile, and the write
 * step then updates the article with the same number or inserts a new one. The write step takes
 * the values from the row checked last, so the two steps must alternate row by row. Statements run
 * in the caller's transaction, which is neither committed nor rolled back here. Database errors
 * while writing a row leave as TImportFehler. The answer to the gross profit question is obtained
 * once during preparation and applies to the rows that follow.
 */
#include "velmaro/interchange/workbook/uExcelArtikelImport.h"

#include "platform/fb/Error.h"
#include "platform/fb/Statement.h"
#include "velmaro/articles/uArtikelSpeichern.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QDateTime>

#include <array>

namespace excelimport {

namespace {

constexpr int kAlleKunden = -100; // CUSTID of a price for every customer
// Stored in RATELISTID of the prices written here. The delete before an update treats NULL as this
// list too.
constexpr int kStandardPreisliste = 0;
// Given to new articles only; an update leaves REPLACEMENT_DURATION as it is.
constexpr int kWiederbeschaffungTage = 14;
const QString kArtikel = QStringLiteral("BAS_ARTICLES");
const QString kKategorien = QStringLiteral("SUP_ARTCATEGORIES");

// Sheet columns, counted from 1, so Nummer is column A and Individuell1 is 12, column L. The order
// must match the sheet, since the values after Nummer follow from their position.
enum Spalte {
    Nummer = 1,
    Beschreibung,
    Mwst,
    Einkauf,
    Preis1,
    Preis2,
    Menge2,
    Preis3,
    Menge3,
    Kategorie,
    Notizen,
    Individuell1,
};

// The values of one sheet row between checking and writing. A blank number cell leaves its field
// at 0, so later steps cannot tell a blank price from a typed 0.
struct TArtikelZeile
{
    QString nummer, kategorie, beschreibung, notizen;
    short mwst = 0;
    double einkauf = 0, preis1 = 0, preis2 = 0, preis3 = 0;
    int menge2 = 0, menge3 = 0;
    std::array<QString, 5> individuell;
};

// Draws the next value of a Firebird generator. RDB$DATABASE holds exactly one row, so the select
// yields one value and needs no hasRow check. The generator name is part of the SQL text because
// an identifier cannot be a parameter. Generators stand outside transaction control: a rollback
// leaves a gap but never hands out the same number again.
int generatorWert(fb::Transaction& t, const char* generator)
{
    fb::Statement g(t.connection(), &t);
    g.setSql(QStringLiteral("SELECT GEN_ID(%1,1) NEXTID FROM RDB$DATABASE").arg(QLatin1String(generator)));
    g.execute();
    return g.fields(0).asInteger();
}

class TArtikelImportSchritte : public TImportSchritte
{
public:
    void vorbereiten(fb::Transaction& t, const desktop::CellSheet& blatt, int anzahl,
        const TImportRueckmeldung& rueckmeldung, TFeldbreiten& breiten) override
    {
        // These are the two tables whose columns zeilePruefen names in its feldText calls; a text
        // column from another table would need its table added here.
        breiten.laden(t, { kArtikel, kKategorien });
        bool einkaufspreise = false;
        for (int i = 0; i < anzahl && !einkaufspreise; ++i)
            einkaufspreise = !blatt.text(kErsteDatenzeile + i, Einkauf).trimmed().isEmpty();
        // The user is asked only if at least one data row has something in the purchase price
        // column, and only if a callback was supplied. Otherwise the flag is false and no
        // recalculation takes place.
        rohertrag_ = einkaufspreise && rueckmeldung.rohertragFrage && rueckmeldung.rohertragFrage();
    }

    void zeilePruefen(TImportZeile& z) override
    {
        // Appended before any check, so a rejected row has its entry too and zeilen_.back() is the
        // row checked last.
        TArtikelZeile& r = zeilen_.emplace_back();
        if (z.fehlerwert(Nummer))
            z.ablehnen(Nummer, QStringLiteral("Artikelnummer ungültig"));
        else
            r.nummer = z.text(Nummer).trimmed();
        // After an error value the number is still empty, so this check does not add a second
        // message for the same cell.
        if (r.nummer.size() > kArtikelnummerLaenge)
            z.ablehnen(Nummer, QStringLiteral("Artikelnummer länger als 20 Zeichen"));
        if (z.leer(Beschreibung))
            z.ablehnen(Beschreibung, QStringLiteral("Artikelbeschreibung nicht angegeben"), false);
        r.beschreibung = mitZeilenwechseln(z.feldText(
            Beschreibung, kArtikel, QStringLiteral("DESCRIPTION"), QStringLiteral("Artikelbeschreibung ungültig")));
        // C: the VAT kind, by default the firm's standard rate
        int mwst = 0;
        // A blank cell takes 1 for VAT1, 2 for VAT2 and 0 for any other standard rate text. A
        // filled cell must be a whole number from 0 to 2, so 3 is rejected.
        if (z.leer(Mwst))
            r.mwst = StandardMwStSatzText == QLatin1String("VAT1") ? 1
                : StandardMwStSatzText == QLatin1String("VAT2")    ? 2
                                                                   : 0;
        else if (alsGanzzahl(z.wert(Mwst), mwst) && mwst >= 0 && mwst <= 2)
            r.mwst = short(mwst);
        else
            z.ablehnen(Mwst, QStringLiteral("Mehrwertsteuerart ungültig"));
        zahl(z, Einkauf, r.einkauf, "EK-Preis je Stück ungültig");
        zahl(z, Preis1, r.preis1, "VK-Preis ab 1 Stück ungültig");
        zahl(z, Preis2, r.preis2, "VK-Preis 2 ungültig");
        menge(z, Menge2, r.menge2, "Mindeststückzahl für VK-Preis 2 ungültig");
        // Runs after both cells of the pair have been read, because it compares the two values.
        paar(z, Preis2, Menge2, r.preis2, r.menge2, 2);
        zahl(z, Preis3, r.preis3, "VK-Preis 3 ungültig");
        menge(z, Menge3, r.menge3, "Mindeststückzahl für VK-Preis 3 ungültig");
        paar(z, Preis3, Menge3, r.preis3, r.menge3, 3);
        r.kategorie = z.feldText(Kategorie, kKategorien, QStringLiteral("LABEL"),
                           QStringLiteral("Die Kategorie konnte nicht eingelesen werden"))
                          .trimmed();
        r.notizen = mitZeilenwechseln(z.feldText(Notizen, kArtikel, QStringLiteral("NOTES"),
            QStringLiteral("Die Interne Anmerkungen konnte nicht eingelesen werden.")));
        // Columns 12 to 16 go to INDIVIDUAL1 to INDIVIDUAL5; the loop relies on the five columns
        // lying side by side.
        for (int i = 0; i < 5; ++i)
            r.individuell[size_t(i)] = z.feldText(Individuell1 + i, kArtikel, QStringLiteral("INDIVIDUAL%1").arg(i + 1),
                QStringLiteral("Das individuelle Feld %1 konnte nicht eingelesen werden.").arg(i + 1));
    }

    // Writes the row that zeilePruefen handled last, so it must run before the next row is
    // checked. A failed article lookup is reported with code 7, a failure in any later database
    // step with code 10.
    void zeileSchreiben(TImportZeile& z, fb::Transaction& t) override
    {
        const TArtikelZeile& r = zeilen_.back();
        const TImportBlatt& rahmen = ImportBlatt(ImportArtikel);
        int id = 0;
        try {
            fb::Statement q(t.connection(), &t);
            // If several articles share the number, the one with the lowest ID is updated, because
            // only the first row is read.
            q.setSql(QStringLiteral("SELECT ID FROM BAS_ARTICLES WHERE ARTNO=:ARTNO ORDER BY ID"));
            q.paramByName(QStringLiteral("ARTNO")).setString(r.nummer);
            q.execute();
            if (q.hasRow())
                id = q.fields(0).asInteger();
        } catch (const fb::Error& e) {
            throw TImportFehler { 7, e.message() };
        }
        // An ID of 0 stands for "not found", so this relies on stored article IDs being positive.
        z.vorhanden = id > 0;
        z.blatt().setValue(z.zeile(), rahmen.ergebnisSpalte,
            z.vorhanden ? QStringLiteral("aktualisieren") : QStringLiteral("anlegen"));
        z.blatt().setFontColor(z.zeile(), 1, rahmen.letzteFarbSpalte, kFarbeImportiert);

        try {
            const QDateTime jetzt = QDateTime::currentDateTime();
            // Comes before the article statement because the article stores the category's ID,
            // which may have to be created first. The same timestamp goes into category, article
            // and prices.
            const int kategorie = kategorieId(t, r.kategorie, jetzt);
            // the sheet's columns; a new article gets the defaults of the rest
            QString sql;
            // An update sets only columns that come from the sheet, plus the edit marks. Blank
            // cells count as values: an empty note, category 0 or purchase price 0 replaces what
            // was stored. DEFAULTPRICE is the exception and stays unchanged unless price 1 is
            // above 0.
            if (z.vorhanden) {
                sql = QStringLiteral(
                    "UPDATE BAS_ARTICLES SET ARTNO=:ARTNO, DESCRIPTION=:DESCRIPTION, VATCODE=:VATCODE, "
                    "NOTES=:NOTES, INDIVIDUAL1=:I1, INDIVIDUAL2=:I2, INDIVIDUAL3=:I3, INDIVIDUAL4=:I4, "
                    "INDIVIDUAL5=:I5, PURCHASEPRICE=:PURCHASEPRICE, ARTCATEGORY=:ARTCATEGORY, "
                    "EDITUSER=:EDITUSER, EDITDATE=:EDITDATE%1 WHERE ID=:ID")
                          .arg(r.preis1 > 0 ? QStringLiteral(", DEFAULTPRICE=:DEFAULTPRICE") : QString());
            } else {
                id = generatorWert(t, "BAS_ART_PRIMARYKEY");
                sql = QStringLiteral(
                    "INSERT INTO BAS_ARTICLES (ID, LOCATION, TMPSELECT, ARTNO, DESCRIPTION, VATCODE, NOTES, ARTKIND, "
                    "STOCKKIND, STOCK_MINIMUM, STOCK_CRITICAL, REPLACEMENT_DURATION, INDIVIDUAL1, INDIVIDUAL2, "
                    "INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5, PURCHASEPRICE, DEFAULTPRICE, UNITCODE, ARTCATEGORY, "
                    "EDITUSER, EDITDATE) VALUES (:ID, :LOCATION, 0, :ARTNO, :DESCRIPTION, :VATCODE, :NOTES, 0, 0, 0, "
                    "0, :REPLACEMENT_DURATION, :I1, :I2, :I3, :I4, :I5, :PURCHASEPRICE, :DEFAULTPRICE, 0, "
                    ":ARTCATEGORY, :EDITUSER, :EDITDATE)");
            }
            fb::Statement a(t.connection(), &t);
            a.setSql(sql);
            a.paramByName(QStringLiteral("ID")).setInteger(id);
            // The parameters bound here must mirror the SQL chosen above. LOCATION and
            // REPLACEMENT_DURATION exist only in the insert, while DEFAULTPRICE is always in the
            // insert, as NULL without a price, but in the update only when price 1 is above 0.
            if (!z.vorhanden) {
                a.paramByName(QStringLiteral("LOCATION")).setInteger(DataModuleMain->LocationNummer());
                a.paramByName(QStringLiteral("REPLACEMENT_DURATION")).setInteger(kWiederbeschaffungTage);
                if (r.preis1 > 0)
                    a.paramByName(QStringLiteral("DEFAULTPRICE")).setDouble(r.preis1);
                else
                    a.paramByName(QStringLiteral("DEFAULTPRICE")).clear();
            } else if (r.preis1 > 0) {
                a.paramByName(QStringLiteral("DEFAULTPRICE")).setDouble(r.preis1);
            }
            a.paramByName(QStringLiteral("ARTNO")).setString(r.nummer);
            a.paramByName(QStringLiteral("DESCRIPTION")).setString(r.beschreibung);
            a.paramByName(QStringLiteral("VATCODE")).setInteger(r.mwst);
            a.paramByName(QStringLiteral("NOTES")).setString(r.notizen);
            for (int i = 0; i < 5; ++i)
                a.paramByName(QStringLiteral("I%1").arg(i + 1)).setString(r.individuell[size_t(i)]);
            a.paramByName(QStringLiteral("PURCHASEPRICE")).setDouble(r.einkauf);
            a.paramByName(QStringLiteral("ARTCATEGORY")).setInteger(kategorie);
            a.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
            a.paramByName(QStringLiteral("EDITDATE")).setDateTime(jetzt);
            a.execute();
            // Recorded after the insert has run, so an insert that throws leaves no entry.
            if (!z.vorhanden)
                neueSchluessel.push_back({ kArtikel, QStringLiteral("ARTNO"), r.nummer, id });

            // the quantity prices for every customer of the standard list take the sheet's
            if (z.vorhanden) {
                // Removes only the prices for all customers in the standard list, with a NULL list
                // counted as 0. Prices of single customers and of other lists survive the import.
                fb::Statement loeschen(t.connection(), &t);
                loeschen.setSql(QStringLiteral("DELETE FROM BAS_ARTICLES_PRICES WHERE ARTID=:ARTID AND CUSTID=:CUSTID "
                                               "AND COALESCE(RATELISTID, 0)=:RATELISTID"));
                loeschen.paramByName(QStringLiteral("ARTID")).setInteger(id);
                loeschen.paramByName(QStringLiteral("CUSTID")).setInteger(kAlleKunden);
                loeschen.paramByName(QStringLiteral("RATELISTID")).setInteger(kStandardPreisliste);
                loeschen.execute();
            }
            // Price 1 always gets a row, even when it is 0; the others only when given. For
            // example, 10.00, then 9.00 from 10 and 8.00 from 50 pieces, gives three rows with
            // AMOUNT 1, 10 and 50.
            preisSchreiben(t, id, r.preis1, 1, jetzt);
            if (r.preis2 != 0)
                preisSchreiben(t, id, r.preis2, r.menge2, jetzt);
            if (r.preis3 != 0)
                preisSchreiben(t, id, r.preis3, r.menge3, jetzt);

            // Runs last and in the same transaction, after the new purchase price has been
            // written. A row without a purchase price is left out even if the user agreed.
            if (rohertrag_ && r.einkauf != 0)
                EinkaufspreisInVorgaengeNeuKalkulieren(&t, id);
        } catch (const fb::Error& e) {
            throw TImportFehler { 10, e.message() };
        }
    }

private:
    // A blank cell is accepted and leaves the value at its initial 0; only a filled cell that
    // cannot be read as a number is rejected.
    static void zahl(TImportZeile& z, int spalte, double& wert, const char* meldung)
    {
        if (!z.leer(spalte) && !alsZahl(z.wert(spalte), wert))
            z.ablehnen(spalte, QString::fromUtf8(meldung));
    }
    static void menge(TImportZeile& z, int spalte, int& wert, const char* meldung)
    {
        if (!z.leer(spalte) && !alsGanzzahl(z.wert(spalte), wert))
            z.ablehnen(spalte, QString::fromUtf8(meldung));
    }
    // a price and its minimum quantity are given together or not at all
    static void paar(TImportZeile& z, int preisSpalte, int mengeSpalte, double preis, int menge, int n)
    {
        // Stays empty when the pair is complete or wholly absent. A price of 9.50 with no quantity
        // gives the first message, a quantity of 10 with no price the second.
        QString text;
        if (preis != 0 && menge == 0)
            text = QStringLiteral("Angabe von VK-Preis %1 erfordert eine Angabe von Mindeststückzahl für VK-Preis %1");
        else if (preis == 0 && menge != 0)
            text = QStringLiteral("Angabe von Mindeststückzahl für VK-Preis %1 erfordert eine Angabe von VK-Preis %1");
        if (text.isEmpty())
            return;
        z.blatt().setBold(z.zeile(), preisSpalte);
        // One arg call replaces every %1, so for n = 2 both places in the message read 2.
        z.ablehnen(mengeSpalte, text.arg(n));
    }

    // Only inserts, so on an update the old rows must be gone first, or the article would hold two
    // prices for the same quantity.
    void preisSchreiben(fb::Transaction& t, int artId, double preis, int menge, const QDateTime& jetzt)
    {
        fb::Statement p(t.connection(), &t);
        p.setSql(
            QStringLiteral("INSERT INTO BAS_ARTICLES_PRICES (ID, LOCATION, ARTID, CUSTID, PRICE, AMOUNT, EDITUSER, "
                           "EDITDATE, RATELISTID) VALUES (:ID, :LOCATION, :ARTID, :CUSTID, :PRICE, :AMOUNT, "
                           ":EDITUSER, :EDITDATE, :RATELISTID)"));
        p.paramByName(QStringLiteral("ID")).setInteger(generatorWert(t, "BAS_ART_PR_PRIMARYKEY"));
        p.paramByName(QStringLiteral("LOCATION")).setInteger(DataModuleMain->LocationNummer());
        p.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        p.paramByName(QStringLiteral("CUSTID")).setInteger(kAlleKunden);
        p.paramByName(QStringLiteral("PRICE")).setDouble(preis);
        p.paramByName(QStringLiteral("AMOUNT")).setInteger(menge);
        p.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
        p.paramByName(QStringLiteral("EDITDATE")).setDateTime(jetzt);
        p.paramByName(QStringLiteral("RATELISTID")).setInteger(kStandardPreisliste);
        p.execute();
    }

    // the category of the name, made when none has it; 0 for an empty name
    int kategorieId(fb::Transaction& t, const QString& name, const QDateTime& jetzt)
    {
        if (name.isEmpty())
            return 0;
        fb::Statement q(t.connection(), &t);
        // The lowest ID wins when a label occurs more than once. A category inserted below is
        // visible to later lookups in the same transaction, so rows that repeat a new name share
        // one category.
        q.setSql(QStringLiteral("SELECT ID FROM SUP_ARTCATEGORIES WHERE LABEL=:KATLABEL ORDER BY ID"));
        q.paramByName(QStringLiteral("KATLABEL")).setString(name);
        q.execute();
        if (q.hasRow())
            return q.fields(0).asInteger();
        const int id = generatorWert(t, "SUP_ARTC_PRIMARYKEY");
        fb::Statement k(t.connection(), &t);
        k.setSql(QStringLiteral("INSERT INTO SUP_ARTCATEGORIES (ID, LOCATION, LABEL, EDITUSER, EDITDATE) VALUES (:ID, "
                                ":LOCATION, :LABEL, :EDITUSER, :EDITDATE)"));
        k.paramByName(QStringLiteral("ID")).setInteger(id);
        k.paramByName(QStringLiteral("LOCATION")).setInteger(DataModuleMain->LocationNummer());
        k.paramByName(QStringLiteral("LABEL")).setString(name);
        k.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
        k.paramByName(QStringLiteral("EDITDATE")).setDateTime(jetzt);
        k.execute();
        return id;
    }

    // One entry per checked row, in checking order; the write step reads only the last.
    std::vector<TArtikelZeile> zeilen_;
    // Set in vorbereiten, read after each article is written.
    bool rohertrag_ = false;
};

} // namespace

// Each call returns a fresh object owned by the caller, with its own rows and its own answer to
// the gross profit question.
std::unique_ptr<TImportSchritte> ArtikelImportSchritte()
{
    return std::make_unique<TArtikelImportSchritte>();
}

} // namespace excelimport
