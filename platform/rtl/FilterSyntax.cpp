/*
 * Turns a filter text into a tree of FilterNode by recursive descent and matches "like" patterns.
 * The lexer keeps one token ahead; the parser looks at it and descends from the loosest binding to
 * the tightest: or, and, not, predicate, operand. Field names go through the resolver while
 * parsing, so the finished tree holds indices. Errors are thrown from wherever they are found, and
 * the unique_ptr nodes built so far free themselves.
 */
#include "platform/rtl/FilterSyntax.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"

namespace rtl {

FilterSyntaxError::FilterSyntaxError(const QString& reason, int position)
    : std::runtime_error(reason.toStdString())
    , reason_(reason)
    , position_(position)
{
}

namespace {

using Node = FilterNode;
using NodePtr = std::unique_ptr<FilterNode>;

struct Token
{
    // Word and Quoted stay apart because keywords are recognised only in a Word: "or" in double
    // quotes is a field name.
    enum Kind { End, Word, Quoted, Text, Number, Operator, LParen, RParen } kind = End;
    QString text;
    int pos = 0;
};

class Lexer
{
public:
    explicit Lexer(const QString& s)
        : s_(s)
    {
        // The first token is read here, so constructing a lexer can already throw.
        advance();
    }
    const Token& peek() const { return cur_; }
    Token take()
    {
        // The copy comes first because advance() overwrites cur_.
        Token t = cur_;
        advance();
        return t;
    }
    bool isWord(const char* w) const
    {
        return cur_.kind == Token::Word && cur_.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool word(const char* w)
    {
        // Nothing is consumed without a match, so callers can try one keyword after another.
        if (!isWord(w))
            return false;
        advance();
        return true;
    }
    // the character after the current token, blanks skipped
    QChar next() const
    {
        // i_ already stands behind the current token, so this looks ahead without changing any
        // state.
        qsizetype j = i_;
        while (j < s_.size() && s_[j].isSpace())
            ++j;
        return j < s_.size() ? s_[j] : QChar();
    }
    // Reports the position of the current token; once a token has been taken, its own pos must be
    // used instead.
    [[noreturn]] void fail(const QString& what) const { throw FilterSyntaxError(what, cur_.pos); }

private:
    void advance()
    {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
        // A fresh token has the kind End, so running out of text needs no further assignment.
        cur_ = Token {};
        cur_.pos = int(i_);
        if (i_ >= s_.size())
            return;
        const QChar c = s_[i_];
        const auto digitAt = [&](qsizetype j) { return j < s_.size() && s_[j].isDigit(); };
        if (c == u'(' || c == u')') {
            cur_.kind = c == u'(' ? Token::LParen : Token::RParen;
            ++i_;
        } else if (c == u'\'' || c == u'"') {
            // 'text' and "quoted name"; a doubled quote stands for itself
            QString v;
            qsizetype j = i_ + 1;
            for (;;) {
                if (j >= s_.size())
                    fail(QStringLiteral("unterminated text"));
                if (s_[j] == c) {
                    // 'it''s' yields it's: the first quote of the pair is kept and both are
                    // skipped.
                    if (j + 1 < s_.size() && s_[j + 1] == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += s_[j++];
            }
            cur_.kind = c == u'\'' ? Token::Text : Token::Quoted;
            cur_.text = v;
            i_ = j + 1;
        } else if (c.isDigit() || ((c == u'-' || c == u'.') && digitAt(i_ + 1))) {
            // A minus or point starts a number only directly before a digit, so "- 5" is an
            // unexpected character. Points are gathered unchecked: "1.2.3" becomes one token,
            // which parseOperand rejects.
            qsizetype j = i_ + 1;
            while (j < s_.size() && (s_[j].isDigit() || s_[j] == u'.'))
                ++j;
            cur_.kind = Token::Number;
            cur_.text = s_.mid(i_, j - i_);
            i_ = j;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i_ + 1;
            // The point belongs to the word, so "T.NAME" reaches the resolver as one name.
            while (j < s_.size() && (s_[j].isLetterOrNumber() || s_[j] == u'_' || s_[j] == u'$' || s_[j] == u'.'))
                ++j;
            cur_.kind = Token::Word;
            cur_.text = s_.mid(i_, j - i_);
            i_ = j;
        } else {
            // The two-character operators come first; otherwise "<=" would be read as "<" followed
            // by "=".
            for (const char* op : { "<>", "!=", "<=", ">=", "=", "<", ">" }) {
                const QLatin1String o(op);
                if (QStringView(s_).mid(i_).startsWith(o)) {
                    cur_.kind = Token::Operator;
                    cur_.text = o == QLatin1String("!=") ? QStringLiteral("<>") : QString(o);
                    i_ += o.size();
                    return;
                }
            }
            fail(QStringLiteral("unexpected character '%1'").arg(c));
        }
    }

    // Only a reference: the filter text must outlive the lexer.
    const QString& s_;
    qsizetype i_ = 0;
    Token cur_;
};

NodePtr make(Node::Kind k, NodePtr a = {}, NodePtr b = {})
{
    auto n = std::make_unique<Node>();
    n->kind = k;
    n->a = std::move(a);
    n->b = std::move(b);
    return n;
}

class Parser
{
public:
    Parser(const QString& s, const FilterFieldResolver& field)
        : lex_(s)
        , field_(field)
    {
    }
    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        // Without this check "A = 1 B = 2" would be accepted and its second condition dropped.
        if (lex_.peek().kind != Token::End)
            lex_.fail(QStringLiteral("unexpected \"%1\"").arg(lex_.peek().text));
        return n;
    }

private:
    void expect(Token::Kind kind, const QString& otherwise)
    {
        if (lex_.peek().kind != kind)
            lex_.fail(otherwise);
        lex_.take();
    }
    NodePtr parseOr()
    {
        NodePtr l = parseAnd();
        // Chains lean left: "A or B or C" becomes Or(Or(A, B), C). Since each side is a
        // parseAnd(), "A or B and C" becomes Or(A, And(B, C)).
        while (lex_.word("or"))
            l = make(Node::Or, std::move(l), parseAnd());
        return l;
    }
    NodePtr parseAnd()
    {
        NodePtr l = parseNot();
        while (lex_.word("and"))
            l = make(Node::And, std::move(l), parseNot());
        return l;
    }
    NodePtr parseNot()
    {
        // "not" covers one predicate or a further "not", so "not A = 1 and B = 2" negates only the
        // first comparison.
        if (lex_.word("not"))
            return make(Node::Not, parseNot());
        return parsePredicate();
    }
    // like, starting [with] and containing after their left operand; nullptr when none follows
    NodePtr textTest(NodePtr& left)
    {
        // left is moved from only once a keyword has matched; after nullptr the caller still owns
        // its operand and can try other forms.
        if (lex_.word("like"))
            return make(Node::Like, std::move(left), parseOperand());
        if (lex_.word("starting")) {
            lex_.word("with");
            return make(Node::Starting, std::move(left), parseOperand());
        }
        if (lex_.word("containing"))
            return make(Node::Containing, std::move(left), parseOperand());
        return nullptr;
    }
    NodePtr parsePredicate()
    {
        if (lex_.peek().kind == Token::LParen) {
            // a parenthesised condition (operands never start with a parenthesis)
            lex_.take();
            NodePtr n = parseOr();
            expect(Token::RParen, QStringLiteral("missing \")\""));
            return n;
        }
        NodePtr l = parseOperand();
        if (NodePtr t = textTest(l))
            return t;
        if (lex_.word("is")) {
            const bool negated = lex_.word("not");
            if (!lex_.word("null"))
                lex_.fail(QStringLiteral("\"null\" expected"));
            return make(negated ? Node::IsNotNull : Node::IsNull, std::move(l));
        }
        // The infix form wraps the test: "A not like 'x'" becomes Not(Like(A, 'x')), the same tree
        // as "not A like 'x'".
        if (lex_.word("not")) {
            NodePtr t = textTest(l);
            if (!t)
                lex_.fail(QStringLiteral("\"like\", \"containing\" or \"starting\" expected"));
            return make(Node::Not, std::move(t));
        }
        if (lex_.peek().kind != Token::Operator)
            lex_.fail(QStringLiteral("comparison expected"));
        // The operator text is saved before parseOperand() moves the lexer on.
        const QString op = lex_.take().text;
        NodePtr n = make(Node::Compare, std::move(l), parseOperand());
        n->op = op;
        return n;
    }
    NodePtr parseOperand()
    {
        const Token t = lex_.peek();
        switch (t.kind) {
        case Token::Text: {
            lex_.take();
            NodePtr n = make(Node::Literal);
            n->value = t.text;
            return n;
        }
        case Token::Number: {
            lex_.take();
            NodePtr n = make(Node::Literal);
            bool ok = false;
            // The point alone decides the type: "80331" becomes a qlonglong, "80331.0" a double. A
            // whole number beyond 64 bits fails the conversion and is reported as invalid.
            if (t.text.contains(u'.'))
                n->value = t.text.toDouble(&ok);
            else
                n->value = t.text.toLongLong(&ok);
            if (!ok)
                throw FilterSyntaxError(QStringLiteral("invalid number"), t.pos);
            return n;
        }
        case Token::Word:
            // "upper" is a function only before a parenthesis; otherwise it falls through and is
            // looked up as a field. The two takes remove the word and the parenthesis.
            if (lex_.isWord("upper") && lex_.next() == u'(') {
                lex_.take();
                lex_.take();
                NodePtr n = make(Node::Upper, parseOperand());
                expect(Token::RParen, QStringLiteral("\")\" expected"));
                return n;
            }
            [[fallthrough]];
        case Token::Quoted: {
            lex_.take();
            const int index = field_(t.text, t.kind == Token::Quoted);
            // The name has been taken already, so the error uses t.pos; fail() would point at the
            // token after it.
            if (index < 0)
                throw FilterSyntaxError(QStringLiteral("unknown field \"%1\"").arg(t.text), t.pos);
            NodePtr n = make(Node::Field);
            n->field = index;
            return n;
        }
        // fail() never returns, so this branch needs no return value.
        default:
            lex_.fail(QStringLiteral("operand expected"));
        }
    }

    Lexer lex_;
    const FilterFieldResolver& field_;
};

} // namespace

std::unique_ptr<FilterNode> ParseFilter(const QString& text, const FilterFieldResolver& field)
{
    // Blanks alone also count as no filter, so callers must expect nullptr here.
    if (text.trimmed().isEmpty())
        return nullptr;
    return Parser(text, field).parseAll();
}

bool FilterLike(const QString& text, const QString& pattern, bool caseInsensitive)
{
    // Upper-casing turns "ß" into "SS", so without regard to case "straße" matches "STRASSE".
    const QString t = caseInsensitive ? text.toUpper() : text;
    const QString p = caseInsensitive ? pattern.toUpper() : pattern;
    // one pass with a return to the last "%": each "%" only ever takes one more character
    qsizetype ti = 0, pi = 0, starP = -1, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == u'%') {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && (p[pi] == u'_' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (starP >= 0) {
            // On a mismatch the last "%" swallows one more character and the pattern resumes
            // behind it. With "%ab" and "aab", "b" fails against the second "a"; starT goes from 0
            // to 1, and "ab" then matches the rest.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // Left-over "%" match nothing, so "abc" fits "abc%"; any other remaining pattern character
    // means no match.
    while (pi < p.size() && p[pi] == u'%')
        ++pi;
    return pi == p.size();
}

std::optional<double> FilterNumberLiteral(const QString& text)
{
    return StrToFloatPlainOrGerman(text);
}

} // namespace rtl
