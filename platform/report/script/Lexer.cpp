/*
 * Turns script text into a flat vector of tokens in one pass from left to right. run() skips
 * blanks and comments, notes the position and lets the first character choose the reader for an
 * identifier, number, string or symbol. The readers share the index, line and column, which move
 * together only in take(), so a reader that advanced the index itself would spoil the positions in
 * later messages. The first fault throws CompileError, so a caller gets either the complete vector
 * or none.
 */
#include "platform/report/script/internal/Lexer.h"

namespace report::script {

namespace {

bool identStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool identChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

class Lexer
{
public:
    explicit Lexer(const QString& s)
        : s_(s)
    {
    }

    std::vector<Token> run()
    {
        std::vector<Token> out;
        for (;;) {
            skipBlanksAndComments();
            Token t;
            t.line = line_;
            t.column = column_;
            if (i_ >= s_.size()) {
                // The closing token is pushed even for empty source and carries only its position,
                // so the vector is never empty and its last token marks where the text ran out.
                out.push_back(t);
                return out;
            }
            const QChar c = s_[i_];
            if (identStart(c)) {
                t.type = Token::Type::Identifier;
                while (i_ < s_.size() && identChar(s_[i_]))
                    t.text += take();
            } else if (c.isDigit()) {
                number(t);
            } else if (c == u'\'' || c == u'#') {
                string(t);
            } else {
                symbol(t);
            }
            out.push_back(std::move(t));
        }
    }

private:
    // Past the end this yields a null character, which is no digit, letter or quote, so the
    // readers can look ahead without testing the length first.
    QChar peek(int ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : QChar(); }

    // Does no bounds check: the caller must know that a character is left. Only a line feed starts
    // a new line; a carriage return or tab counts as one column.
    QChar take()
    {
        const QChar c = s_[i_++];
        if (c == u'\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        return c;
    }

    [[noreturn]] void fail(int line, int column, const QString& message) const
    {
        throw CompileError(Fault { line, column, message });
    }

    void skipBlanksAndComments()
    {
        while (i_ < s_.size()) {
            const QChar c = s_[i_];
            if (c.isSpace()) {
                take();
            } else if (c == u'/' && peek(1) == u'/') {
                // Stops in front of the line feed and leaves it to the blank branch on the next
                // round.
                while (i_ < s_.size() && s_[i_] != u'\n')
                    take();
            } else if (c == u'{') {
                // braces nest, so a body that holds comments can itself be enclosed in braces
                const int line = line_, column = column_;
                int depth = 0;
                // The first pass takes the opening brace and lifts depth to 1, hence the test at
                // the bottom. For "{ a { b } c }" depth runs 1, 2, 1, 0. An unclosed comment is
                // reported at its outermost brace, not at the end of the text.
                do {
                    if (i_ >= s_.size())
                        fail(line, column, QStringLiteral("Kommentar ohne schließende Klammer '}'"));
                    const QChar d = take();
                    if (d == u'{')
                        ++depth;
                    else if (d == u'}')
                        --depth;
                } while (depth > 0);
            } else {
                return;
            }
        }
    }

    void number(Token& t)
    {
        t.type = Token::Type::Number;
        QString text;
        while (peek().isDigit())
            text += take();
        bool real = false;
        // A point belongs to the number only when a digit follows; otherwise it stays behind as a
        // symbol of its own.
        if (peek() == u'.' && peek(1).isDigit()) {
            real = true;
            text += take();
            while (peek().isDigit())
                text += take();
        }
        // An exponent needs a digit after the e or after its sign. The two takes below then read
        // the e and the sign or first digit: "2E-3" takes "E", "-" and the loop adds "3".
        if ((peek() == u'e' || peek() == u'E')
            && (peek(1).isDigit() || ((peek(1) == u'+' || peek(1) == u'-') && peek(2).isDigit()))) {
            real = true;
            text += take();
            text += take();
            while (peek().isDigit())
                text += take();
        }
        // Refuses "12abc" and "1e" here instead of splitting them into a number and a name.
        if (identStart(peek()))
            fail(line_, column_, QStringLiteral("Ungültige Zahl '%1%2'").arg(text, peek()));
        t.text = text;
        bool ok = false;
        if (!real) {
            // Whole numbers stay integers while they fit 64 bits; 9223372036854775808 is one too
            // large and falls through to double.
            const qlonglong v = text.toLongLong(&ok);
            if (ok) {
                t.value = v;
                return;
            }
        }
        t.value = text.toDouble(&ok);
        if (!ok)
            fail(t.line, t.column, QStringLiteral("Ungültige Zahl '%1'").arg(text));
    }

    // 'text' pieces and #code characters, in any sequence: 'Zeile 1'#13#10'Zeile 2'
    void string(Token& t)
    {
        t.type = Token::Type::String;
        QString value;
        // Pieces must touch, because blanks are not skipped between them: 'a'#13 is one token, 'a'
        // #13 is two.
        while (peek() == u'\'' || peek() == u'#') {
            if (peek() == u'#') {
                const int line = line_, column = column_;
                take();
                QString digits;
                while (peek().isDigit())
                    digits += take();
                bool ok = false;
                const uint code = digits.toUInt(&ok);
                // A code is one UTF-16 unit, so 65535 is the highest. A '#' without digits fails
                // too, as the empty text does not convert.
                if (!ok || code > 0xFFFF)
                    fail(line, column, QStringLiteral("Ungültiger Zeichencode '#%1'").arg(digits));
                value += QChar(char16_t(code));
                continue;
            }
            const int line = line_, column = column_;
            take();
            for (;;) {
                if (i_ >= s_.size() || peek() == u'\n')
                    fail(line, column, QStringLiteral("Zeichenkette ohne schließendes Hochkomma"));
                const QChar c = take();
                if (c == u'\'') {
                    // A doubled quote stands for one quote: 'it''s' gives it's. The second is
                    // dropped and the first appended below.
                    if (peek() != u'\'')
                        break;
                    take();
                }
                value += c;
            }
        }
        t.value = value;
        t.text = value;
    }

    void symbol(Token& t)
    {
        t.type = Token::Type::Symbol;
        static const char* const twoChars[] = { ":=", "<=", ">=", "<>" };
        // Pairs are tried before single characters, otherwise "<=" would come out as "<" and "=".
        for (const char* two : twoChars) {
            if (s_[i_] == QLatin1Char(two[0]) && peek(1) == QLatin1Char(two[1])) {
                t.text = QString::fromLatin1(two);
                take();
                take();
                return;
            }
        }
        const QChar c = s_[i_];
        if (QStringLiteral("+-*/=<>()[].,;:").contains(c)) {
            t.text = take();
            return;
        }
        fail(line_, column_, QStringLiteral("Unerwartetes Zeichen '%1'").arg(c));
    }

    const QString& s_;
    qsizetype i_ = 0;
    int line_ = 1, column_ = 1;
};

} // namespace

std::vector<Token> tokenize(const QString& source)
{
    return Lexer(source).run();
}

} // namespace report::script
