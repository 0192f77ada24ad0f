#include "velmaro/articles/MyCalcInterpreterFunctions.h"

#include "platform/rtl/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {

// Token kinds of the scanner, which are also the node kinds of the tree.
enum Kind : int {
    KindEnde = 0,
    KindKlammerAuf = 1,
    KindKlammerZu = 2,
    KindPlus = 3,
    KindMinus = 4,
    KindMal = 5,
    KindGeteilt = 6,
    KindZahl = 7,
    KindVariable = 8,
    KindVorzeichen = 9,
    KindCos = 10,
    KindSin = 11,
    KindTg = 12,
    KindCtg = 13,
    KindRound = 14,
    KindSgn = 15,
    KindSqrt = 16,
    KindLn = 17,
    KindExp = 18,
    KindArcsin = 19,
    KindArccos = 20,
    KindArctg = 21,
    KindArcctg = 22,
    KindSh = 23,
    KindCh = 24,
    KindTh = 25,
    KindCth = 26,
    KindHeaviside = 27,
    KindHoch = 31,
    KindUngueltig = -1, // a character that is no token of the grammar
};

struct Funktion
{
    const char16_t* name;
    Kind kind;
};
constexpr Funktion Funktionen[] = {
    { u"cos", KindCos },
    { u"sin", KindSin },
    { u"tg", KindTg },
    { u"ctg", KindCtg },
    { u"round", KindRound },
    { u"sgn", KindSgn },
    { u"sign", KindSgn },
    { u"sqrt", KindSqrt },
    { u"ln", KindLn },
    { u"exp", KindExp },
    { u"arcsin", KindArcsin },
    { u"arccos", KindArccos },
    { u"arctg", KindArctg },
    { u"arcctg", KindArcctg },
    { u"sh", KindSh },
    { u"ch", KindCh },
    { u"th", KindTh },
    { u"cth", KindCth },
    { u"heaviside", KindHeaviside },
    { u"h", KindHeaviside },
};

// Bounds that keep the recursion of parser, evaluation and release on the stack; a
// formula of the article record (255 characters) stays far below them.
constexpr int MaxKlammerTiefe = 500;
constexpr int MaxBaumHoehe = 1000;

// A syntax error: caught by the parse, which then fails as a whole.
struct SyntaxFehler
{
};

bool istZiffer(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

struct TCalcNode
{
    int kind = KindEnde;
    long double wert = 0; // a number literal's value
    qsizetype index = 0; // a variable's position in the name list
    int hoehe = 1;
    std::unique_ptr<TCalcNode> left, right;
};

// Scanner and recursive-descent parser of one formula.
class TCalcExpress::Parser
{
public:
    Parser(const QString& formel, const QStringList& namen)
        : formel_(formel)
        , namen_(namen)
    {
    }

    // the tree of the whole formula; throws SyntaxFehler
    std::unique_ptr<TCalcNode> baum()
    {
        weiter();
        auto wurzel = ausdruck();
        // unbalanced parentheses: "((a)" leaves the depth above 0, "a)" below
        if (tiefe_ != 0)
            throw SyntaxFehler {};
        return wurzel;
    }

private:
    // reads the next token into cur_, remembering the one before in prev_
    void weiter()
    {
        const int neu = lies();
        prev_ = cur_;
        cur_ = neu;
    }

    int lies()
    {
        while (pos_ < formel_.size() && formel_[pos_] == u' ')
            ++pos_;
        if (pos_ >= formel_.size())
            return KindEnde;
        const QChar c = formel_[pos_];
        switch (c.unicode()) {
        case u'(':
            ++pos_;
            return KindKlammerAuf;
        case u')':
            ++pos_;
            return KindKlammerZu;
        case u'+':
            ++pos_;
            return KindPlus;
        case u'*':
            ++pos_;
            return KindMal;
        case u'/':
            ++pos_;
            return KindGeteilt;
        case u'^':
            ++pos_;
            return KindHoch;
        case u'-':
            // a sign directly before a digit at the start or after "(" belongs to the number
            if (pos_ + 1 < formel_.size() && istZiffer(formel_[pos_ + 1])
                && (cur_ == KindEnde || cur_ == KindKlammerAuf))
                return zahl();
            ++pos_;
            return KindMinus;
        default:
            break;
        }
        if (istZiffer(c))
            return zahl();
        if (c.isLetter() || c == u'_')
            return bezeichner();
        return KindUngueltig;
    }

    // digits, optionally "." and digits, optionally "e", a sign and digits
    int zahl()
    {
        const qsizetype anfang = pos_;
        if (formel_[pos_] == u'-')
            ++pos_;
        ziffern();
        if (pos_ < formel_.size() && formel_[pos_] == u'.') {
            ++pos_;
            ziffern();
        }
        if (pos_ < formel_.size() && formel_[pos_] == u'e') {
            ++pos_;
            if (pos_ < formel_.size() && (formel_[pos_] == u'+' || formel_[pos_] == u'-'))
                ++pos_;
            ziffern();
        }
        // the literal's value, read the same way in every locale
        const std::string text = formel_.mid(anfang, pos_ - anfang).toStdString();
        const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert_);
        if (fehler != std::errc() || ende != text.data() + text.size())
            throw SyntaxFehler {}; // a literal beyond the range of the arithmetic
        return KindZahl;
    }

    // one or more digits; "Wrong number." when none follows
    void ziffern()
    {
        if (pos_ >= formel_.size() || !istZiffer(formel_[pos_]))
            throw SyntaxFehler {};
        while (pos_ < formel_.size() && istZiffer(formel_[pos_]))
            ++pos_;
    }

    int bezeichner()
    {
        const qsizetype anfang = pos_;
        while (pos_ < formel_.size() && (formel_[pos_].isLetter() || istZiffer(formel_[pos_]) || formel_[pos_] == u'_'))
            ++pos_;
        const QStringView name = QStringView(formel_).mid(anfang, pos_ - anfang);
        for (const Funktion& f : Funktionen)
            if (name == QStringView(f.name))
                return f.kind;
        for (qsizetype i = 0; i < namen_.size(); ++i)
            if (name.compare(namen_[i], Qt::CaseInsensitive) == 0) {
                index_ = i;
                return KindVariable;
            }
        // a name that is neither a function nor a variable has no value to read
        throw SyntaxFehler {};
    }

    static std::unique_ptr<TCalcNode> knoten(
        int kind, std::unique_ptr<TCalcNode> left, std::unique_ptr<TCalcNode> right = nullptr)
    {
        auto n = std::make_unique<TCalcNode>();
        n->kind = kind;
        n->hoehe = 1 + std::max(left ? left->hoehe : 0, right ? right->hoehe : 0);
        if (n->hoehe > MaxBaumHoehe)
            throw SyntaxFehler {};
        n->left = std::move(left);
        n->right = std::move(right);
        return n;
    }

    std::unique_ptr<TCalcNode> zahlKnoten()
    {
        auto n = std::make_unique<TCalcNode>();
        n->kind = KindZahl;
        n->wert = wert_;
        return n;
    }

    // terms joined by "+" and "-"; ends at the end of the formula or at ")"
    std::unique_ptr<TCalcNode> ausdruck()
    {
        auto links = term();
        while (cur_ == KindPlus || cur_ == KindMinus) {
            const int op = cur_;
            weiter();
            links = knoten(op, std::move(links), term());
        }
        if (cur_ == KindKlammerZu)
            --tiefe_;
        else if (cur_ != KindEnde)
            throw SyntaxFehler {};
        return links;
    }

    // factors joined by "*" and "/", negated as a whole by a leading "-" when the term
    // opens the formula or a parenthesis
    std::unique_ptr<TCalcNode> term()
    {
        bool negiert = false;
        if (prev_ == KindEnde || prev_ == KindKlammerAuf) {
            if (cur_ == KindMinus) {
                negiert = true;
                weiter();
            }
            if (cur_ == KindPlus)
                weiter();
        }
        auto links = faktor();
        while (cur_ == KindMal || cur_ == KindGeteilt) {
            const int op = cur_;
            weiter();
            links = knoten(op, std::move(links), faktor());
        }
        return negiert ? knoten(KindVorzeichen, std::move(links)) : std::move(links);
    }

    // a parenthesised sub-expression up to its ")"
    std::unique_ptr<TCalcNode> klammer()
    {
        if (++tiefe_ > MaxKlammerTiefe)
            throw SyntaxFehler {};
        weiter();
        auto innen = ausdruck();
        if (cur_ == KindKlammerZu)
            weiter();
        return innen;
    }

    std::unique_ptr<TCalcNode> faktor()
    {
        std::unique_ptr<TCalcNode> n;
        if (cur_ == KindKlammerAuf) {
            n = klammer();
        } else if (cur_ == KindZahl) {
            n = zahlKnoten();
            weiter();
        } else if (cur_ == KindVariable) {
            n = std::make_unique<TCalcNode>();
            n->kind = KindVariable;
            n->index = index_;
            weiter();
        } else if (cur_ >= KindCos && cur_ <= KindHeaviside) {
            const int funktion = cur_;
            weiter();
            if (cur_ != KindKlammerAuf)
                throw SyntaxFehler {};
            n = knoten(funktion, klammer());
        } else {
            throw SyntaxFehler {};
        }
        // "^" takes a number literal, bare or in parentheses, and binds to the left
        while (cur_ == KindHoch) {
            weiter();
            std::unique_ptr<TCalcNode> exponent;
            if (cur_ == KindZahl) {
                exponent = zahlKnoten();
                weiter();
            } else if (cur_ == KindKlammerAuf) {
                weiter();
                if (cur_ != KindZahl)
                    throw SyntaxFehler {};
                exponent = zahlKnoten();
                weiter();
                if (cur_ != KindKlammerZu)
                    throw SyntaxFehler {};
                weiter();
            } else {
                throw SyntaxFehler {};
            }
            n = knoten(KindHoch, std::move(n), std::move(exponent));
        }
        return n;
    }

    const QString& formel_;
    const QStringList& namen_;
    qsizetype pos_ = 0;
    int cur_ = KindEnde;
    int prev_ = KindEnde;
    int tiefe_ = 0;
    long double wert_ = 0; // value of the last number literal
    qsizetype index_ = 0; // position of the last variable
};

namespace {

// An arithmetic result checked explicitly, so that failures do not depend on the
// floating-point environment.
long double geprueft(long double r)
{
    if (std::isnan(r))
        throw CalcFehler(UngueltigeOperationText);
    if (std::isinf(r))
        throw CalcFehler(UeberlaufText);
    return r;
}

long double geteilt(long double a, long double b)
{
    if (b == 0)
        throw CalcFehler(DivisionDurchNullText);
    return geprueft(a / b);
}

// to the nearest integer, ties to the even one
long double rundenGerade(long double x)
{
    const long double unten = std::floor(x);
    const long double rest = x - unten;
    if (rest > 0.5L)
        return unten + 1;
    if (rest < 0.5L)
        return unten;
    return std::fmod(unten, 2.0L) == 0 ? unten : unten + 1;
}

long double auswerten(const TCalcNode& n, std::span<const double> werte)
{
    if (n.kind == KindZahl)
        return n.wert;
    if (n.kind == KindVariable) {
        if (n.index < 0 || std::size_t(n.index) >= werte.size())
            throw CalcFehler(UngueltigeOperationText);
        return geprueft(werte[std::size_t(n.index)]);
    }
    const long double x = auswerten(*n.left, werte);
    switch (n.kind) {
    case KindPlus:
        return geprueft(x + auswerten(*n.right, werte));
    case KindMinus:
        return geprueft(x - auswerten(*n.right, werte));
    case KindMal:
        return geprueft(x * auswerten(*n.right, werte));
    case KindGeteilt:
        return geteilt(x, auswerten(*n.right, werte));
    case KindVorzeichen:
        return -x;
    case KindCos:
        return geprueft(std::cos(x));
    case KindSin:
        return geprueft(std::sin(x));
    case KindTg:
        return geprueft(std::tan(x));
    case KindCtg:
        return geteilt(1, geprueft(std::tan(x)));
    case KindRound:
        return rundenGerade(x);
    case KindSgn:
        return x > 0 ? 1 : x < 0 ? -1 : 0;
    case KindSqrt:
        if (x < 0)
            throw CalcFehler(UngueltigeOperationText);
        return std::sqrt(x);
    case KindLn:
        if (x < 0)
            throw CalcFehler(UngueltigeOperationText);
        if (x == 0)
            throw CalcFehler(DivisionDurchNullText);
        return std::log(x);
    case KindExp:
        return geprueft(std::exp(x));
    case KindArcsin:
    case KindArccos:
        if (x < -1 || x > 1)
            throw CalcFehler(UngueltigeOperationText);
        return n.kind == KindArcsin ? std::asin(x) : std::acos(x);
    case KindArctg:
        return std::atan(x);
    case KindArcctg:
        return std::numbers::pi_v<long double> / 2 - std::atan(x);
    case KindSh:
        return geprueft(std::sinh(x));
    case KindCh:
        return geprueft(std::cosh(x));
    case KindTh:
        return std::tanh(x);
    case KindCth:
        return geteilt(1, std::tanh(x));
    case KindHeaviside:
        return x >= 0 ? 1 : 0;
    case KindHoch: {
        // computed through the logarithm: the base must be above 0
        const long double exponent = auswerten(*n.right, werte);
        if (x < 0)
            throw CalcFehler(UngueltigeOperationText);
        if (x == 0)
            throw CalcFehler(DivisionDurchNullText);
        return geprueft(std::exp(exponent * std::log(x)));
    }
    default:
        throw CalcFehler(UngueltigeOperationText);
    }
}

// Replaces the first placeholder "<" + kopf ... ">" of text by value in the placeholder's
// format (what follows its first ";"); a placeholder naming ERGEBNIS is left to the
// result unless ergebnis is set.
void platzhalterFuellen(QString& text, const QString& kopf, double wert, bool ergebnis)
{
    const qsizetype anfang = text.indexOf(u'<' + kopf);
    if (anfang < 0)
        return;
    const qsizetype ende = text.indexOf(u'>', anfang);
    if (ende < 0)
        return;
    const QString platzhalter = text.mid(anfang, ende - anfang + 1);
    if (!ergebnis && platzhalter.contains(QStringLiteral("ERGEBNIS")))
        return;
    const qsizetype semikolon = platzhalter.indexOf(u';');
    QString format = semikolon < 0 ? QString() : platzhalter.mid(semikolon + 1);
    format.remove(u'>');
    const qsizetype stelle = text.indexOf(platzhalter, 0, Qt::CaseInsensitive);
    text.replace(stelle, platzhalter.size(), rtl::FormatFloat(format, wert));
}

} // namespace

TCalcExpress::TCalcExpress()
{
    Init(QStringLiteral("0"));
}

TCalcExpress::~TCalcExpress() = default;

void TCalcExpress::Init(const QString& formula)
{
    tree_.reset();
    formula_ = formula.toLower();
    try {
        tree_ = Parser(formula_, variables_).baum();
        errorText_.clear();
    } catch (const SyntaxFehler&) {
        tree_.reset();
        errorText_ = QString::fromUtf8(FormelFehlerText);
    }
}

void TCalcExpress::SetVariables(const QStringList& names)
{
    variables_ = names;
    Init(formula_);
}

long double TCalcExpress::Calc(std::span<const double> values) const
{
    if (!tree_)
        throw CalcFehler(FormelFehlerText);
    return auswerten(*tree_, values);
}

int Rechnen(const QStringList& names, const QList<double>& values, const QString& formula, QString& text,
    QString& errorText, double& result)
{
    if (names.size() != values.size()) {
        errorText = QString::fromUtf8(AnzahlFehlerText);
        return RechnenAnzahlFehler;
    }
    try {
        TCalcExpress rechner;
        rechner.Init(formula);
        rechner.SetVariables(names);
        if (!rechner.ErrorText().isEmpty()) {
            errorText = rechner.ErrorText();
            return RechnenFormelFehler;
        }
        const long double wert = rechner.Calc(std::span<const double>(values.constData(), values.size()));
        if (std::fabs(wert) > std::numeric_limits<double>::max())
            throw CalcFehler(UeberlaufText);
        result = double(wert);

        QString gefuellt = text;
        for (qsizetype i = 0; i < names.size(); ++i)
            platzhalterFuellen(gefuellt, names[i], values[i], false);
        platzhalterFuellen(gefuellt, QStringLiteral("ERGEBNIS"), result, true);
        text = gefuellt;
        return RechnenOk;
    } catch (const CalcFehler& e) {
        errorText = e.Meldung();
    } catch (const std::exception& e) {
        errorText = QString::fromLocal8Bit(e.what());
    }
    return RechnenAusnahme;
}

int Rechnen(std::span<const QString> names, std::span<const double> values, const QString& formula, QString& text,
    QString& errorText, double& result)
{
    try {
        const QStringList liste(names.begin(), names.end());
        const QList<double> werte(values.begin(), values.end());
        return Rechnen(liste, werte, formula, text, errorText, result);
    } catch (const std::exception& e) {
        errorText = QString::fromLocal8Bit(e.what());
        return RechnenAusnahme;
    }
}
