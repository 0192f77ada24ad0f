/*
 * Parses filter texts into trees and compares them with a compact written form, then checks the
 * reason and position of each syntax error. The parser knows no field names itself: it asks the
 * callback field(), whose index ends up in the tree, and show() turns that tree into text
 * recursively.
 */
#include "platform/rtl/FilterSyntax.h"

#include <gtest/gtest.h>

namespace {

// The order matters: the expected trees name fields by their index here, so CITY is #2. The entry
// "upper" shares its name with the function, which the parser tells apart by the parenthesis after
// it.
const QStringList kFields { "ID", "NAME1", "CITY", "upper" };

int field(const QString& name, bool quoted)
{
    // qualified names ("T.NAME1") name the field after the last dot
    const QString plain = quoted ? name : name.mid(name.lastIndexOf(u'.') + 1);
    // Quoted names must match in case and are not split at dots. Unquoted "T.NAME1" is cut after
    // the dot and finds index 1; without a dot lastIndexOf gives -1, so mid(0) keeps the whole
    // name.
    for (int i = 0; i < kFields.size(); ++i)
        if (quoted ? kFields[i] == plain : kFields[i].compare(plain, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// the tree as a text: (kind a b), fields as #index, literals as written
std::string show(const rtl::FilterNode* n)
{
    // An empty or blank filter parses to no tree at all, which is not an error.
    if (!n)
        return "-";
    using N = rtl::FilterNode;
    switch (n->kind) {
    case N::Field:
        return "#" + std::to_string(n->field);
    case N::Literal:
        // The suffix "d" makes the literal's type visible: .5 must arrive as a double and show as
        // 0.5d, while 5 must not be one. Quotes inside a text are not doubled again.
        return (n->value.typeId() == QMetaType::QString ? "'" + n->value.toString().toStdString() + "'"
                                                        : n->value.toString().toStdString())
            + (n->value.typeId() == QMetaType::Double ? "d" : "");
    default:
        break;
    }
    // Indexed by the node's kind, so the order has to follow the kinds of FilterNode.
    static const char* names[] = { "or", "and", "not", "cmp", "like", "starting", "containing", "null", "notnull",
        "field", "literal", "upper" };
    std::string s = "(" + std::string(names[n->kind]);
    if (n->kind == N::Compare)
        s += " " + n->op.toStdString();
    s += " " + show(n->a.get());
    if (n->b)
        s += " " + show(n->b.get());
    return s + ")";
}

TEST(FilterSyntax, TextsBecomeTheirTrees)
{
    const struct
    {
        const char* text;
        const char* tree;
    } cases[] = {
        { "", "-" },
        { "  ", "-" },
        { "NAME1 starting with 'A'", "(starting #1 'A')" },
        { "name1 STARTING 'A'", "(starting #1 'A')" },
        { "NAME1 like 'M_ller%'", "(like #1 'M_ller%')" },
        { "CITY not containing 'x'", "(not (containing #2 'x'))" },
        { "ID != 5", "(cmp <> #0 5)" },
        { "ID >= -1.5", "(cmp >= #0 -1.5d)" },
        { "ID < .5", "(cmp < #0 0.5d)" },
        { "upper(CITY) = 'BERLIN'", "(cmp = (upper #2) 'BERLIN')" },
        { "upper = 'x'", "(cmp = #3 'x')" }, // a field that is called upper
        { "\"CITY\" is not null", "(notnull #2)" },
        { "T.NAME1 is null", "(null #1)" },
        { "NAME1 = 'O''Brien'", "(cmp = #1 'O'Brien')" },
        { "ID = 1 or ID = 3 and NAME1 = 'x'", "(or (cmp = #0 1) (and (cmp = #0 3) (cmp = #1 'x')))" },
        { "not (ID = 1 or ID = 2) and not ID = 3", "(and (not (or (cmp = #0 1) (cmp = #0 2))) (not (cmp = #0 3)))" },
    };
    // The expected trees also fix precedence: "and" binds tighter than "or", and "not" tighter
    // than both.
    for (const auto& c : cases)
        EXPECT_EQ(show(rtl::ParseFilter(QString::fromUtf8(c.text), field).get()), c.tree) << c.text;
}

TEST(FilterSyntax, ErrorsSayWhatAndWhere)
{
    // Positions count characters from 0. Where something is missing at the end, the position is
    // the length of the text, 8 for "NAME1 = "; an unterminated text is reported at its opening
    // quote.
    const struct
    {
        const char* text;
        const char* reason;
        int position;
    } cases[] = {
        { "NAME1 = ", "operand expected", 8 },
        { "NOPE = 1", "unknown field \"NOPE\"", 0 },
        { "\"name1\" = 1", "unknown field \"name1\"", 0 }, // quoted names match exactly
        { "NAME1 = 'open", "unterminated text", 8 },
        { "(ID = 1", "missing \")\"", 7 },
        { "ID = 1; drop table X", "unexpected character ';'", 6 },
        { "ID ~ 2", "unexpected character '~'", 3 },
        { "ID is 1", "\"null\" expected", 6 },
        { "ID not = 1", "\"like\", \"containing\" or \"starting\" expected", 7 },
        { "ID 5", "comparison expected", 3 },
        { "ID = 1.2.3", "invalid number", 5 },
        { "ID = 1 ID = 2", "unexpected \"ID\"", 7 },
        { "upper(CITY = 'x'", "\")\" expected", 11 },
    };
    for (const auto& c : cases) {
        try {
            rtl::ParseFilter(QString::fromUtf8(c.text), field);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << c.text << ": no error";
        } catch (const rtl::FilterSyntaxError& e) {
            EXPECT_EQ(e.reason().toStdString(), c.reason) << c.text;
            EXPECT_EQ(e.position(), c.position) << c.text;
        }
    }
}

} // namespace
