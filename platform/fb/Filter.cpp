#include "platform/fb/Filter.h"

#include "platform/fb/Error.h"
#include "platform/fb/Identifier.h"

#include <QDateTime>

#include <cstring>

namespace fb {

struct Filter::Node
{
    enum Kind { Or, And, Not, Cmp, Like, Starting, Containing, IsNull, IsNotNull, FieldRef, Literal, Upper } kind;
    QString op; // for Cmp
    std::unique_ptr<Node> a, b;
    int field = -1;
    QVariant value;
};

namespace {

struct Token
{
    enum Kind { End, Ident, Quoted, String, Number, Op, LParen, RParen } kind = End;
    QString text;
    int pos = 0;
};

class Lexer
{
public:
    explicit Lexer(const QString& s)
        : s_(s)
    {
        advance();
    }
    const Token& peek() const { return cur_; }
    Token take()
    {
        Token t = cur_;
        advance();
        return t;
    }
    bool keyword(const char* kw)
    {
        if (cur_.kind == Token::Ident && cur_.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0) {
            advance();
            return true;
        }
        return false;
    }
    [[noreturn]] void fail(const QString& what) const
    {
        throw Error(QStringLiteral("Filter: %1 at position %2: %3").arg(what).arg(cur_.pos + 1).arg(s_));
    }

private:
    void advance()
    {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
        cur_ = Token {};
        cur_.pos = int(i_);
        if (i_ >= s_.size())
            return;
        const QChar c = s_[i_];
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            cur_.kind = c == QLatin1Char('(') ? Token::LParen : Token::RParen;
            ++i_;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString v;
            qsizetype j = i_ + 1;
            for (;;) {
                if (j >= s_.size()) {
                    cur_.pos = int(i_);
                    fail(QStringLiteral("unterminated text"));
                }
                if (s_[j] == c) {
                    if (j + 1 < s_.size() && s_[j + 1] == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += s_[j++];
            }
            cur_.kind = c == QLatin1Char('\'') ? Token::String : Token::Quoted;
            cur_.text = v;
            i_ = j + 1;
        } else if (c.isDigit()
            || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && i_ + 1 < s_.size() && s_[i_ + 1].isDigit())) {
            qsizetype j = i_ + 1;
            while (j < s_.size() && (s_[j].isDigit() || s_[j] == QLatin1Char('.')))
                ++j;
            cur_.kind = Token::Number;
            cur_.text = s_.mid(i_, j - i_);
            i_ = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i_ + 1;
            while (j < s_.size()
                && (s_[j].isLetterOrNumber() || s_[j] == QLatin1Char('_') || s_[j] == QLatin1Char('$')
                    || s_[j] == QLatin1Char('.')))
                ++j;
            cur_.kind = Token::Ident;
            cur_.text = s_.mid(i_, j - i_);
            i_ = j;
        } else {
            static const char* ops[] = { "<>", "!=", "<=", ">=", "=", "<", ">" };
            for (const char* op : ops) {
                if (s_.mid(i_, qsizetype(strlen(op))) == QLatin1String(op)) {
                    cur_.kind = Token::Op;
                    cur_.text = QLatin1String(op);
                    i_ += qsizetype(strlen(op));
                    return;
                }
            }
            fail(QStringLiteral("unexpected character '%1'").arg(c));
        }
    }

    const QString& s_;
    qsizetype i_ = 0;
    Token cur_;
};

using NodePtr = std::unique_ptr<Filter::Node>;

NodePtr make(Filter::Node::Kind k, NodePtr a = {}, NodePtr b = {})
{
    auto n = std::make_unique<Filter::Node>();
    n->kind = k;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
}

class Parser
{
public:
    Parser(const QString& s, const std::vector<Column>& cols)
        : lex_(s)
        , cols_(cols)
    {
    }
    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        if (lex_.peek().kind != Token::End)
            lex_.fail(QStringLiteral("unexpected \"%1\"").arg(lex_.peek().text));
        return n;
    }

private:
    NodePtr parseOr()
    {
        NodePtr l = parseAnd();
        while (lex_.keyword("or"))
            l = make(Filter::Node::Or, std::move(l), parseAnd());
        return l;
    }
    NodePtr parseAnd()
    {
        NodePtr l = parseNot();
        while (lex_.keyword("and"))
            l = make(Filter::Node::And, std::move(l), parseNot());
        return l;
    }
    NodePtr parseNot()
    {
        if (lex_.keyword("not"))
            return make(Filter::Node::Not, parseNot());
        return parsePrimary();
    }
    NodePtr parsePrimary()
    {
        if (lex_.peek().kind == Token::LParen) {
            // a parenthesised condition (operands in parentheses are not needed by the grammar)
            lex_.take();
            NodePtr n = parseOr();
            if (lex_.take().kind != Token::RParen)
                lex_.fail(QStringLiteral("missing \")\""));
            return n;
        }
        NodePtr l = parseOperand();
        if (lex_.keyword("like"))
            return make(Filter::Node::Like, std::move(l), parseOperand());
        if (lex_.keyword("starting")) {
            lex_.keyword("with");
            return make(Filter::Node::Starting, std::move(l), parseOperand());
        }
        if (lex_.keyword("containing"))
            return make(Filter::Node::Containing, std::move(l), parseOperand());
        if (lex_.keyword("is")) {
            bool neg = lex_.keyword("not");
            if (!lex_.keyword("null"))
                lex_.fail(QStringLiteral("\"null\" expected"));
            return make(neg ? Filter::Node::IsNotNull : Filter::Node::IsNull, std::move(l));
        }
        if (lex_.keyword("not")) {
            // x not like y / not containing / not starting
            NodePtr inner;
            if (lex_.keyword("like"))
                inner = make(Filter::Node::Like, std::move(l), parseOperand());
            else if (lex_.keyword("containing"))
                inner = make(Filter::Node::Containing, std::move(l), parseOperand());
            else if (lex_.keyword("starting")) {
                lex_.keyword("with");
                inner = make(Filter::Node::Starting, std::move(l), parseOperand());
            } else
                lex_.fail(QStringLiteral("\"like\", \"containing\" or \"starting\" expected"));
            return make(Filter::Node::Not, std::move(inner));
        }
        if (lex_.peek().kind != Token::Op)
            lex_.fail(QStringLiteral("comparison expected"));
        QString op = lex_.take().text;
        if (op == QLatin1String("!="))
            op = QStringLiteral("<>");
        NodePtr n = make(Filter::Node::Cmp, std::move(l), parseOperand());
        n->op = op;
        return n;
    }
    NodePtr parseOperand()
    {
        Token t = lex_.peek();
        switch (t.kind) {
        case Token::String: {
            lex_.take();
            NodePtr n = make(Filter::Node::Literal);
            n->value = t.text;
            return n;
        }
        case Token::Number: {
            lex_.take();
            NodePtr n = make(Filter::Node::Literal);
            bool ok = false;
            if (t.text.contains(QLatin1Char('.')))
                n->value = t.text.toDouble(&ok);
            else
                n->value = t.text.toLongLong(&ok);
            if (!ok)
                lex_.fail(QStringLiteral("invalid number"));
            return n;
        }
        case Token::Ident:
            if (t.text.compare(QLatin1String("upper"), Qt::CaseInsensitive) == 0) {
                lex_.take();
                if (lex_.take().kind != Token::LParen)
                    lex_.fail(QStringLiteral("\"(\" expected"));
                NodePtr inner = parseOperand();
                if (lex_.take().kind != Token::RParen)
                    lex_.fail(QStringLiteral("\")\" expected"));
                return make(Filter::Node::Upper, std::move(inner));
            }
            [[fallthrough]];
        case Token::Quoted: {
            lex_.take();
            QString name = t.text;
            int dot = name.lastIndexOf(QLatin1Char('.'));
            if (t.kind == Token::Ident && dot >= 0)
                name = name.mid(dot + 1);
            int idx = -1;
            for (int i = 0; i < int(cols_.size()); ++i) {
                const QString& cn = cols_[size_t(i)].name;
                if (t.kind == Token::Quoted ? cn == name : cn.compare(name, Qt::CaseInsensitive) == 0) {
                    idx = i;
                    break;
                }
            }
            if (idx < 0)
                lex_.fail(QStringLiteral("unknown field \"%1\"").arg(t.text));
            NodePtr n = make(Filter::Node::FieldRef);
            n->field = idx;
            return n;
        }
        default:
            lex_.fail(QStringLiteral("operand expected"));
        }
    }

    Lexer lex_;
    const std::vector<Column>& cols_;
};

QVariant evalOperand(const Filter::Node& n, const std::vector<Column>& cols, const uint8_t* row, const BlobStore& blobs)
{
    switch (n.kind) {
    case Filter::Node::FieldRef:
        return values::get(cols[size_t(n.field)], row, blobs);
    case Filter::Node::Literal:
        return n.value;
    case Filter::Node::Upper: {
        QVariant v = evalOperand(*n.a, cols, row, blobs);
        return v.isNull() ? v : QVariant(v.toString().toUpper());
    }
    default:
        return QVariant();
    }
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// <0, 0, >0; the operands are both not null
int compare(const QVariant& a, const QVariant& b, bool ci)
{
    if (isNumber(a) && isNumber(b)) {
        double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isNumber(a) || isNumber(b)) {
        bool ok1 = false, ok2 = false;
        double x = a.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok1);
        double y = b.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok2);
        if (ok1 && ok2)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    auto asDate = [](const QVariant& v) -> QDateTime {
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime();
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        QDateTime d = QDateTime::fromString(v.toString(), QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            d = QDateTime::fromString(v.toString(), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        if (!d.isValid())
            d = QDateTime::fromString(v.toString(), Qt::ISODate);
        return d;
    };
    const bool da = a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate;
    const bool db = b.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDate;
    if (da || db) {
        QDateTime x = asDate(a), y = asDate(b);
        if (x.isValid() && y.isValid())
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool evalCond(
    const Filter::Node& n, const std::vector<Column>& cols, const uint8_t* row, const BlobStore& blobs, bool ci)
{
    switch (n.kind) {
    case Filter::Node::Or:
        return evalCond(*n.a, cols, row, blobs, ci) || evalCond(*n.b, cols, row, blobs, ci);
    case Filter::Node::And:
        return evalCond(*n.a, cols, row, blobs, ci) && evalCond(*n.b, cols, row, blobs, ci);
    case Filter::Node::Not:
        return !evalCond(*n.a, cols, row, blobs, ci);
    case Filter::Node::IsNull:
        return evalOperand(*n.a, cols, row, blobs).isNull();
    case Filter::Node::IsNotNull:
        return !evalOperand(*n.a, cols, row, blobs).isNull();
    default:
        break;
    }
    QVariant a = evalOperand(*n.a, cols, row, blobs);
    QVariant b = evalOperand(*n.b, cols, row, blobs);
    if (a.isNull() || b.isNull())
        return false;
    switch (n.kind) {
    case Filter::Node::Like:
        return sqlLike(a.toString(), b.toString(), ci);
    case Filter::Node::Starting:
        return a.toString().startsWith(b.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    case Filter::Node::Containing:
        return a.toString().contains(b.toString(), Qt::CaseInsensitive);
    case Filter::Node::Cmp: {
        int c = compare(a, b, ci);
        if (n.op == QLatin1String("="))
            return c == 0;
        if (n.op == QLatin1String("<>"))
            return c != 0;
        if (n.op == QLatin1String("<"))
            return c < 0;
        if (n.op == QLatin1String(">"))
            return c > 0;
        if (n.op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }
    default:
        return false;
    }
}

bool likeAt(const QString& t, qsizetype ti, const QString& p, qsizetype pi)
{
    while (pi < p.size()) {
        const QChar pc = p[pi];
        if (pc == QLatin1Char('%')) {
            while (pi < p.size() && p[pi] == QLatin1Char('%'))
                ++pi;
            if (pi == p.size())
                return true;
            for (qsizetype k = ti; k <= t.size(); ++k)
                if (likeAt(t, k, p, pi))
                    return true;
            return false;
        }
        if (ti >= t.size())
            return false;
        if (pc != QLatin1Char('_') && pc != t[ti])
            return false;
        ++ti;
        ++pi;
    }
    return ti == t.size();
}

} // namespace

bool sqlLike(const QString& text, const QString& pattern, bool caseInsensitive)
{
    if (caseInsensitive)
        return likeAt(text.toUpper(), 0, pattern.toUpper(), 0);
    return likeAt(text, 0, pattern, 0);
}

Filter::Filter() = default;
Filter::~Filter() = default;
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;

Filter Filter::parse(const QString& text, const std::vector<Column>& columns, bool caseInsensitive)
{
    Filter f;
    f.ownColumns_ = columns;
    f.caseInsensitive_ = caseInsensitive;
    if (!text.trimmed().isEmpty())
        f.root_ = Parser(text, f.ownColumns_).parseAll();
    return f;
}

bool Filter::matches(const uint8_t* row, const BlobStore& blobs) const
{
    if (!root_)
        return true;
    return evalCond(*root_, ownColumns_, row, blobs, caseInsensitive_);
}

namespace {
struct SqlWriter
{
    const std::vector<Column>& cols;
    QString prefix, qualifier;
    bool ci;
    bool quote;
    Filter::Sql out;

    bool isTextOperand(const Filter::Node& n) const
    {
        if (n.kind == Filter::Node::FieldRef)
            return cols[size_t(n.field)].isText();
        if (n.kind == Filter::Node::Upper)
            return true;
        return n.kind == Filter::Node::Literal && n.value.typeId() == QMetaType::QString;
    }
    QString operand(const Filter::Node& n, bool upper)
    {
        QString s;
        switch (n.kind) {
        case Filter::Node::FieldRef: {
            QString name = cols[size_t(n.field)].name;
            if (quote) {
                s = qualifier + quoteIdentifier(name);
            } else {
                if (!isPlainIdentifier(name))
                    throw Error(QStringLiteral("Filter: field name %1 cannot be used in SQL dialect 1").arg(name));
                s = qualifier + name;
            }
            break;
        }
        case Filter::Node::Literal: {
            QString pn = prefix + QString::number(out.names.size());
            out.names.push_back(pn);
            out.values.push_back(n.value);
            s = QLatin1Char(':') + pn;
            break;
        }
        case Filter::Node::Upper:
            return QStringLiteral("UPPER(") + operand(*n.a, false) + QLatin1Char(')');
        default:
            break;
        }
        return upper ? QStringLiteral("UPPER(") + s + QLatin1Char(')') : s;
    }
    QString cond(const Filter::Node& n)
    {
        switch (n.kind) {
        case Filter::Node::Or:
        case Filter::Node::And: {
            const QString l = cond(*n.a); // parameters are numbered from left to right
            const QString r = cond(*n.b);
            return QLatin1Char('(') + l
                + (n.kind == Filter::Node::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) + r
                + QLatin1Char(')');
        }
        case Filter::Node::Not:
            return QStringLiteral("(NOT ") + cond(*n.a) + QLatin1Char(')');
        case Filter::Node::IsNull:
            return QLatin1Char('(') + operand(*n.a, false) + QStringLiteral(" IS NULL)");
        case Filter::Node::IsNotNull:
            return QLatin1Char('(') + operand(*n.a, false) + QStringLiteral(" IS NOT NULL)");
        default:
            break;
        }
        const bool up = ci && n.kind != Filter::Node::Containing && isTextOperand(*n.a) && isTextOperand(*n.b);
        QString a = operand(*n.a, up);
        QString b = operand(*n.b, up);
        switch (n.kind) {
        case Filter::Node::Like:
            return QLatin1Char('(') + a + QStringLiteral(" LIKE ") + b + QLatin1Char(')');
        case Filter::Node::Starting:
            return QLatin1Char('(') + a + QStringLiteral(" STARTING WITH ") + b + QLatin1Char(')');
        case Filter::Node::Containing:
            return QLatin1Char('(') + a + QStringLiteral(" CONTAINING ") + b + QLatin1Char(')');
        default:
            return QLatin1Char('(') + a + QLatin1Char(' ') + n.op + QLatin1Char(' ') + b + QLatin1Char(')');
        }
    }
};
} // namespace

Filter::Sql Filter::toSql(const QString& paramPrefix, const QString& qualifier, bool quoteNames) const
{
    if (!root_)
        return {};
    SqlWriter w { ownColumns_, paramPrefix, qualifier, caseInsensitive_, quoteNames, {} };
    w.out.where = w.cond(*root_);
    return std::move(w.out);
}

} // namespace fb
