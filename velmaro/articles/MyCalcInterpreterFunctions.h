#pragma once
// The quantity formula interpreter: formulas over named input values ("(A/100)*(B/100)",
// "sqrt(a) * round(b)") parsed into an expression tree and evaluated in extended
// precision, and Rechnen, which evaluates one formula and fills number placeholders
// ("<A;0.00>", "<ERGEBNIS;#,##0.000>") into a text.
//
// Grammar: "+" "-" "*" "/" with the usual precedence, parentheses, number literals with
// "." as decimal point and an optional exponent ("1.5e-3", whatever the locale), the
// one-argument functions cos sin tg ctg round sgn/sign sqrt ln exp arcsin arccos arctg
// arcctg sh ch th cth heaviside/h, and "^" whose exponent is a number literal, bare or in
// parentheses ("a ^ 2", "a ^ (-2)"). A sign stands only at the start of a term that opens
// the formula or a parenthesis ("-a * b" is -(a*b)); "a * -b" is an error. Names of
// functions and variables ignore case.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

// Status codes of Rechnen.
inline constexpr int RechnenOk = 1;
inline constexpr int RechnenFormelFehler = 252;
inline constexpr int RechnenAnzahlFehler = 254;
inline constexpr int RechnenAusnahme = 255;

inline constexpr const char* FormelFehlerText = "Fehler in Formel!";
inline constexpr const char* AnzahlFehlerText = "Unterschiedliche Anzahl von Variablen und Werten";
inline constexpr const char* DivisionDurchNullText = "Gleitkommadivision durch Null";
inline constexpr const char* UngueltigeOperationText = "Ungültige Gleitkommaoperation";
inline constexpr const char* UeberlaufText = "Gleitkommaüberlauf";

// A failure of the evaluation (division by zero, an invalid operation, an overflow).
class CalcFehler : public std::runtime_error
{
public:
    explicit CalcFehler(const char* meldung)
        : std::runtime_error(meldung)
    {
    }
    QString Meldung() const { return QString::fromUtf8(what()); }
};

struct TCalcNode;

// One formula with its variable names: parsed on every change of formula or names,
// evaluated for any number of value sets.
class TCalcExpress
{
public:
    // the formula "0" without variables
    TCalcExpress();
    ~TCalcExpress();
    TCalcExpress(const TCalcExpress&) = delete;
    TCalcExpress& operator=(const TCalcExpress&) = delete;

    // parses formula (kept in lower case) against the current variable names
    void Init(const QString& formula);
    // takes a copy of the names and parses the formula again
    void SetVariables(const QStringList& names);
    // the value of the formula, value i belonging to name i; throws CalcFehler on an
    // arithmetic failure and on a formula that did not parse
    long double Calc(std::span<const double> values) const;

    const QString& Formula() const { return formula_; }
    const QStringList& Variables() const { return variables_; }
    // empty, or "Fehler in Formel!" when the last parse failed
    const QString& ErrorText() const { return errorText_; }

private:
    class Parser;

    QString formula_;
    QStringList variables_;
    QString errorText_;
    std::unique_ptr<TCalcNode> tree_;
};

// Evaluates formula with the variables names bound to values (equal number) into result
// and fills the first placeholder "<name;format>" of every name and the first
// "<ERGEBNIS;format>" in text. Returns RechnenOk, RechnenFormelFehler (error text "Fehler
// in Formel!", result untouched), RechnenAnzahlFehler, or RechnenAusnahme with the
// failure's text in errorText.
int Rechnen(const QStringList& names, const QList<double>& values, const QString& formula, QString& text,
    QString& errorText, double& result);
// The same with the names as an array.
int Rechnen(std::span<const QString> names, std::span<const double> values, const QString& formula, QString& text,
    QString& errorText, double& result);
