#pragma once
// Tokens of a script: identifiers, numbers, 'strings' ('' stands for one quote, #13 for a
// character code), symbols; comments in { } (they nest) and after //.
#include "platform/report/script/Script.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace report::script {

struct Token
{
    enum class Type { Identifier, Number, String, Symbol, End };
    Type type = Type::End;
    QString text; // identifier as written, symbol ("(", ":=", "<=", ...)
    QVariant value; // number or string
    int line = 1, column = 1;
};

// the tokens of `source`, ending with one End token; throws CompileError for an
// unterminated string or comment and an unknown character
std::vector<Token> tokenize(const QString& source);

} // namespace report::script
