#pragma once
// The DTAUS writer: the data-carrier exchange file of domestic payment orders (128-byte
// blocks: one A record, one C record of two blocks per payment, one E record with the
// control sums) and the cover sheet "Datenträger-Begleitzettel" that goes to the bank with it.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace report {
class Report;
class Template;
} // namespace report

// One payment of the file: the sixteen fields of a C record, each cut to its width; an empty
// text stands for the field's default.
struct TZahlungsverkehrsEintrag
{
    enum Feld {
        Satzlaenge,
        Satzart,
        BLZ,
        Kontonummer,
        Kundennummer,
        Textschluessel,
        Bankintern,
        BetragDM,
        BetragEuro,
        Reserve1,
        Name,
        Reserve2,
        Verwendung1,
        Reserve3,
        Verwendung2,
        Reserve4,
        Anzahl
    };
    std::array<QString, Anzahl> Felder;
    // the widths of the fields, in the order above
    static int Breite(int feld);
};

class TZahlungsverkehrsDaten
{
public:
    // appends one payment; every text is cut to its width. A number is never cut (that would
    // name another account or another amount): one too long is refused when the file is composed
    void Hinzufuegen(const QString& satzlaenge, const QString& satzart, const QString& blz, const QString& kontonummer,
        const QString& kundennummer, const QString& textschluessel, const QString& bankintern, const QString& betragDM,
        const QString& betragEuro, const QString& reserve1, const QString& name, const QString& reserve2,
        const QString& verwendung1, const QString& reserve3, const QString& verwendung2, const QString& reserve4);
    void Leeren() { eintraege_.clear(); }
    int Anzahl() const { return int(eintraege_.size()); }
    TZahlungsverkehrsEintrag HoleEintrag(int index) const { return eintraege_.at(index); }

private:
    QList<TZahlungsverkehrsEintrag> eintraege_;
};

// the control sums of a file (E record and cover sheet)
struct TDTAUSSummen
{
    int Anzahl = 0;
    std::int64_t Kontonummern = 0, Bankleitzahlen = 0, EuroCent = 0;
};

class TDTAUS
{
public:
    // the file, its folder (ending with a separator) and the job number of the cover sheet
    QString Dateiname, Ausgabepfad;
    int Diskettennummer = 0;
    // the own account: bank code, holder (27 characters), number; the creation date
    int BLZ_Kreditinstitut = 0;
    QString Name_Diskettenabsender;
    QDate Diskettenerstellungsdatum;
    std::int64_t Kontonummer_Diskettenabsender = 0;
    // the record settings; empty: the default
    QString Waehrung_Euro, SatzlaengeDatensatzA, BezeichnungDatensatzA, Kennzeichen, ReserveKreditinstitut,
        ReserveLeerzeichenA8, RefNr_Diskettenabsender, ReserveA11a, Ausfuehrungsdatum, ReserveA11c,
        SatzlaengeDatensatzE, BezeichnungDatensatzE, ReserveLeerzeichenE3, ReserveNullenE5, AbgrenzungDatensatzE;
    TZahlungsverkehrsDaten ZahlungsverkehrsDaten;

    // true: the file is written beside its name (DTAUSTemporaer) and reaches its name only
    // with DateiUebernehmen, so that it can wait for the bookings it belongs to
    bool Zurueckhalten = false;

    TDTAUS() = default;
    ~TDTAUS(); // removes a file still held back
    TDTAUS(const TDTAUS&) = delete;
    TDTAUS& operator=(const TDTAUS&) = delete;

    // composes the file, writes it and prints (or previews) the cover sheet: 1, or -1 when a
    // step failed (a failure while composing writes nothing, one while writing prints nothing)
    int Daten_Verarbeiten(bool vorschau);
    // why the last Daten_Verarbeiten could not compose or write the file; empty otherwise
    QString Fehlermeldung;

    // the file's bytes (throws std::runtime_error for a field that must be a number and is not,
    // or a number longer than its field, such as an amount of 100.000.000,00 EUR or more)
    QByteArray DateiInhalt(TDTAUSSummen* summen = nullptr) const;
    QString Zieldatei() const { return Ausgabepfad + Dateiname; }
    QString DTAUSTemporaer() const { return Zieldatei() + QStringLiteral(".tmp"); }
    // moves a held-back file to its name (replacing an older one); false when it cannot
    bool DateiUebernehmen();
    // removes a held-back file
    void DateiVerwerfen();

    // the cover sheet of the file as a report built in code
    report::Template Begleitzettel(const TDTAUSSummen& summen) const;

private:
    bool gehalten_ = false;
};

// A text in the DTAUS character set: capitals, digits, blank and . , & - / + * $ %, the
// umlauts and sharp s as the one-byte codes of the national variant (Ä 5B, Ö 5C, Ü 5D, ß 7E);
// other letters become their base letter, everything else a blank.
QByteArray DTAUSText(const QString& text);

// what the writer calls outside itself
struct TDTAUSDienste
{
    // prints or previews a report; false when it failed. Empty: a preview window of its own,
    // or the default printer
    std::function<bool(report::Report& bericht, bool vorschau)> BerichtAusgeben;
};
TDTAUSDienste& DTAUSDienste();
