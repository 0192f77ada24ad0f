#pragma once
// Reads the tokens of a script into its syntax tree.
#include "platform/report/script/internal/Ast.h"
#include "platform/report/script/internal/Lexer.h"

namespace report::script {

// a program body; the root is a Block whose value lists the local variables as
// "NAME:TYPE" (upper case); throws CompileError
std::unique_ptr<Node> parseProgram(const QString& source);
// one expression; throws CompileError
std::unique_ptr<Node> parseExpression(const QString& source);

} // namespace report::script
