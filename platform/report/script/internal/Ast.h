#pragma once
// The syntax tree of a script: one node type for statements and expressions.
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace report::script {

struct Node
{
    enum class Kind {
        // statements
        Block, // children: the statements
        If, // children: condition, then [, else]
        Assign, // text: variable or component; name: property (empty for a variable); children: value
        CallStatement, // text: routine; children: arguments
        Exit,
        Empty,
        // expressions
        Literal, // value
        Identifier, // text
        Field, // text: pipeline; children: field name expression
        Property, // text: component; name: property
        Call, // text: function; children: arguments
        Unary, // op; children: operand
        Binary, // op; children: left, right
    };
    enum class Op { None, Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Not, Neg, Eq, Ne, Lt, Le, Gt, Ge };

    Kind kind = Kind::Empty;
    Op op = Op::None;
    QString text, name;
    QVariant value;
    int line = 1, column = 1;
    std::vector<std::unique_ptr<Node>> children;

    Node(Kind k, int l, int c)
        : kind(k)
        , line(l)
        , column(c)
    {
    }
};

} // namespace report::script
