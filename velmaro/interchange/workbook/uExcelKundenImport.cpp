/*
 * Reads customer rows from the import sheet, checks them and writes customers, contacts and bank
 * accounts in the run's transaction. vorbereiten loads the field widths and an index of existing
 * customers by number. After that a row goes through zeilePruefen, which converts its cells into a
 * TKundenZeile, and, if still importable, through zeileSchreiben, which takes the row read last.
 * The index decides between update and insert and takes in the rows written, so a row can depend
 * on those before it. One object serves one run, since the index and the prepared statements
 * belong to its transaction.
 */
#include "velmaro/interchange/workbook/uExcelKundenImport.h"

#include "platform/fb/Error.h"
#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uUN_Recordtypen.h"
#include "velmaro/interchange/uDataModuleImportRoutinen.h"
#include "velmaro/interchange/workbook/uUNExcelImportKonstanten.h"

#include <QDateTime>
#include <QRegularExpression>

#include <array>
#include <unordered_map>

namespace excelimport {

namespace {

// Kept apart from 0, which a cell may contain: both end up as CUSTNO 0 in the record, but only
// this value skips the lookup of an existing customer.
constexpr int kKeineNummer = -10000; // the row gives no customer number
constexpr int kKontaktSpalten = 8;
constexpr int kKontaktName1 = 3; // CONTNAME1 within a contact's columns
const QString kKunden = QStringLiteral("BAS_CUSTOMERS");
const QString kKontakte = QStringLiteral("BAS_CUSTOMERS_CONTACTS");
const QString kKonten = QStringLiteral("BAS_CUSTOMERS_BANKACCOUNTS");

// the target of every text column (table, column)
struct Textspalte
{
    int spalte;
    const QString* tabelle;
    const char* feld;
};

// The numbers are one-based sheet columns and index texte directly. Contact columns 44 to 67 are
// absent because a loop of their own reads them; 1, 2, 19, 68 to 70, 74 and 76 hold numbers or the
// notes and are converted separately.
const Textspalte textspalten[] = { { 3, &kKunden, "ADDRESS" }, { 4, &kKunden, "TITLE" }, { 5, &kKunden, "NAME1" },
    { 6, &kKunden, "NAME2" }, { 7, &kKunden, "NAME3" }, { 8, &kKunden, "STREET" }, { 9, &kKunden, "COUNTRY" },
    { 10, &kKunden, "ZIPCODE" }, { 11, &kKunden, "CITY" }, { 12, &kKunden, "PHONE1" }, { 13, &kKunden, "PHONE2" },
    { 14, &kKunden, "FAX" }, { 15, &kKunden, "MOBILE" }, { 16, &kKunden, "EMAIL" }, { 17, &kKunden, "WEBSITE" },
    { 18, &kKunden, "DEBITORNO" }, { 20, &kKunden, "DELADDRESS" }, { 21, &kKunden, "DELTITLE" },
    { 22, &kKunden, "DELNAME1" }, { 23, &kKunden, "DELNAME2" }, { 24, &kKunden, "DELNAME3" },
    { 25, &kKunden, "DELSTREET" }, { 26, &kKunden, "DELCOUNTRY" }, { 27, &kKunden, "DELZIPCODE" },
    { 28, &kKunden, "DELCITY" }, { 29, &kKunden, "DELPHONE" }, { 30, &kKunden, "DELFAX" }, { 31, &kKunden, "DELEMAIL" },
    { 32, &kKunden, "INVADDRESS" }, { 33, &kKunden, "INVTITLE" }, { 34, &kKunden, "INVNAME1" },
    { 35, &kKunden, "INVNAME2" }, { 36, &kKunden, "INVNAME3" }, { 37, &kKunden, "INVSTREET" },
    { 38, &kKunden, "INVCOUNTRY" }, { 39, &kKunden, "INVZIPCODE" }, { 40, &kKunden, "INVCITY" },
    { 41, &kKunden, "INVPHONE" }, { 42, &kKunden, "INVFAX" }, { 43, &kKunden, "INVEMAIL" },
    { 71, &kKonten, "CUSTACCNO" }, { 72, &kKonten, "BANKNAME" }, { 73, &kKonten, "BANKCODE" },
    { 75, &kKunden, "VATID" }, { 77, &kKunden, "INDIVIDUAL1" }, { 78, &kKunden, "INDIVIDUAL2" },
    { 79, &kKunden, "INDIVIDUAL3" }, { 80, &kKunden, "INDIVIDUAL4" }, { 81, &kKunden, "INDIVIDUAL5" } };

// the columns of one contact in sheet order
const char* const kontaktFelder[kKontaktSpalten]
    = { "CONTADDR", "CONTTITLE", "CONTNAME2", "CONTNAME1", "PHONE1", "FAX", "MOBILE", "EMAIL" };

// One contact role column with its two messages: kannNur for a value outside 0 to 3, beziehtSich
// for a number whose contact has no name in the row.
struct Kontaktnummer
{
    int spalte;
    const char* kannNur;
    const char* beziehtSich;
};
const Kontaktnummer kontaktnummern[] = {
    { kundenspalte::Hauptkontakt, "Nummer Hauptansprechpartner kann nur 0, 1, 2 oder 3 sein!",
        "Nummer Hauptansprechpartner bezieht sich auf nicht angegeben Ansprechpartner!" },
    { kundenspalte::LieferKontakt, "Nummer Kontaktperson Lieferungen kann nur 0, 1, 2 oder 3 sein!",
        "Nummer Kontaktperson Lieferungen bezieht sich auf nicht angegeben Ansprechpartner!" },
    { kundenspalte::RechnungKontakt, "Nummer Kontaktperson Rechnungen kann nur 0, 1, 2 oder 3 sein!",
        "Nummer Kontaktperson Rechnungen bezieht sich auf nicht angegeben Ansprechpartner!" },
};

// One row as the row step read it.
struct TKundenZeile
{
    int nummer = kKeineNummer;
    short art = 0;
    // One slot more than there are columns, so that column numbers serve as indexes; slot 0 and
    // the columns that are not read as field texts stay empty.
    std::array<QString, ExcelKundenSpaltenAnzahl + 1> texte; // by column
    double rabatt = 0;
    std::array<int, 3> kontakte {}; // BP, BQ, BR
    short mwstFrei = 0;
    QString notizen;

    // A contact exists only if its CONTNAME1 is filled, spaces not counting. n runs from 1 to 3;
    // with contacts from column 44, as in the template, n = 2 looks at 44 + 8 + 3 = 55. The row's
    // texts must have been read before.
    bool kontaktDa(int n) const
    {
        return !texte[kundenspalte::Kontakt1 + (n - 1) * kKontaktSpalten + kKontaktName1].trimmed().isEmpty();
    }
};

class TKundenImportSchritte : public TImportSchritte
{
public:
    void vorbereiten(
        fb::Transaction& t, const desktop::CellSheet&, int, const TImportRueckmeldung&, TFeldbreiten& breiten) override
    {
        breiten.laden(t, { kKunden, kKontakte, kKonten });
        // The customers by number, read once: the run's transaction sees no other changes than
        // its own, and those the row step adds. Rows below ID 1 are the program's own and never
        // updated from a sheet.
        fb::Cursor q(t.connection(), &t);
        q.setSql(
            QStringLiteral("SELECT CUSTNO, ID, BANKACCOUNT FROM BAS_CUSTOMERS WHERE ID > 0 AND CUSTNO IS NOT NULL"));
        // A missing main account is stored as 0, which zeileSchreiben treats as none. try_emplace
        // keeps the first customer read for a number.
        for (q.open(); !q.eof(); q.next())
            kunden_.try_emplace(q.fields(0).asInteger(),
                Vorhanden { q.fields(1).asInteger(), q.fields(2).isNull() ? 0 : q.fields(2).asInteger() });
        q.close();
    }

    // Fills a new TKundenZeile from the cells. It does not stop at a rejected cell, so one pass
    // can mark several mistakes in a row; a wrong contact role is merely reset to 0 and leaves the
    // row importable.
    void zeilePruefen(TImportZeile& z) override
    {
        // Added even when the row turns out to be rejected; zeileSchreiben relies on the last
        // element being the current row.
        TKundenZeile& r = zeilen_.emplace_back();
        // A: the customer number
        if (!z.leer(kundenspalte::Nummer) && !alsGanzzahl(z.wert(kundenspalte::Nummer), r.nummer)) {
            r.nummer = kKeineNummer;
            z.importierbar = false;
            z.blatt().setBold(z.zeile(), kundenspalte::Nummer);
            z.meldung(QStringLiteral("Kundennummer ungültig"), true);
        }
        int art = 0;
        // A cell without a whole number counts as 0, a company, and gets no mark.
        r.art = short(alsGanzzahl(z.wert(2), art) ? art : 0);
        // texts, each checked against the width of its field
        for (const Textspalte& s : textspalten)
            r.texte[size_t(s.spalte)] = z.feldText(s.spalte, *s.tabelle, QLatin1String(s.feld));
        for (int n = 0; n < 3; ++n)
            for (int k = 0; k < kKontaktSpalten; ++k) {
                // n and k count from 0: the third contact's e-mail has n = 2 and k = 7 and lies 23
                // columns after Kontakt1.
                const int spalte = kundenspalte::Kontakt1 + n * kKontaktSpalten + k;
                r.texte[size_t(spalte)] = z.feldText(spalte, kKontakte, QLatin1String(kontaktFelder[k]));
            }
        // S: the discount in percent, 0 to 100; a fraction between 0 and 1 (a cell formatted
        // as 5 % holds 0,05) is multiplied by 100
        if (!z.leer(kundenspalte::Rabatt)) {
            if (!alsZahl(z.wert(kundenspalte::Rabatt), r.rabatt)) {
                z.ablehnen(kundenspalte::Rabatt, QStringLiteral("Rabatt ungültig"));
            } else {
                // 0.05 becomes 5 and 0.5 becomes 50, while 1 stays 1 percent. Scaling comes before
                // the range check; a negative value is not scaled and fails there.
                if (r.rabatt > 0 && r.rabatt < 1)
                    r.rabatt *= 100;
                if (r.rabatt < 0 || r.rabatt > 100)
                    z.ablehnen(kundenspalte::Rabatt, QStringLiteral("Rabatt ungültig (0 bis 100 %)"));
            }
        }
        // BP, BQ, BR: the contact numbers
        for (size_t i = 0; i < 3; ++i) {
            const Kontaktnummer& k = kontaktnummern[i];
            int n = 0;
            if (z.leer(k.spalte)) {
                n = 0;
            } else if (!alsGanzzahl(z.wert(k.spalte), n) || n < 0 || n > 3) {
                // Reset because the conversion may have stored the bad number, and kontakte later
                // serves as an index into an array of four IDs.
                n = 0;
                z.korrigieren(k.spalte, QString::fromUtf8(k.kannNur));
            } else if (n >= 1 && !r.kontaktDa(n)) {
                n = 0;
                z.korrigieren(k.spalte, QString::fromUtf8(k.beziehtSich));
            }
            r.kontakte[i] = n;
        }
        int frei = 0;
        r.mwstFrei = short(alsGanzzahl(z.wert(74), frei) ? frei : 0);
        r.notizen = mitZeilenwechseln(z.text(kundenspalte::Notizen));
    }

    // Writes in the order the keys demand: the customer first for its ID, then contacts and
    // account, which carry that ID, and last the UPDATE that points the customer at them. A
    // failure is raised as TImportFehler with code 10; writes already made stay in the transaction
    // for the caller to roll back.
    void zeileSchreiben(TImportZeile& z, fb::Transaction& t) override
    {
        const TKundenZeile& r = zeilen_.back();
        const TImportBlatt& rahmen = ImportBlatt(ImportKunden);
        // the customer of the number
        int id = 0, hauptkonto = 0;
        if (r.nummer != kKeineNummer) {
            const auto it = kunden_.find(r.nummer);
            if (it != kunden_.end()) {
                id = it->second.id;
                hauptkonto = it->second.hauptkonto;
            }
        }
        z.vorhanden = id > 0;
        // These words are more than display text: after a take-over the marked copy turns the
        // results into their past forms. A corrected new row reads "geändert anlegen".
        QString ergebnis = z.vorhanden ? QStringLiteral("aktualisieren") : QStringLiteral("anlegen");
        if (z.korrigiert)
            ergebnis.prepend(QStringLiteral("geändert "));
        z.blatt().setValue(z.zeile(), rahmen.ergebnisSpalte, ergebnis);
        z.blatt().setFontColor(
            z.zeile(), 1, rahmen.letzteFarbSpalte, z.korrigiert ? kFarbeKorrigiert : kFarbeImportiert);

        try {
            TKundenRecord k;
            KundenRecordBearbeitungInitialisieren(k);
            // ID 0 marks a new customer, CUSTNO 0 asks for the next free number. The number in
            // force is read back from k.CUSTNO after KundenAnlegen.
            k.ID = z.vorhanden ? id : 0;
            k.CUSTNO = r.nummer == kKeineNummer ? 0 : r.nummer;
            k.CUSTKIND = r.art;
            if (!z.vorhanden) {
                // a new customer: category 0, the default terms of the options
                k.CUSTCATEGORY = 0;
                k.CUSTCATEGORYNAME.clear();
                k.PAYCONDITIONS = -1;
                k.DELCONDITIONS = -1;
            }
            // The pointer order mirrors columns 3 to 18: index 0 is ADDRESS from column 3, index
            // 15 DEBITORNO from column 18. Inserting a pointer shifts the fields after it.
            QString* const texte[] = { &k.ADDRESS, &k.TITLE, &k.NAME1, &k.NAME2, &k.NAME3, &k.STREET, &k.COUNTRY,
                &k.ZIPCODE, &k.CITY, &k.PHONE1, &k.PHONE2, &k.FAX, &k.MOBILE, &k.EMAIL, &k.WEBSITE, &k.DEBITORNO };
            for (int i = 0; i < 16; ++i)
                *texte[i] = r.texte[size_t(3 + i)];
            // Likewise for columns 20 to 43, delivery first: index 2 is DELNAME1 from column 22,
            // index 12 INVADDRESS from column 32.
            QString* const anschriften[] = { &k.DELADDRESS, &k.DELTITLE, &k.DELNAME1, &k.DELNAME2, &k.DELNAME3,
                &k.DELSTREET, &k.DELCOUNTRY, &k.DELZIPCODE, &k.DELCITY, &k.DELPHONE, &k.DELFAX, &k.DELEMAIL,
                &k.INVADDRESS, &k.INVTITLE, &k.INVNAME1, &k.INVNAME2, &k.INVNAME3, &k.INVSTREET, &k.INVCOUNTRY,
                &k.INVZIPCODE, &k.INVCITY, &k.INVPHONE, &k.INVFAX, &k.INVEMAIL };
            // an address without its name line is the main address (the record's rule)
            for (int i = 0; i < 24; ++i)
                *anschriften[i] = r.texte[size_t(20 + i)];
            // A name of nothing but spaces counts as missing, so it is made truly empty for that
            // rule.
            if (r.texte[kundenspalte::LieferName1].trimmed().isEmpty())
                k.DELNAME1.clear();
            if (r.texte[kundenspalte::RechnungName1].trimmed().isEmpty())
                k.INVNAME1.clear();
            k.DISCOUNT = r.rabatt;
            k.VATFREE = r.mwstFrei;
            k.VATID = r.texte[75];
            k.INDIVIDUAL1 = r.texte[77];
            k.INDIVIDUAL2 = r.texte[78];
            k.INDIVIDUAL3 = r.texte[79];
            k.INDIVIDUAL4 = r.texte[80];
            k.INDIVIDUAL5 = r.texte[81];
            k.NOTES = r.notizen;
            const int kundeId = KundenAnlegen(&t, k);
            if (kundeId < 1)
                throw TImportFehler { 10, QStringLiteral("KundenAnlegen %1").arg(kundeId) };
            // Recorded whether the number came from the sheet or from the import, as another
            // workstation may commit the same one before the take-over.
            if (!z.vorhanden)
                neueSchluessel.push_back({ kKunden, QStringLiteral("CUSTNO"), k.CUSTNO, kundeId });
            // a number the import gave (no number, or 0, which asks for the next one) goes into A
            if (k.CUSTNO != r.nummer)
                z.blatt().setValue(z.zeile(), kundenspalte::Nummer, double(k.CUSTNO));

            // the contacts: the row's contacts replace those the customer had
            if (z.vorhanden) {
                // Has to run before the loop below, or it would delete the contacts just added. A
                // row without contacts leaves the customer with none.
                fb::Statement loeschen(t.connection(), &t);
                loeschen.setSql(QStringLiteral("DELETE FROM BAS_CUSTOMERS_CONTACTS WHERE CUSTID=:CUSTID"));
                loeschen.paramByName(QStringLiteral("CUSTID")).setInteger(kundeId);
                loeschen.execute();
            }
            // Slot 0 stays 0, so role number 0 yields contact ID 0 without a special case.
            std::array<int, 4> kontaktIds {}; // by contact number 1 to 3
            for (int n = 1; n <= 3; ++n) {
                if (!r.kontaktDa(n))
                    continue;
                TAnsprechpartnerRecord a;
                a.ID = 0;
                a.OWNERID = kundeId;
                QString* const felder[]
                    = { &a.CONTADDR, &a.CONTTITLE, &a.CONTNAME2, &a.CONTNAME1, &a.PHONE1, &a.FAX, &a.MOBILE, &a.EMAIL };
                for (int i = 0; i < kKontaktSpalten; ++i)
                    *felder[i] = r.texte[size_t(kundenspalte::Kontakt1 + (n - 1) * kKontaktSpalten + i)];
                a.CONTPOS = a.PHONE2 = kNichtAngegebenText;
                const int kontaktId = AnsprechpartnerAnlegen(&t, a);
                if (kontaktId < 1)
                    throw TImportFehler { 10, QStringLiteral("AnsprechpartnerAnlegen %1").arg(kontaktId) };
                kontaktIds[size_t(n)] = kontaktId;
            }

            // the bank account, unless the customer has it already
            const QString konto = r.texte[kundenspalte::Kontonummer];
            const QString bankname = r.texte[kundenspalte::Bankname];
            const QString blz = r.texte[kundenspalte::Bankleitzahl];
            if (!konto.trimmed().isEmpty()) {
                // a customer made by this row has no account yet
                bool schonDa = false;
                if (z.vorhanden) {
                    fb::Statement q(t.connection(), &t);
                    // An account counts as the same only if number and bank code both match; the
                    // bank name plays no part.
                    q.setSql(QStringLiteral("SELECT ID FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (CUSTID=:CUSTID) AND "
                                            "(CUSTACCNO=:CUSTACCNO) AND (BANKCODE=:BANKCODE)"));
                    q.paramByName(QStringLiteral("CUSTID")).setInteger(kundeId);
                    q.paramByName(QStringLiteral("CUSTACCNO")).setString(konto);
                    q.paramByName(QStringLiteral("BANKCODE")).setString(blz);
                    q.execute();
                    schonDa = q.hasRow();
                }
                if (!schonDa) {
                    // The account is written here in one statement, prepared once a run: the
                    // shared routine counts the customer's accounts for a label this step
                    // replaces, a count over all accounts of the table for every row.
                    fb::Statement g(t.connection(), &t);
                    // RDB$DATABASE has exactly one row, so this fetches one new ID. Generators do
                    // not take part in a rollback: a discarded analysis leaves gaps in the IDs.
                    g.setSql(QStringLiteral("select gen_id(BAS_CUSTACC_PRIMARY, 1) from RDB$DATABASE"));
                    g.execute();
                    const int kontoId = g.fields(0).asInteger();
                    // Created by the first row that needs it and bound to that row's transaction,
                    // so the rows of a run all have to come with the same one.
                    if (!kontoSchreiben_) {
                        kontoSchreiben_ = std::make_unique<fb::Statement>(t.connection(), &t);
                        kontoSchreiben_->setSql(QStringLiteral(
                            "INSERT INTO BAS_CUSTOMERS_BANKACCOUNTS (ID, LOCATION, CUSTID, KIND, EDITUSER, EDITDATE, "
                            "STATE, OPERATIONKIND, LABEL, DEBITONCE, DEBITDATE, DEBITKIND, BANKCODE, BANKNAME, "
                            "CUSTACCNO, CUSTNAME) VALUES (:ID, :LOCATION, :CUSTID, 1, :EDITUSER, :EDITDATE, 1, "
                            ":OPERATIONKIND, :LABEL, 0, :DEBITDATE, 0, :BANKCODE, :BANKNAME, :CUSTACCNO, :CUSTNAME)"));
                    }
                    // Within this block k is the statement and hides the customer record of the
                    // same name, which is used again further down.
                    fb::Statement& k = *kontoSchreiben_;
                    const QDateTime jetzt = QDateTime::currentDateTime();
                    // a German bank code has eight digits: such an account is a domestic one
                    static const QRegularExpression achtZiffern(QStringLiteral("^[0-9]{8}$"));
                    k.paramByName(QStringLiteral("ID")).setInteger(kontoId);
                    k.paramByName(QStringLiteral("LOCATION")).setValue(DataModuleMain->LocationNummer());
                    k.paramByName(QStringLiteral("CUSTID")).setInteger(kundeId);
                    k.paramByName(QStringLiteral("EDITUSER")).setValue(AktuelleBenutzerID);
                    k.paramByName(QStringLiteral("EDITDATE")).setValue(jetzt);
                    // "12345678" gives 2; a BIC, an empty code or digits split by spaces give 1.
                    k.paramByName(QStringLiteral("OPERATIONKIND"))
                        .setInteger(achtZiffern.match(blz).hasMatch() ? 2 : 1);
                    k.paramByName(QStringLiteral("LABEL"))
                        .setString(bankname.trimmed().isEmpty() ? QStringLiteral("Bankverbindung") : bankname.left(30));
                    k.paramByName(QStringLiteral("DEBITDATE")).setValue(jetzt);
                    k.paramByName(QStringLiteral("BANKCODE")).setString(blz);
                    k.paramByName(QStringLiteral("BANKNAME")).setString(bankname);
                    k.paramByName(QStringLiteral("CUSTACCNO")).setString(konto);
                    k.paramByName(QStringLiteral("CUSTNAME")).setString(r.texte[kundenspalte::Name1]);
                    k.execute();
                    // The new account becomes the main one only if the customer has none; an
                    // existing choice is kept.
                    if (hauptkonto < 1)
                        hauptkonto = kontoId;
                }
            }

            // the contact roles point at the new contacts or at none; the bank fields of the row
            if (!kundeSchreiben_) {
                kundeSchreiben_ = std::make_unique<fb::Statement>(t.connection(), &t);
                kundeSchreiben_->setSql(
                    QStringLiteral("UPDATE BAS_CUSTOMERS SET CONTACTIDORD=:ORD, CONTACTIDDEL=:DEL, CONTACTIDINV=:INV, "
                                   "CUSTACCNO=:CUSTACCNO, BANKNAME=:BANKNAME, BANKCODE=:BANKCODE, "
                                   "BANKACCOUNT=:BANKACCOUNT WHERE ID=:ID"));
            }
            fb::Statement& kunde = *kundeSchreiben_;
            // zeilePruefen keeps the roles within 0 to 3 and lets only named contacts through, so
            // the index is valid. With roles 2, 0, 2, ORD and INV get the second contact's ID and
            // DEL gets 0.
            kunde.paramByName(QStringLiteral("ORD")).setInteger(kontaktIds[size_t(r.kontakte[0])]);
            kunde.paramByName(QStringLiteral("DEL")).setInteger(kontaktIds[size_t(r.kontakte[1])]);
            kunde.paramByName(QStringLiteral("INV")).setInteger(kontaktIds[size_t(r.kontakte[2])]);
            kunde.paramByName(QStringLiteral("CUSTACCNO")).setString(konto);
            kunde.paramByName(QStringLiteral("BANKNAME")).setString(bankname);
            kunde.paramByName(QStringLiteral("BANKCODE")).setString(blz);
            kunde.paramByName(QStringLiteral("BANKACCOUNT")).setInteger(hauptkonto);
            kunde.paramByName(QStringLiteral("ID")).setInteger(kundeId);
            kunde.execute();
            // a later row of the same number updates this customer
            kunden_.insert_or_assign(k.CUSTNO, Vorhanden { kundeId, hauptkonto });
        } catch (const fb::Error& e) {
            // A TImportFehler thrown inside the block is no fb::Error and passes this handler
            // unchanged.
            throw TImportFehler { 10, e.message() };
        }
    }

private:
    struct Vorhanden
    {
        int id;
        int hauptkonto; // BANKACCOUNT
    };
    std::vector<TKundenZeile> zeilen_;
    std::unordered_map<int, Vorhanden> kunden_; // by CUSTNO
    // the writes of every row, prepared once a run
    std::unique_ptr<fb::Statement> kontoSchreiben_, kundeSchreiben_;
};

} // namespace

// Gives a fresh object on each call, which a run needs because index and statements belong to one
// transaction.
std::unique_ptr<TImportSchritte> KundenImportSchritte()
{
    return std::make_unique<TKundenImportSchritte>();
}

} // namespace excelimport
