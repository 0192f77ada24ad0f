#include "platform/memtable/Filter.h"

#include "platform/memtable/MemTable.h"

#include <QDate>
#include <QRegularExpression>

#include <optional>
#include <vector>

namespace memtable {

struct Filter::Node
{
    enum Kind { Or, And, Not, Compare, Like, Starting, Containing, IsNull, IsNotNull, Field, Literal, Upper };
    Kind kind = Literal;
    QString op; // comparisons
    int field = -1;
    QVariant literal;
    bool caseInsensitive = false;
    std::vector<std::unique_ptr<Node>> kids;
};

namespace {

using Node = Filter::Node;

struct Token
{
    enum Kind { End, Word, Quoted, Text, Number, Symbol } kind = End;
    QString text;
};

std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = int(s.size());
    auto fail
        = [&](const QString& what) { throw Error(QStringLiteral("Filter: %1 in \"%2\"").arg(what, s).toStdString()); };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'\'' || c == u'"') {
            // 'text' and "quoted name"; a doubled quote stands for itself
            QString t;
            ++i;
            for (;;) {
                if (i >= n)
                    fail(QStringLiteral("unterminated %1").arg(c));
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        t += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t += s[i++];
            }
            out.push_back({ c == u'\'' ? Token::Text : Token::Quoted, t });
        } else if (c.isDigit() || (c == u'-' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == u'.'))
                ++j;
            out.push_back({ Token::Number, s.mid(i, j - i) });
            i = j;
        } else if (c.isLetter() || c == u'_') {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_' || s[j] == u'$'))
                ++j;
            out.push_back({ Token::Word, s.mid(i, j - i) });
            i = j;
        } else {
            static const QStringList two { "<>", "!=", "<=", ">=" };
            const QString pair = s.mid(i, 2);
            if (two.contains(pair)) {
                out.push_back({ Token::Symbol, pair });
                i += 2;
            } else if (QStringLiteral("=<>(),").contains(c)) {
                out.push_back({ Token::Symbol, QString(c) });
                ++i;
            } else {
                fail(QStringLiteral("unexpected \"%1\"").arg(c));
            }
        }
    }
    out.push_back({});
    return out;
}

class Parser
{
public:
    Parser(const QString& text, const Table& t, bool ci)
        : text_(text)
        , toks_(tokenize(text))
        , t_(t)
        , ci_(ci)
    {
    }

    std::unique_ptr<Node> parse()
    {
        auto n = orExpr();
        if (peek().kind != Token::End)
            fail(QStringLiteral("unexpected \"%1\"").arg(peek().text));
        return n;
    }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        throw Error(QStringLiteral("Filter: %1 in \"%2\"").arg(what, text_).toStdString());
    }
    const Token& peek() const { return toks_[pos_]; }
    bool word(const char* w) const
    {
        return peek().kind == Token::Word && peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool symbol(const char* s) const { return peek().kind == Token::Symbol && peek().text == QLatin1String(s); }
    void expectSymbol(const char* s)
    {
        if (!symbol(s))
            fail(QStringLiteral("\"%1\" expected").arg(QLatin1String(s)));
        ++pos_;
    }
    static std::unique_ptr<Node> make(Node::Kind k)
    {
        auto n = std::make_unique<Node>();
        n->kind = k;
        return n;
    }

    std::unique_ptr<Node> orExpr()
    {
        auto left = andExpr();
        while (word("or")) {
            ++pos_;
            auto n = make(Node::Or);
            n->kids.push_back(std::move(left));
            n->kids.push_back(andExpr());
            left = std::move(n);
        }
        return left;
    }
    std::unique_ptr<Node> andExpr()
    {
        auto left = notExpr();
        while (word("and")) {
            ++pos_;
            auto n = make(Node::And);
            n->kids.push_back(std::move(left));
            n->kids.push_back(notExpr());
            left = std::move(n);
        }
        return left;
    }
    std::unique_ptr<Node> notExpr()
    {
        if (word("not")) {
            ++pos_;
            auto n = make(Node::Not);
            n->kids.push_back(notExpr());
            return n;
        }
        return predicate();
    }
    std::unique_ptr<Node> predicate()
    {
        if (symbol("(")) {
            // a parenthesised condition (operands never start with a parenthesis)
            ++pos_;
            auto n = orExpr();
            expectSymbol(")");
            return n;
        }
        auto left = operand();
        auto binary = [&](Node::Kind k) {
            auto n = make(k);
            n->caseInsensitive = ci_;
            n->kids.push_back(std::move(left));
            n->kids.push_back(operand());
            return n;
        };
        if (word("is")) {
            ++pos_;
            bool negated = false;
            if (word("not")) {
                negated = true;
                ++pos_;
            }
            if (!word("null"))
                fail(QStringLiteral("\"null\" expected"));
            ++pos_;
            auto n = make(negated ? Node::IsNotNull : Node::IsNull);
            n->kids.push_back(std::move(left));
            return n;
        }
        if (word("like")) {
            ++pos_;
            return binary(Node::Like);
        }
        if (word("starting")) {
            ++pos_;
            if (word("with"))
                ++pos_;
            auto n = binary(Node::Starting);
            n->caseInsensitive = true;
            return n;
        }
        if (word("containing")) {
            ++pos_;
            auto n = binary(Node::Containing);
            n->caseInsensitive = true;
            return n;
        }
        if (peek().kind == Token::Symbol && peek().text != u"(" && peek().text != u")" && peek().text != u",") {
            const QString op = peek().text;
            ++pos_;
            auto n = binary(Node::Compare);
            n->op = op;
            return n;
        }
        fail(QStringLiteral("comparison expected after \"%1\"").arg(toks_[pos_ > 0 ? pos_ - 1 : 0].text));
    }
    std::unique_ptr<Node> operand()
    {
        const Token t = peek();
        if (t.kind == Token::Word && word("upper") && toks_[pos_ + 1].kind == Token::Symbol
            && toks_[pos_ + 1].text == u"(") {
            pos_ += 2;
            auto n = make(Node::Upper);
            n->kids.push_back(operand());
            expectSymbol(")");
            return n;
        }
        ++pos_;
        switch (t.kind) {
        case Token::Word:
        case Token::Quoted: {
            const int f = t_.fieldIndex(t.text);
            if (f < 0)
                fail(QStringLiteral("unknown field \"%1\"").arg(t.text));
            auto n = make(Node::Field);
            n->field = f;
            return n;
        }
        case Token::Text: {
            auto n = make(Node::Literal);
            n->literal = t.text;
            return n;
        }
        case Token::Number: {
            auto n = make(Node::Literal);
            n->literal = t.text.toDouble();
            return n;
        }
        default:
            fail(QStringLiteral("operand expected"));
        }
    }

    QString text_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    const Table& t_;
    bool ci_;
};

QVariant evaluate(const Node& n, const Table& t, int row)
{
    switch (n.kind) {
    case Node::Field:
        return t.value(row, n.field);
    case Node::Upper: {
        const QVariant v = evaluate(*n.kids[0], t, row);
        return v.isNull() ? v : QVariant(v.toString().toUpper());
    }
    default:
        return n.literal;
    }
}

// the field type an operand takes its comparisons from (-1: a literal or upper())
int fieldOf(const Node& n)
{
    return n.kind == Node::Field ? n.field : -1;
}

std::optional<QDate> dateLiteral(const QString& s)
{
    for (const char* f : { "dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd" }) {
        const QDate d = QDate::fromString(s.trimmed(), QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

// <0, 0, >0; nullopt where the two cannot be compared (NULL, a text that is no date)
std::optional<int> compareOperands(
    const Table& t, const Node& a, const QVariant& va, const Node& b, const QVariant& vb, bool ci)
{
    if (va.isNull() || vb.isNull() || !va.isValid() || !vb.isValid())
        return std::nullopt;
    const int fa = fieldOf(a), fb = fieldOf(b);
    const FieldType type = fa >= 0 ? t.field(fa).type : (fb >= 0 ? t.field(fb).type : FieldType::String);
    auto sign = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    switch (type) {
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Currency: {
        bool okA = false, okB = false;
        const double x = va.toDouble(&okA), y = vb.toDouble(&okB);
        if (!okA || !okB)
            return std::nullopt;
        return sign(x, y);
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        auto toDate = [](const QVariant& v) -> std::optional<QDate> {
            if (v.typeId() == QMetaType::QDate)
                return v.toDate();
            if (v.typeId() == QMetaType::QDateTime)
                return v.toDateTime().date();
            return dateLiteral(v.toString());
        };
        const auto x = toDate(va), y = toDate(vb);
        if (!x || !y)
            return std::nullopt;
        return sign(*x, *y);
    }
    case FieldType::Boolean:
        return sign(int(va.toBool()), int(vb.toBool()));
    default:
        return sign(QString::compare(va.toString(), vb.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive), 0);
    }
}

bool likeMatches(const QString& text, const QString& pattern, bool ci)
{
    QString re;
    for (const QChar c : pattern) {
        if (c == u'%')
            re += QStringLiteral(".*");
        else if (c == u'_')
            re += u'.';
        else
            re += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression rx(QRegularExpression::anchoredPattern(re),
        QRegularExpression::DotMatchesEverythingOption
            | (ci ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption));
    return rx.match(text).hasMatch();
}

bool test(const Node& n, const Table& t, int row)
{
    switch (n.kind) {
    case Node::Or:
        return test(*n.kids[0], t, row) || test(*n.kids[1], t, row);
    case Node::And:
        return test(*n.kids[0], t, row) && test(*n.kids[1], t, row);
    case Node::Not:
        return !test(*n.kids[0], t, row);
    case Node::IsNull:
    case Node::IsNotNull: {
        const QVariant v = evaluate(*n.kids[0], t, row);
        const bool isNull = v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
        return (n.kind == Node::IsNull) == isNull;
    }
    default:
        break;
    }
    const Node& a = *n.kids[0];
    const Node& b = *n.kids[1];
    const QVariant va = evaluate(a, t, row), vb = evaluate(b, t, row);
    if (va.isNull() || vb.isNull())
        return false; // NULL matches no comparison
    const Qt::CaseSensitivity cs = n.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (n.kind) {
    case Node::Like:
        return likeMatches(va.toString(), vb.toString(), n.caseInsensitive);
    case Node::Starting:
        return va.toString().startsWith(vb.toString(), cs);
    case Node::Containing:
        return va.toString().contains(vb.toString(), cs);
    default: {
        const auto c = compareOperands(t, a, va, b, vb, n.caseInsensitive);
        if (!c)
            return false;
        if (n.op == u"=")
            return *c == 0;
        if (n.op == u"<>" || n.op == u"!=")
            return *c != 0;
        if (n.op == u"<")
            return *c < 0;
        if (n.op == u">")
            return *c > 0;
        if (n.op == u"<=")
            return *c <= 0;
        return *c >= 0;
    }
    }
}

} // namespace

Filter::Filter() = default;
Filter::~Filter() = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;

Filter Filter::parse(const QString& text, const Table& table, bool caseInsensitive)
{
    Filter f;
    if (!text.trimmed().isEmpty())
        f.root_ = Parser(text, table, caseInsensitive).parse();
    return f;
}

bool Filter::matches(const Table& table, int row) const
{
    return !root_ || test(*root_, table, row);
}

} // namespace memtable
