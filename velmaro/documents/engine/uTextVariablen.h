#pragma once
// The text-variable language of address formats, document texts and article descriptions:
// variables in angle brackets ("<PLZ>") and blocks "<!if <VAR>="" then "x" else "y" !>".
// Each evaluator brings its own variable table; blocks work alike in all of them.
#include "velmaro/documents/engine/uVorgangsMeldung.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace textvariablen {

// The value of a variable token ("<PLZ>"), or nullopt when the evaluator does not know it.
using Variablenleser = std::function<std::optional<QString>(const QString& token)>;

// Resolves every block of text against the variables. False when a block is not closed by
// "!>" or does not begin with "if" (text then holds what was resolved so far).
bool BloeckeAufloesen(QString& text, const Variablenleser& variable);

// Removes leading and trailing spaces and control characters.
QString trimmen(const QString& text);

// A date written with a date format of the program ("dd.mm.yyyy", "mmmm", "yy" ...);
// "mmmm" and "mmm" give German month names.
QString DatumFormatieren(const QString& format, const QDate& datum);

// The field types of the report record an article description may name.
enum class Feldart { Text, Ganzzahl, Kommazahl, Datum, DatumZeit, Andere };

struct Feld
{
    QString name;
    Feldart art = Feldart::Andere;
};

// Resolves the article variables ("<P_PRICE;#,##0.00>") against the fields (in their order;
// wert gives the value of the field at that index) and the period variables of recurring
// invoices against datum.
QString ArtikelTextVariablenAufloesen(const QString& text, const QDate& datum, const std::vector<Feld>& felder,
    const std::function<QVariant(int index)>& wert);

// Resolves blocks and document variables of a document text. feld reads a head field of the
// row being built; waehrungsformat formats the totals. A block that is not closed leaves the
// text unchanged and fills fehler with the "Fehlerhafte Daten..." box the caller shows.
QString DokumentTextAufloesen(const QString& text, int kundenart, const std::function<QVariant(const QString&)>& feld,
    const QString& waehrungsformat, const QDate& heute, TVorgangsMeldung& fehler);

} // namespace textvariablen

// The address block of a partner by the address format (variables and blocks); every line
// ends with CR LF.
QString AnschriftFormatieren(int kundenart, const QString& vorlage, const QString& anrede, const QString& titel,
    const QString& name1, const QString& name2, const QString& name3, const QString& strasse, const QString& land,
    const QString& plz, const QString& ort, const QString& apAnrede, const QString& apTitel, const QString& apNachname,
    const QString& apVorname);

// The same by the client firm's default address format.
QString AnschriftFormatierenNachVorlage(int kundenart, const QString& anrede, const QString& titel,
    const QString& name1, const QString& name2, const QString& name3, const QString& strasse, const QString& land,
    const QString& plz, const QString& ort, const QString& apAnrede, const QString& apTitel, const QString& apNachname,
    const QString& apVorname);

// The salutation line of a letter ("Sehr geehrter Herr Dr. Meier,"); empty for a language
// other than "D".
QString deFormatLetterAddress(const QString& anrede, const QString& titel, const QString& name, const QString& apAnrede,
    const QString& apTitel, const QString& apName, const QString& sprache);
