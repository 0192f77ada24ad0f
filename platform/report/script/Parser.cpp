/*
 * Builds the syntax tree of a program or a single expression by recursive descent. The constructor
 * tokenizes the whole text, so a lexical fault is thrown before parsing starts. Control then runs
 * from statement() down through expression(), simple(), term() and factor(), one method per level
 * of binding strength, and each leaves the shared position on the first token it did not use.
 * Parents own their children, and the first fault throws CompileError, which frees whatever was
 * built so far.
 */
#include "platform/report/script/internal/Parser.h"

#include <QStringList>

namespace report::script {

namespace {

// deeper nesting than this is refused instead of exhausting the stack
constexpr int kMaxDepth = 200;

using Kind = Node::Kind;
using Op = Node::Op;

class Parser
{
public:
    explicit Parser(const QString& source)
        : tokens_(tokenize(source))
    {
    }

    std::unique_ptr<Node> program()
    {
        auto root = std::make_unique<Node>(Kind::Block, cur().line, cur().column);
        QStringList locals;
        // "var a, b: Integer;" becomes the entries "A:INTEGER" and "B:INTEGER" in the root's
        // value. Names and types are upper-cased because identifiers ignore case; whether the type
        // exists is not tested here.
        if (keyword("var")) {
            next();
            do {
                QStringList names { identifier() };
                while (symbol(",")) {
                    next();
                    names.append(identifier());
                }
                expect(":");
                const QString type = identifier().toUpper();
                expect(";");
                // The type is known only after the list of names, so the names are collected first
                // and paired with it here.
                for (const QString& n : names)
                    locals.append(n.toUpper() + QLatin1Char(':') + type);
            } while (cur().type == Token::Type::Identifier && !isKeyword(cur()));
        }
        root->value = locals;
        // A leading begin makes that block the whole program: one ";" or "." may follow its end,
        // and further text is refused by the check below. Without begin the statements run to the
        // end of the text.
        if (keyword("begin")) {
            root->children.push_back(statement());
            if (symbol(";") || symbol("."))
                next();
        } else {
            statements(*root, nullptr);
        }
        if (cur().type != Token::Type::End)
            unexpected(QStringLiteral("Ende des Programms"));
        return root;
    }

    // Reads exactly one expression; tokens left over, as in "1 2", are a fault.
    std::unique_ptr<Node> lone()
    {
        auto e = expression();
        if (cur().type != Token::Type::End)
            unexpected(QStringLiteral("Ende des Ausdrucks"));
        return e;
    }

private:
    // The index is valid at all times: the token vector holds at least the end token, and next()
    // stays put on the last one.
    const Token& cur() const { return tokens_[pos_]; }
    void next()
    {
        if (pos_ + 1 < tokens_.size())
            ++pos_;
    }
    // Tests the type as well as the text, so the string literal '(' is not mistaken for a
    // parenthesis.
    bool symbol(const char* s) const { return cur().type == Token::Type::Symbol && cur().text == QLatin1String(s); }
    bool keyword(const char* k) const
    {
        return cur().type == Token::Type::Identifier && cur().text.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
    }
    static bool isKeyword(const Token& t)
    {
        static const QStringList words { "begin", "end", "if", "then", "else", "exit", "var", "div", "mod", "and", "or",
            "not", "true", "false" };
        return t.type == Token::Type::Identifier && words.contains(t.text, Qt::CaseInsensitive);
    }

    [[noreturn]] void fail(const Token& at, const QString& message) const
    {
        throw CompileError(Fault { at.line, at.column, message });
    }
    [[noreturn]] void unexpected(const QString& expected) const
    {
        if (cur().type == Token::Type::End)
            fail(cur(), QStringLiteral("%1 erwartet, aber das Programm ist zu Ende").arg(expected));
        fail(cur(), QStringLiteral("%1 erwartet, aber '%2' gefunden").arg(expected, cur().text));
    }
    void expect(const char* s)
    {
        if (!symbol(s))
            unexpected(QStringLiteral("'%1'").arg(QLatin1String(s)));
        next();
    }
    void expectKeyword(const char* k)
    {
        if (!keyword(k))
            unexpected(QStringLiteral("'%1'").arg(QLatin1String(k)));
        next();
    }
    // Reserved words are refused here, so none can name a variable, component, property or
    // function.
    QString identifier()
    {
        if (cur().type != Token::Type::Identifier || isKeyword(cur()))
            unexpected(QStringLiteral("Bezeichner"));
        const QString s = cur().text;
        next();
        return s;
    }

    // Counts the open calls of statement(), expression() and factor() for as long as the guard
    // lives. A pair of parentheses costs two levels, one in expression() and one in factor(), so
    // parseExpression() accepts 99 nested pairs around a number and refuses the 100th.
    struct Depth
    {
        Parser& p;
        explicit Depth(Parser& parser)
            : p(parser)
        {
            if (++p.depth_ > kMaxDepth)
                p.fail(p.cur(), QStringLiteral("Das Programm ist zu tief verschachtelt"));
        }
        ~Depth() { --p.depth_; }
    };

    std::unique_ptr<Node> make(Kind k, const Token& at) { return std::make_unique<Node>(k, at.line, at.column); }

    // statements separated by ';' up to `end` (or the end of the text when end is null)
    void statements(Node& block, const char* end)
    {
        for (;;) {
            // Looking for the end before each statement makes the last ";" optional: "a; b" and
            // "a; b;" both give two children.
            if (end ? keyword(end) : cur().type == Token::Type::End)
                return;
            block.children.push_back(statement());
            if (symbol(";")) {
                next();
                continue;
            }
            // Also stops a stray else or end, for which statement() returned an empty node without
            // moving on; the loop would otherwise never advance.
            if (end ? !keyword(end) : cur().type != Token::Type::End)
                unexpected(QStringLiteral("';'"));
        }
    }

    std::unique_ptr<Node> statement()
    {
        Depth d(*this);
        const Token at = cur();
        if (keyword("begin")) {
            next();
            auto b = make(Kind::Block, at);
            statements(*b, "end");
            expectKeyword("end");
            return b;
        }
        if (keyword("if")) {
            next();
            auto n = make(Kind::If, at);
            n->children.push_back(expression());
            expectKeyword("then");
            n->children.push_back(statement());
            // The innermost open if takes the else. A ";" before else closes the if, and the else
            // is then refused in statements().
            if (keyword("else")) {
                next();
                n->children.push_back(statement());
            }
            return n;
        }
        if (keyword("exit")) {
            next();
            return make(Kind::Exit, at);
        }
        // An empty statement consumes nothing, since the token belongs to the caller. This allows
        // "if a then else b" and doubled semicolons.
        if (symbol(";") || keyword("end") || keyword("else") || cur().type == Token::Type::End)
            return make(Kind::Empty, at);
        const QString name = identifier();
        if (symbol(".")) {
            next();
            const QString property = identifier();
            expect(":=");
            // For a property, text holds the component and name the property; an assignment to a
            // variable fills text alone.
            auto n = make(Kind::Assign, at);
            n->text = name;
            n->name = property;
            n->children.push_back(expression());
            return n;
        }
        if (symbol(":=")) {
            next();
            auto n = make(Kind::Assign, at);
            n->text = name;
            n->children.push_back(expression());
            return n;
        }
        // A bare name is a complete call here, with no children, while factor() reads a bare name
        // as a variable.
        auto call = make(Kind::CallStatement, at);
        call->text = name;
        if (symbol("("))
            arguments(*call);
        return call;
    }

    void arguments(Node& call)
    {
        expect("(");
        if (symbol(")")) {
            next();
            return;
        }
        call.children.push_back(expression());
        while (symbol(",")) {
            next();
            call.children.push_back(expression());
        }
        expect(")");
    }

    std::unique_ptr<Node> binary(Op op, const Token& at, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = make(Kind::Binary, at);
        n->op = op;
        n->children.push_back(std::move(l));
        n->children.push_back(std::move(r));
        return n;
    }

    // Takes at most one relation: in "a < b < c" the second "<" is left for the caller, which
    // refuses it. Relations bind weakest, so "a = 1 and b = 2" groups as "a = (1 and b)" and fails
    // at the next "="; each comparison needs its own parentheses.
    std::unique_ptr<Node> expression()
    {
        Depth d(*this);
        auto left = simple();
        static const struct
        {
            const char* s;
            Op op;
        } relations[] = { { "=", Op::Eq }, { "<>", Op::Ne }, { "<", Op::Lt }, { "<=", Op::Le }, { ">", Op::Gt },
            { ">=", Op::Ge } };
        // The order of the table does not matter, because the lexer has already joined "<=" into
        // one token and whole texts are compared.
        for (const auto& r : relations) {
            if (symbol(r.s)) {
                const Token at = cur();
                next();
                return binary(r.op, at, std::move(left), simple());
            }
        }
        return left;
    }

    std::unique_ptr<Node> simple()
    {
        auto left = term();
        for (;;) {
            const Token at = cur();
            Op op = Op::None;
            if (symbol("+"))
                op = Op::Add;
            else if (symbol("-"))
                op = Op::Sub;
            else if (keyword("or"))
                op = Op::Or;
            else
                return left;
            next();
            // The tree so far becomes the left operand, which groups from the left: "10 - 4 - 3"
            // is built as "(10 - 4) - 3".
            left = binary(op, at, std::move(left), term());
        }
    }

    // The word "and" ranks with multiplication, as "or" ranks with addition in simple(), so "a or
    // b and c" groups as "a or (b and c)".
    std::unique_ptr<Node> term()
    {
        auto left = factor();
        for (;;) {
            const Token at = cur();
            Op op = Op::None;
            if (symbol("*"))
                op = Op::Mul;
            else if (symbol("/"))
                op = Op::Div;
            else if (keyword("div"))
                op = Op::IntDiv;
            else if (keyword("mod"))
                op = Op::Mod;
            else if (keyword("and"))
                op = Op::And;
            else
                return left;
            next();
            left = binary(op, at, std::move(left), factor());
        }
    }

    std::unique_ptr<Node> factor()
    {
        Depth d(*this);
        const Token at = cur();
        if (at.type == Token::Type::Number || at.type == Token::Type::String) {
            next();
            auto n = make(Kind::Literal, at);
            n->value = at.value;
            return n;
        }
        if (keyword("true") || keyword("false")) {
            next();
            auto n = make(Kind::Literal, at);
            // Only true and false get here, so a mismatch with "true" means false.
            n->value = at.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            return n;
        }
        if (keyword("not") || symbol("-") || symbol("+")) {
            next();
            // The operand is a factor, not an expression, so a sign or not binds tighter than any
            // binary operator: "-a * b" is "(-a) * b" and "not a = b" is "(not a) = b". Signs may
            // repeat, as in "- -5".
            auto operand = factor();
            // A plus sign leaves no node in the tree, so its operand is not checked for being a
            // number here.
            if (at.text == QLatin1String("+"))
                return operand;
            auto n = make(Kind::Unary, at);
            n->op = at.text == QLatin1String("-") ? Op::Neg : Op::Not;
            n->children.push_back(std::move(operand));
            return n;
        }
        if (symbol("(")) {
            next();
            auto e = expression();
            expect(")");
            // Parentheses get no node either; the grouping survives in the shape of the tree.
            return e;
        }
        // What follows the name decides the node: "(" a call, "[" a field, "." a property,
        // otherwise a variable. Krel['P_TOTAL'] gives a Field with text Krel and the index
        // expression as its only child.
        const QString name = identifier();
        if (symbol("(")) {
            auto call = make(Kind::Call, at);
            call->text = name;
            arguments(*call);
            return call;
        }
        if (symbol("[")) {
            next();
            auto f = make(Kind::Field, at);
            f->text = name;
            f->children.push_back(expression());
            expect("]");
            return f;
        }
        if (symbol(".")) {
            next();
            auto p = make(Kind::Property, at);
            p->text = name;
            p->name = identifier();
            return p;
        }
        auto id = make(Kind::Identifier, at);
        id->text = name;
        return id;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    int depth_ = 0;
};

} // namespace

std::unique_ptr<Node> parseProgram(const QString& source)
{
    return Parser(source).program();
}

std::unique_ptr<Node> parseExpression(const QString& source)
{
    return Parser(source).lone();
}

} // namespace report::script
