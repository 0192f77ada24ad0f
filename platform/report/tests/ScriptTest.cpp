// The script language: expressions and their values, programs and their effects, faults
// with line, column and German text, the check of a body, the function registry and the
// switching off of faulty programs.
#include "platform/report/script/Script.h"
#include "platform/report/model/Template.h"
#include "platform/report/script/FunctionRegistry.h"

#include <QDate>
#include <QMap>

#include <gtest/gtest.h>

using namespace report;
using namespace report::script;

namespace {

// the surroundings of a program: one pipeline "Krel", a few variables and components
class TestContext : public Context
{
public:
    // Keys are in upper case because the lookups below convert the name first. P_NOTE exists but
    // holds an invalid QVariant, which stands for a null field; that differs from a missing key,
    // which is a fault.
    QMap<QString, QVariant> fields { { "P_TOTAL", 1234.5 }, { "P_ARTNO", QStringLiteral("A-100") },
        { "P_AMOUNT", qlonglong(3) }, { "P_NOTE", QVariant() }, { "P_DATE", QDate(2024, 3, 5) } };
    QMap<QString, QVariant> variables { { "LINE", qlonglong(7) }, { "PAGE", qlonglong(2) },
        { "PAGECOUNT", qlonglong(3) }, { "SUMME", 0.0 } };
    QMap<QString, QVariant> properties { { "RABATT.VISIBLE", true }, { "RABATT.TEXT", QString() } };

    // nullopt means that the field does not exist and ends in the fault 'Unbekanntes Feld'; a null
    // field comes back as a filled optional around an invalid QVariant.
    std::optional<QVariant> field(const QString& pipeline, const QString& f) override
    {
        if (pipeline.compare("Krel", Qt::CaseInsensitive) != 0 || !fields.contains(f.toUpper()))
            return std::nullopt;
        return fields.value(f.toUpper());
    }
    std::optional<QVariant> variable(const QString& name) override
    {
        if (!variables.contains(name.toUpper()))
            return std::nullopt;
        return variables.value(name.toUpper());
    }
    // Refuses unknown names instead of creating them, so a misspelt target in a program cannot add
    // a variable unnoticed.
    bool setVariable(const QString& name, const QVariant& v) override
    {
        if (!variables.contains(name.toUpper()))
            return false;
        variables[name.toUpper()] = v;
        return true;
    }
    std::optional<QVariant> property(const QString& c, const QString& p) override
    {
        const QString key = (c + "." + p).toUpper();
        if (!properties.contains(key))
            return std::nullopt;
        return properties.value(key);
    }
    bool setProperty(const QString& c, const QString& p, const QVariant& v) override
    {
        const QString key = (c + "." + p).toUpper();
        if (!properties.contains(key))
            return false;
        properties[key] = v;
        return true;
    }
};

// Each call gets a fresh TestContext, so the rows of the table cannot influence one another.
QVariant eval(const QString& expression)
{
    TestContext c;
    return evaluate(compileExpression(expression), c);
}

} // namespace

// The table fixes rules that are easy to break: div and / differ on integers (3 against 3.5), mod
// takes the sign of the dividend, and 'and' works bitwise on integers (110 and 011 give 010, so
// 2). Copy and Pos count from 1: Copy('Rechnung', 3, 4) takes characters 3 to 6, 'chnu', and a
// length past the end is cut to what is there. An integer sum beyond 64 bits goes on as a real.
TEST(Script, ExpressionsGiveTheirValues)
{
    struct Case
    {
        const char* expression;
        QVariant value;
    } cases[] = {
        { "1 + 2 * 3", qlonglong(7) },
        { "(1 + 2) * 3", qlonglong(9) },
        { "7 div 2", qlonglong(3) },
        { "-7 mod 3", qlonglong(-1) },
        { "7 / 2", 3.5 },
        { "1.5e2 - 0.5", 149.5 },
        { "'Seite ' + IntToStr(Page) + ' von ' + IntToStr(PageCount)", QStringLiteral("Seite 2 von 3") },
        { "'It''s'#13#10'ok'", QStringLiteral("It's\r\nok") },
        { "FormatFloat('#,##0.00', 1234.5)", QStringLiteral("1.234,50") },
        { "FormatFloat('#,##0.00 €', Krel['P_TOTAL'])", QStringLiteral("1.234,50 €") },
        { "FloatToStr(0.25)", QStringLiteral("0,25") },
        { "Copy('Rechnung', 3, 4)", QStringLiteral("chnu") },
        { "Copy('abc', 0, 99)", QStringLiteral("abc") },
        { "Copy('abc', 5, 1)", QString() },
        { "Pos('nu', 'Rechnung')", qlonglong(5) },
        { "Pos('x', 'Rechnung')", qlonglong(0) },
        { "Length(Trim('  ab  '))", qlonglong(2) },
        { "UpperCase('straße') + LowerCase('ABC')", QStringLiteral("STRASSEabc") },
        { "StrToInt(' 42 ') + 1", qlonglong(43) },
        { "IIf(Krel['P_TOTAL'] > 1000, 'hoch', 'niedrig')", QStringLiteral("hoch") },
        { "IIf(Krel['p_amount'] = 3, 1, 2)", qlonglong(1) },
        { "IsNull(Krel['P_NOTE']) and not IsNull(Krel['P_ARTNO'])", true },
        { "Krel['P_NOTE'] + 'x'", QStringLiteral("x") },
        { "'a' < 'b'", true },
        { "Krel['P_DATE'] = Krel['P_DATE']", true },
        { "DateToStr(Krel['P_DATE'])", QStringLiteral("05.03.2024") },
        { "FormatDateTime('dd.mm.yyyy', Krel['P_DATE'])", QStringLiteral("05.03.2024") },
        { "Date = Date", true },
        { "line * 2", qlonglong(14) },
        { "(1 < 2) or (1 / 0 > 1)", true }, // "or" stops once the result is known
        { "6 and 3", qlonglong(2) },
        { "9223372036854775807 + 1", 9223372036854775808.0 }, // beyond the integers: a real
        { "-(-9223372036854775807 - 1)", 9223372036854775808.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const QVariant v = eval(QString::fromUtf8(c.expression));
        // The type is compared on its own because QVariant treats equal numbers of different types
        // as equal: an integer 7 would pass for a real 7.0.
        EXPECT_EQ(v.typeId(), c.value.typeId()) << v.typeName();
        EXPECT_EQ(v, c.value) << v.toString().toStdString();
    }
}

TEST(Script, ProgramsChangeComponentsAndVariables)
{
    // The same context serves all runs of this test, so the later bodies start from the values the
    // first one left.
    TestContext c;
    // P_TOTAL is 1234.5, so the first branch hides Rabatt, and Summe becomes 0 + 1234.5. Line is
    // 7, so exit ends the program before the last assignment. The first closing brace in the
    // comment ends just the inner one, which needs comments to nest.
    run(compile(R"(
var
  Betrag: Double;
  Hinweis: string;
begin
  { the discount is shown { nested comment } only for small totals }
  Betrag := Krel['P_TOTAL'];   // 1234,50
  if Betrag > 1000 then
    Rabatt.Visible := False
  else
    Rabatt.Visible := True;
  Hinweis := 'Artikel ' + Krel['P_ARTNO'];
  RABATT.text := Hinweis;
  Summe := Summe + Betrag;
  if Line > 5 then exit;
  Rabatt.Text := 'nicht erreicht';
end;)"),
        c);
    EXPECT_EQ(c.properties["RABATT.VISIBLE"], QVariant(false));
    EXPECT_EQ(c.properties["RABATT.TEXT"], QVariant(QStringLiteral("Artikel A-100")));
    EXPECT_EQ(c.variables["SUMME"], QVariant(1234.5));

    // a body without begin ... end, and an empty one
    run(compile("Rabatt.Text := 'kurz'"), c);
    EXPECT_EQ(c.properties["RABATT.TEXT"], QVariant(QStringLiteral("kurz")));
    EXPECT_NO_THROW(run(compile("  { nichts }  "), c));
    EXPECT_NO_THROW(run(compile("begin end."), c));
}

TEST(Script, FaultsNameLineColumnAndCause)
{
    // Lines and columns count from 1. A division by zero points at its operator: in '  Summe := 1
    // / (Line - 7);' the slash is column 14. A missing semicolon is noticed at the next token, so
    // the place given is the start of the following statement. Unknown fields and variables show
    // up in the run, as compile() is given no Context.
    struct Case
    {
        const char* body;
        int line, column;
        const char* message;
        bool compiles; // false: refused by compile(), true: stops the run
    } cases[] = {
        { "begin\n  Rabatt.Text := 'offen\nend;", 2, 18, "Zeichenkette ohne schließendes Hochkomma", false },
        { "begin\n  { offen\nend;", 2, 3, "Kommentar ohne schließende Klammer '}'", false },
        { "begin\n  Rabatt.Text := 1 +;\nend;", 2, 21, "Bezeichner erwartet, aber ';' gefunden", false },
        { "begin\n  if 1 < 2 Rabatt.Text := 'x';\nend;", 2, 12, "'then' erwartet, aber 'Rabatt' gefunden", false },
        { "begin\n  Rabatt.Text := 'x'\n  Rabatt.Visible := False;\nend;", 3, 3, "';' erwartet, aber 'Rabatt' gefunden",
            false },
        { "begin\n  Rabatt.Text := 'x' ?\nend;", 2, 22, "Unerwartetes Zeichen '?'", false },
        { "begin\n  Summe := 1 / (Line - 7);\nend;", 2, 14, "Division durch Null", true },
        { "begin\n  Summe := 5 mod 0;\nend;", 2, 14, "Division durch Null", true },
        { "begin\n  Summe := Krel['P_GIBTSNICHT'];\nend;", 2, 12, "Unbekanntes Feld Krel['P_GIBTSNICHT']", true },
        { "begin\n  Summe := Bogus + 1;\nend;", 2, 12, "Unbekannter Bezeichner 'Bogus'", true },
        { "begin\n  Niemand.Text := 'x';\nend;", 2, 3, "Unbekannte Eigenschaft Niemand.Text", true },
        { "begin\n  Summe := Wurzel(4);\nend;", 2, 12, "Unbekannte Funktion 'Wurzel'", true },
        { "begin\n  Rabatt.Text := Copy('abc', 1);\nend;", 2, 18, "Falsche Anzahl von Argumenten für 'Copy'", true },
        { "begin\n  Summe := StrToInt('zwölf');\nend;", 2, 12, "StrToInt: 'zwölf' ist kein gültiger Integerwert",
            true },
        { "begin\n  Rabatt.Text := 'a' + 1;\nend;", 2, 22, "Text und Zahl lassen sich nicht addieren", true },
        { "begin\n  if 'ja' then exit;\nend;", 2, 6, "Wahrheitswert erwartet, aber Text gefunden", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        TestContext ctx;
        // The two handlers separate the stages: a CompileError must come from a row marked false,
        // another Error from a row marked true. If neither stage throws, the line after run()
        // records the failure.
        try {
            const Program p = compile(QString::fromUtf8(c.body), QStringLiteral("RabattPrint"));
            EXPECT_TRUE(c.compiles) << "compiled";
            run(p, ctx);
            ADD_FAILURE() << "no fault";
        } catch (const CompileError& e) {
            EXPECT_FALSE(c.compiles) << e.message().toStdString();
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.column(), c.column);
            EXPECT_EQ(e.message().toStdString(), c.message);
        } catch (const Error& e) {
            EXPECT_TRUE(c.compiles) << e.message().toStdString();
            EXPECT_EQ(e.file(), QStringLiteral("RabattPrint"));
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.column(), c.column);
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
        // check() reports the same for what does not compile
        if (!c.compiles) {
            const QList<Fault> faults = check(QString::fromUtf8(c.body));
            ASSERT_EQ(faults.size(), 1);
            EXPECT_EQ(faults[0].line, c.line);
            EXPECT_EQ(faults[0].message.toStdString(), c.message);
        }
    }
}

TEST(Script, DeepNestingIsRefusedNotACrash)
{
    // A parser that descends into each parenthesis would need thousands of levels of recursion
    // here; the depth limit has to answer with a CompileError before the stack runs out.
    const QString deep = QString(5000, QLatin1Char('(')) + "1" + QString(5000, QLatin1Char(')'));
    EXPECT_THROW(compileExpression(deep), CompileError);
    // Statements have to be limited too: each 'then' opens another level, and check() reports the
    // limit as a fault instead of throwing.
    QString ifs = "begin ";
    for (int i = 0; i < 5000; ++i)
        ifs += "if true then ";
    ifs += "exit; end;";
    const QList<Fault> faults = check(ifs);
    ASSERT_EQ(faults.size(), 1);
    EXPECT_EQ(faults[0].message, QStringLiteral("Das Programm ist zu tief verschachtelt"));
}

TEST(Script, RegisteredFunctionsAndTheCheck)
{
    // The registry is one instance for the whole process, and the routine below holds a reference
    // to gestartet. It has to be removed before the test ends, or a later call would write to a
    // dead list.
    FunctionRegistry& r = FunctionRegistry::instance();
    QStringList gestartet;
    ASSERT_TRUE(r.add({ "SonderaktionStarten", "Sonderaktionen", "SonderaktionStarten(Aktionsname: string): boolean", 1,
        1, [&](const QVariantList& a, Context&) {
            gestartet.append(a[0].toString());
            return QVariant(a[0].toString() == QLatin1String("PAKETSCHEINDRUCKEN"));
        } }));
    // a built-in name or a function without routine is refused
    EXPECT_FALSE(r.add({ "copy", "x", "", 0, 0, [](const QVariantList&, Context&) { return QVariant(); } }));
    EXPECT_FALSE(r.add({ "Leer", "x", "", 0, 0, nullptr }));

    const QString body = R"(begin
  if not sonderaktionstarten('PAKETSCHEINDRUCKEN') then
    Rabatt.Text := 'Paketschein nicht erstellt';
  if not SONDERAKTIONSTARTEN('ANDERES') then
    Rabatt.Text := 'nicht erstellt';
end;)";
    EXPECT_TRUE(check(body).isEmpty());
    TestContext c;
    run(compile(body), c);
    // Both calls reach the routine whatever case the script uses. The first returns true, so 'not'
    // skips its text; the second returns false and sets 'nicht erstellt'.
    EXPECT_EQ(gestartet, (QStringList { "PAKETSCHEINDRUCKEN", "ANDERES" }));
    EXPECT_EQ(c.properties["RABATT.TEXT"], QVariant(QStringLiteral("nicht erstellt")));
    ASSERT_EQ(r.functions().size(), 1);
    EXPECT_EQ(r.functions()[0].category, QStringLiteral("Sonderaktionen"));

    // once removed, the check names every call of it with its place
    EXPECT_TRUE(r.remove("SONDERAKTIONSTARTEN"));
    EXPECT_FALSE(r.remove("SonderaktionStarten"));
    // check() looks up function names, which compile() leaves to the run, and goes on after a
    // miss: both calls are listed, whereas a syntax fault gives a single entry.
    const QList<Fault> faults = check(body);
    ASSERT_EQ(faults.size(), 2);
    EXPECT_EQ(faults[0].line, 2);
    EXPECT_EQ(faults[0].column, 10);
    EXPECT_EQ(faults[0].message, QStringLiteral("Unbekannte Funktion 'sonderaktionstarten'"));
    EXPECT_EQ(faults[1].line, 4);
}

TEST(Script, FaultyProgramsAreSwitchedOffAndComeBack)
{
    Template t = Template::fromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report format="1" name="Programme">
  <program name="Gut"><![CDATA[begin Rabatt.Text := 'ok'; end;]]></program>
  <program name="Kaputt"><![CDATA[begin
  { the discount }
  if Krel['P_TOTAL'] > 1000 then Rabatt.Visible := False
  Rabatt.Text := 'x';
end;]]></program>
  <program name="Unbekannt"><![CDATA[begin Wurzel(2); end;]]></program>
  <program name="Klammer"><![CDATA[begin Rabatt.Text := 'a}b' + ; end;]]></program>
</report>
)");
    // The program pointers lead into t, so t has to outlive them; edits made through them are seen
    // by the later calls of faultyPrograms().
    std::vector<Template::FaultyProgram> faulty = t.faultyPrograms();
    ASSERT_EQ(faulty.size(), 3u);
    EXPECT_EQ(faulty[0].program->name(), QStringLiteral("Kaputt"));
    EXPECT_EQ(faulty[0].fault.line, 4);
    EXPECT_EQ(faulty[1].program->name(), QStringLiteral("Unbekannt"));
    EXPECT_EQ(faulty[2].program->name(), QStringLiteral("Klammer"));

    const QString kaputt = faulty[0].program->text;
    // Switching off puts the whole text in braces, making it one comment. This relies on nested
    // comments: a balanced inner pair may stay, while a lone closing brace would end the outer
    // comment too early, so 'a}b' becomes 'ab'.
    Template::disableProgram(*faulty[0].program, false); // the comment inside stays
    Template::disableProgram(*faulty[1].program, true);
    Template::disableProgram(*faulty[2].program, false); // its lone brace has to go
    EXPECT_TRUE(t.faultyPrograms().empty());
    EXPECT_EQ(faulty[0].program->text, "{" + kaputt + "}");
    EXPECT_EQ(faulty[1].program->text, QStringLiteral("{begin Wurzel(2); end;}"));
    EXPECT_EQ(faulty[2].program->text, QStringLiteral("{begin Rabatt.Text := 'ab' + ; end;}"));
    // the switched-off programs run as nothing; taking the outer pair away brings one back
    TestContext c;
    EXPECT_NO_THROW(run(compile(faulty[0].program->text), c));
    // mid(1) drops the opening brace and chopped(1) the closing one, which restores the faulty
    // text; the other two stay switched off, hence 1.
    faulty[0].program->text = faulty[0].program->text.mid(1).chopped(1);
    EXPECT_EQ(t.faultyPrograms().size(), 1u);
}
