// Random inputs for the quantity formula interpreter (formulas, values, placeholder texts
// and their formats) and for the template file reader (damaged copies of a real file),
// for a given number of seconds. Any crash or sanitizer report ends the run; otherwise it
// prints the number of inputs tried.
// Usage: bench_articles_formula_fuzz [seconds, default 60] [seed]
#include "velmaro/articles/MyCalcInterpreterFunctions.h"
#include "velmaro/articles/uArtikelMengenVorlagenDatei.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

namespace {

// The one generator behind all the choices below. main seeds it once, before the first input is
// made, so the same build started with the same seed goes through the same sequence of inputs.
std::mt19937_64 zufall;

// A number from 0 to n - 1, so bis(4) yields 0, 1, 2 or 3 and bis(4) == 0 is a chance of one in
// four. n must be at least 1: with 0 the upper bound n - 1 would wrap round to the largest size_t.
std::size_t bis(std::size_t n)
{
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(zufall);
}

// Fragments formel() strings together without regard to the grammar: open brackets, cut-off
// numbers, names without their bracket, non-ASCII letters, and numbers such as 1e4931 and 1e-4950
// that lie far outside the range of a double.
const char* const Bausteine[] = { "a", "b", "c", "d", "e", "A", "E", "x", "_v", "0", "1", "2.5", "-3", "1e3", "1.5E-3",
    "1e4931", "1e-4950", "99999999999999999999", "9.", ".5", "1.e5", "e", "+", "-", "*", "/", "^", "(", ")", "((", "))",
    " ", "\t", ",", ";", "cos(", "sin(", "tg(", "ctg(", "round(", "sgn(", "sign(", "sqrt(", "ln(", "exp(", "arcsin(",
    "arccos(", "arctg(", "arcctg(", "sh(", "ch(", "th(", "cth(", "h(", "heaviside(", "SQRT", "ä", "€", "^(-2)", "^ 2" };

// Bare names, since faktor() adds the brackets and the argument itself.
const char* const Funktionsnamen[] = { "cos", "sin", "tg", "ctg", "round", "sgn", "sign", "sqrt", "ln", "exp", "arcsin",
    "arccos", "arctg", "arcctg", "sh", "ch", "th", "cth", "h", "heaviside" };
// Well-formed numbers; 1e4000 is among them because it fits the grammar and still overflows a
// double.
const char* const Zahlen[] = { "0", "1", "2", "0.5", "10", "1e3", "1.5e-3", "1e308", "1e4000", "123.456", "7" };

// Declared ahead because faktor() and ausdruck() call each other.
QString ausdruck(int tiefe);

// a factor as the grammar allows it
QString faktor(int tiefe)
{
    QString f;
    // Below depth 4 the draw is limited to the first two cases, a number or a letter, which call
    // nothing further. This ends the recursion: brackets and functions pass tiefe + 1, so depth 5
    // holds leaves alone.
    switch (tiefe > 4 ? bis(2) : bis(4)) {
    case 0:
        f = QString::fromUtf8(Zahlen[bis(std::size(Zahlen))]);
        break;
    case 1:
        // One of a to e in either case, matching the names A to E that rechnen() hands over; a
        // letter beyond the names given there is an unknown one.
        f = QChar(char16_t((bis(2) ? u'a' : u'A') + bis(5)));
        break;
    case 2:
        f = u'(' + (bis(3) ? QString() : QStringLiteral("-")) + ausdruck(tiefe + 1) + u')';
        break;
    default:
        f = QString::fromUtf8(Funktionsnamen[bis(std::size(Funktionsnamen))]) + u'(' + ausdruck(tiefe + 1) + u')';
    }
    // One factor in six gets an exponent, half of them a plain number and half the bracketed
    // negative one.
    if (bis(6) == 0)
        f += bis(2) ? QStringLiteral(" ^ ") + QString::fromUtf8(Zahlen[bis(std::size(Zahlen))])
                    : QStringLiteral("^(-2)");
    return f;
}

// One to four factors joined by random operators. The factors stay at the same depth; just
// brackets and function arguments go deeper.
QString ausdruck(int tiefe)
{
    QString a = faktor(tiefe);
    const std::size_t n = bis(4);
    for (std::size_t i = 0; i < n; ++i)
        a += QString::fromUtf8(std::array { " + ", "-", " * ", "/" }[bis(4)]) + faktor(tiefe);
    return a;
}

// Half of the formulas follow the grammar, so that they get past the parser into the arithmetic.
// The others are 0 to 39 loose fragments, with about one in twenty replaced by any UTF-16 unit
// below 0x2100, control characters included; an empty formula is possible too.
QString formel()
{
    if (bis(2))
        return (bis(4) ? QString() : QStringLiteral("-")) + ausdruck(0);

    QString f;
    const std::size_t n = bis(40);
    for (std::size_t i = 0; i < n; ++i) {
        if (bis(20) == 0)
            f += QChar(char16_t(bis(0x2100)));
        else
            f += QString::fromUtf8(Bausteine[bis(std::size(Bausteine))]);
    }
    return f;
}

// Five of the eight draws give a special value: NaN, infinity or the lowest double, the smallest
// denormal, negative zero, or an extreme power of two. The other three give an ordinary number
// within a million of zero.
double wert()
{
    switch (bis(8)) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 1:
        return bis(2) ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::max();
    case 2:
        return std::numeric_limits<double>::denorm_min();
    case 3:
        return -0.0;
    case 4:
        // At most 500 * 2^999 in size, so the result is huge or tiny but still finite.
        return std::ldexp(double(bis(1000)) - 500, int(bis(2000)) - 1000);
    default:
        return std::uniform_real_distribution<double>(-1e6, 1e6)(zufall);
    }
}

const char* const FormatTeile[]
    = { "0", "#", ".", ",", "0.00", "#,##0.000", ";", "'", "\"", "x", "E+00", "%", " ", ">", "<", "ERGEBNIS" };

// Up to five placeholders, a letter or ERGEBNIS followed directly by up to seven format parts. One
// in five is left without its closing bracket, and the parts themselves contain ">" and "<", so
// placeholders can also end early or open twice.
QString text()
{
    QString t;
    const std::size_t n = bis(6);
    for (std::size_t i = 0; i < n; ++i) {
        t += bis(4) ? QStringLiteral("<") + QChar(char16_t(u'A' + bis(5))) : QStringLiteral("<ERGEBNIS");
        const std::size_t m = bis(8);
        for (std::size_t j = 0; j < m; ++j)
            t += QString::fromUtf8(FormatTeile[bis(std::size(FormatTeile))]);
        if (bis(5))
            t += u'>';
        t += QStringLiteral(" Text ");
    }
    return t;
}

// Results per status, indexed by the status itself; rechnen() stops the run on an unknown status
// before it gets here.
unsigned long long statusAnzahl[256] = {};

void rechnen()
{
    const QStringList alle { "A", "B", "C", "D", "E" };
    const QStringList namen = alle.mid(0, qsizetype(bis(6)));
    QList<double> werte;
    // Nine times in ten as many values as names; otherwise 0 to 6 of them, to reach the count
    // mismatch.
    const std::size_t anzahl = bis(10) ? std::size_t(namen.size()) : bis(7);
    for (std::size_t i = 0; i < anzahl; ++i)
        werte << wert();
    QString t = text(), meldung;
    double ergebnis = 0;
    const int status = Rechnen(namen, werte, formel(), t, meldung, ergebnis);
    const bool bekannt = status == RechnenOk || status == RechnenFormelFehler || status == RechnenAnzahlFehler
        || status == RechnenAusnahme;
    // What must hold for any input: a known status, a finite result when it is RechnenOk, and a
    // message when it is not. A breach aborts, so it ends the run just as a crash does.
    if (!bekannt || (status == RechnenOk && !std::isfinite(ergebnis)) || (status != RechnenOk && meldung.isEmpty())) {
        std::fprintf(stderr, "unexpected status %d (%s)\n", status, qPrintable(meldung));
        std::abort();
    }
    ++statusAnzahl[status];
}

// Applies one to eight random changes to a copy, so the next call starts from the intact bytes
// again.
void vorlagenLesen(const QByteArray& ganz)
{
    QByteArray b = ganz;
    const std::size_t aenderungen = 1 + bis(8);
    // A truncation at position 0 empties the array, and bis() needs at least 1, hence the check
    // before each further change.
    for (std::size_t i = 0; i < aenderungen && !b.isEmpty(); ++i) {
        const qsizetype stelle = qsizetype(bis(std::size_t(b.size())));
        switch (bis(4)) {
        case 0:
            b[stelle] = char(b[stelle] ^ (1 << bis(8)));
            break;
        case 1:
            b.truncate(stelle);
            break;
        case 2:
            // Overwrites up to four bytes, fewer when the position is close to the end.
            for (qsizetype k = stelle; k < std::min(b.size(), stelle + 4); ++k)
                b[k] = char(bis(256));
            break;
        default:
            b.insert(stelle, QByteArray(qsizetype(bis(12)), char(bis(256))));
        }
    }
    // Damaged bytes may be refused, which is a valid outcome. The encoded result is dropped, as
    // the call itself is the test.
    if (auto baum = VorlagenBaumDekodieren(b)) // what was read writes again
        (void)VorlagenBaumKodieren(*baum);
}

} // namespace

int main(int argc, char** argv)
{
    const double sekunden = argc > 1 ? std::atof(argv[1]) : 60;
    zufall.seed(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device {}());
    const QByteArray vorlagen = VorlagenBaumKodieren(StandardVorlagenBaum());
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sekunden);
    unsigned long long formeln = 0, dateien = 0;
    // The clock is read once per hundred inputs, ten template files and ninety formulas, so a run
    // ends with a full round and may last slightly longer than asked.
    while (std::chrono::steady_clock::now() < ende) {
        for (int i = 0; i < 100; ++i) {
            if (i % 10 == 0) {
                vorlagenLesen(vorlagen);
                ++dateien;
            } else {
                rechnen();
                ++formeln;
            }
        }
    }
    // Reached when nothing has ended the process before, which is what "no failure" rests on.
    std::printf("%llu formulas (%llu evaluated, %llu formula errors, %llu count mismatches, %llu arithmetic "
                "failures), %llu template files in %.0f s, no failure\n",
        formeln, statusAnzahl[RechnenOk], statusAnzahl[RechnenFormelFehler], statusAnzahl[RechnenAnzahlFehler],
        statusAnzahl[RechnenAusnahme], dateien, sekunden);
    return 0;
}
