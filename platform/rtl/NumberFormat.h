#pragma once
// Numbers as German users read and type them: display formats with sections and
// placeholders, and the inverse for editing. Every amount, quantity and percentage the
// program shows or reads goes through here, so it is German whatever the machine's locale.
//
// Format strings: up to three sections "positive;negative;zero". In a section "0" is a
// digit always shown, "#" a digit shown when needed, the first "." the decimal point, a
// "," anywhere before it switches on thousands grouping, 'text' and "text" are literal, any
// other character stands as it is. The negative section shows the value without its
// minus sign ("(0)"); without one the positive section gets a leading "-". The zero
// section is taken for a value that rounds to zero. Output uses German separators
// ("," decimal point, "." thousands); values round half away from zero.
#include <QString>

#include <optional>

namespace rtl {

// e.g. FormatFloat("#,##0.00 €", 1234.5) == "1.234,50 €"; an empty format gives FloatToStr
QString FormatFloat(const QString& format, double value);
// an amount, quantity or percentage with a fixed count of decimals: "," decimal point and,
// with grouping, "." thousands ("1234,50", "1.234,50"); no minus sign for a value that
// rounds to zero
QString FormatFixed(double value, int decimals, bool grouping = false);
// shortest German text of the value ("1234,5", "-0,25", "3")
QString FloatToStr(double value);
// the decimals a format's first section shows at most (the "0" and "#" after its point)
int FormatDecimals(const QString& format);
// the text for editing a value shown with format: no grouping, no literals, the decimals of
// the format's "0" places at least ("1234,50" for "#,##0.00 €")
QString FormatFloatForEdit(const QString& format, double value);
// reads typed German number text: blanks, "€" and "%" are ignored, "." groups thousands,
// "," (or a lone "." when no comma is present and it is not a grouping) is the decimal
// point, a leading "-" or enclosing parentheses negate; nullopt when it is no number
std::optional<double> StrToFloatGerman(const QString& text);
// the typed German number as plain text to compare with a number written as text (a search
// for amounts that begin so): "." decimal point, no grouping, the digits as typed
// ("1.234,5" -> "1234.5", "-0,50" -> "-0.50", "12," -> "12."); nullopt when it is no number
std::optional<QString> GermanNumberAsPlain(const QString& text);
// reads a number as program text writes it ("1234.56", "1.5e3") or, with a decimal comma, as a
// user types it ("1.234,56"); nullopt when it is neither
std::optional<double> StrToFloatPlainOrGerman(const QString& text);
// reads a number stored in a settings file or an option row, where nothing groups
// thousands: the decimal mark is a ",", a "." or, in older rows, a "#" ("19,00", "16.000",
// "7#5"); nullopt when it is no number
std::optional<double> StrToFloatStored(const QString& text);

// an amount in whole cents by the rule of rtl::Money (platform/rtl/Money.h): the decimal the
// double stands for, to six decimals, half away from zero at cents (0.285 gives 29, -0.285
// gives -29, where llround(0.285 * 100) gives 28); 0 for no number, the largest count for
// one beyond it
qint64 AmountToCents(double amount);
// the amount of a count of cents
double CentsToAmount(qint64 cents);

} // namespace rtl
