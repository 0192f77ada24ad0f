// The data of the band layout: the pipelines' rows it prints, the fields and variables that
// programs and calculated values see, and the template's variables with their aggregates.
#include "platform/report/Error.h"
#include "platform/report/layout/internal/LayoutEngine.h"

namespace report::layout {

// Collects the pipeline names the template uses, fails on one that is not supplied, then picks the
// main pipeline and takes a snapshot of each with its current row at 0. The lookups below read
// these snapshots, keyed by upper-case name, and not the pipelines. detail_ must be set before, as
// it decides the main pipeline.
void Engine::bindPipelines()
{
    QStringList names;
    const auto note = [&](const QString& n) {
        if (!n.isEmpty() && !names.contains(n, Qt::CaseInsensitive))
            names.append(n);
    };
    note(t_.pipeline());
    for (Band* b : t_.bands())
        note(b->pipeline);
    for (Group* g : t_.groups())
        for (const auto& c : g->children)
            if (c->type() == Node::Type::Band)
                note(static_cast<Band*>(c.get())->pipeline);
    for (Component* c : t_.components()) {
        note(c->pipeline);
        for (Band* b : c->bands())
            note(b->pipeline);
    }
    for (const QString& n : names)
        if (!pipelines_.find(n))
            throw Error(QStringLiteral("Die Vorlage verwendet die Datenquelle \"%1\", die nicht vorhanden ist.").arg(n),
                t_.name());
    // the main pipeline drives the detail band
    main_ = detail_ && !detail_->pipeline.isEmpty() ? detail_->pipeline : t_.pipeline();
    // Neither the detail band nor the template names a pipeline, so the first one supplied drives
    // the report; with none at all main_ stays empty.
    if (main_.isEmpty() && !pipelines_.all().empty())
        main_ = pipelines_.all().front()->name();
    // The fallback may not be among the collected names yet, and without a snapshot the main
    // pipeline would have no rows.
    if (!main_.isEmpty() && !names.contains(main_, Qt::CaseInsensitive))
        names.append(main_);
    for (const QString& n : names) {
        const auto p = pipelines_.find(n);
        const bool blank = n.compare(main_, Qt::CaseInsensitive) == 0 && t_.blankWhenEmpty();
        doc_.rowSets[n.toUpper()] = RowSet::snapshot(*p, blank);
        row_[n.toUpper()] = 0;
    }
}

const RowSet* Engine::rowSet(const QString& name) const
{
    const auto it = doc_.rowSets.find(name.toUpper());
    return it == doc_.rowSets.end() ? nullptr : it->second.get();
}

QString Engine::pipelineOf(const Component& c, const QString& bandPipeline) const
{
    if (!c.pipeline.isEmpty())
        return c.pipeline;
    if (!bandPipeline.isEmpty())
        return bandPipeline;
    return main_;
}

// An unknown pipeline or field gives an empty value with def unset, not an error. def points into
// the row set held by doc_ and must not outlive it.
Engine::FieldValue Engine::fieldValue(const Component& c, const QString& bandPipeline) const
{
    FieldValue fv;
    fv.pipeline = pipelineOf(c, bandPipeline);
    const RowSet* rs = rowSet(fv.pipeline);
    if (!rs)
        return fv;
    fv.pipeline = rs->name;
    const int field = rs->fieldIndex(c.field);
    if (field < 0)
        return fv;
    fv.def = &rs->fields[field];
    const int row = row_.value(fv.pipeline.toUpper());
    fv.value = rs->value(row, field);
    if (row >= 0 && size_t(row) < rs->sourceRows.size())
        fv.sourceRow = rs->sourceRows[size_t(row)];
    return fv;
}

// nullopt means that the name is unknown; a known field without content gives its null value
// instead.
std::optional<QVariant> Engine::Host::field(const QString& pipeline, const QString& field)
{
    const RowSet* rs = e_.rowSet(pipeline);
    const int f = rs ? rs->fieldIndex(field) : -1;
    if (f < 0)
        return std::nullopt;
    return rs->value(e_.row_.value(rs->name.toUpper()), f);
}

// The built-in names go before template variables of the same name.
std::optional<QVariant> Engine::Host::variable(const QString& name)
{
    const QString key = name.toUpper();
    if (key == QLatin1String("LINE"))
        return qlonglong(e_.row_.value(e_.main_.toUpper()) + 1);
    // Pages count from the start of the current section: with 7 pages and a section starting at
    // index 5, PAGE is 2.
    if (key == QLatin1String("PAGE"))
        return qlonglong(int(e_.doc_.pages.size()) - (e_.section_.empty() ? 0 : e_.section_.back()));
    if (key == QLatin1String("PAGECOUNT"))
        return QVariant(); // known only once every page is laid out
    if (auto it = e_.varIndex_.constFind(key); it != e_.varIndex_.constEnd())
        return e_.variableValue(e_.vars_[size_t(*it)]);
    return std::nullopt;
}

bool Engine::Host::setVariable(const QString& name, const QVariant& value)
{
    auto it = e_.varIndex_.constFind(name.toUpper());
    if (it == e_.varIndex_.constEnd())
        return false;
    Var& v = e_.vars_[size_t(*it)];
    // Both are set, so that a variable without totals reads the same whether or not useBefore_ is
    // on.
    v.value = v.before = value;
    return true;
}

// An override made during this band goes before the template's value. The result is the nominal
// one: a shift through shiftWith or a stretched height is not included.
std::optional<QVariant> Engine::Host::property(const QString& component, const QString& property)
{
    const QString key = property.toUpper();
    if (!knownProperty(key))
        return std::nullopt;
    const auto o = e_.overrides_.value(component.toUpper());
    if (o.contains(key))
        return o.value(key);
    const Component* c = e_.t_.findByName(component);
    if (!c)
        return std::nullopt;
    if (key == QLatin1String("VISIBLE"))
        return c->visible;
    if (key == QLatin1String("TEXT"))
        return c->text;
    if (key == QLatin1String("LEFT"))
        return c->x;
    if (key == QLatin1String("TOP"))
        return c->y;
    if (key == QLatin1String("WIDTH"))
        return c->w;
    if (key == QLatin1String("HEIGHT"))
        return c->h;
    if (key == QLatin1String("COLOR"))
        return c->background.isValid() ? c->background.name() : QString();
    // FONTCOLOR is the one known property left here; a name added to knownProperty() needs its own
    // branch above.
    return c->color.name();
}

// Changes go to overrides_ and not to the template, so they end when build() starts the next band.
// Band names are accepted because build() asks for a band's VISIBLE.
bool Engine::Host::setProperty(const QString& component, const QString& property, const QVariant& value)
{
    const QString key = property.toUpper();
    if (!knownProperty(key) || (!e_.t_.findByName(component) && !e_.isBandName(component)))
        return false;
    e_.overrides_[component.toUpper()][key] = value;
    return true;
}

bool Engine::Host::knownProperty(const QString& key)
{
    static const QStringList known { "VISIBLE", "TEXT", "COLOR", "FONTCOLOR", "LEFT", "TOP", "WIDTH", "HEIGHT" };
    return known.contains(key);
}

bool Engine::isBandName(const QString& name) const
{
    for (Band* b : t_.bands())
        if (!b->name.isEmpty() && b->name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Compiles a program at its first use and keeps it under its upper-case name. The reference points
// into programs_, where a later insertion can move the entry, so do not hold it across another
// call.
const script::Program& Engine::program(const QString& name)
{
    const QString key = name.toUpper();
    if (auto it = programs_.constFind(key); it != programs_.constEnd())
        return *it;
    for (NamedNode* p : t_.programs())
        if (p->name().compare(name, Qt::CaseInsensitive) == 0) {
            try {
                return *programs_.insert(key, script::compile(p->text, p->name()));
            } catch (const script::CompileError& e) {
                throw Error(QStringLiteral("Das Programm \"%1\" ist fehlerhaft: %2").arg(name, e.message()), t_.name(),
                    e.line(), e.column());
            }
        }
    throw Error(QStringLiteral("Das Programm \"%1\" ist nicht vorhanden.").arg(name), t_.name());
}

void Engine::runProgram(const QString& name)
{
    if (name.isEmpty())
        return;
    try {
        script::run(program(name), host_);
    } catch (const script::CompileError&) {
        throw;
    } catch (const Error& e) {
        // An error that already names the template, such as one from program(), passes unchanged;
        // others get the program's name put in front and the template as their file.
        if (e.file() == t_.name())
            throw;
        throw Error(QStringLiteral("Programm \"%1\": %2").arg(name, e.message()), t_.name(), e.line(), e.column());
    }
}

QVariant Engine::evaluate(const QString& expression, const QString& owner)
{
    // The owner is part of the key because it is handed to the compiler: the same expression in
    // two components is held twice.
    const QString key = owner + QLatin1Char('\n') + expression;
    auto it = expressions_.find(key);
    try {
        if (it == expressions_.end())
            it = expressions_.insert(key, script::compileExpression(expression, owner));
        return script::evaluate(*it, host_);
    } catch (const Error& e) {
        throw Error(QStringLiteral("Ausdruck von \"%1\": %2").arg(owner, e.message()), t_.name(), e.line(), e.column());
    }
}

// vars_ keeps the template's order, in which accumulate() works. varIndex_ holds positions, not
// pointers, because vars_ still grows here; if a name occurs twice, the later variable is the one
// found.
void Engine::prepareVariables()
{
    for (NamedNode* n : t_.variables()) {
        Var v;
        v.name = n->name();
        v.aggregate = n->attr(QStringLiteral("aggregate"), QStringLiteral("none")).toLower();
        v.reset = n->attr(QStringLiteral("reset"), QStringLiteral("report"));
        const QString expr = n->attr(QStringLiteral("expr"));
        if (!expr.isEmpty()) {
            try {
                v.expr = script::compileExpression(expr, v.name);
            } catch (const script::CompileError& e) {
                throw Error(
                    QStringLiteral("Variable \"%1\": %2").arg(v.name, e.message()), t_.name(), e.line(), e.column());
            }
        }
        varIndex_.insert(v.name.toUpper(), int(vars_.size()));
        vars_.push_back(std::move(v));
    }
}

// useBefore_ selects the state from before the latest accumulate(). An average over 10, 20 and a
// null is 30 / 2 = 15, and null if nothing was counted.
QVariant Engine::variableValue(const Var& v) const
{
    const bool before = useBefore_;
    const double sum = before ? v.sumBefore : v.sum;
    const qlonglong count = before ? v.countBefore : v.count;
    if (v.aggregate == QLatin1String("sum"))
        return sum;
    if (v.aggregate == QLatin1String("count"))
        return count;
    if (v.aggregate == QLatin1String("avg"))
        return count ? QVariant(sum / double(count)) : QVariant();
    return before ? v.before : v.value;
}

// Adds the current rows to the variables, first keeping each one's old state in its before fields.
// With useBefore_ off, an expression that reads an earlier variable sees it with this row already
// added. Null adds nothing to an aggregate, but it does replace the value of a variable without
// one.
void Engine::accumulate()
{
    for (Var& v : vars_) {
        v.before = v.value;
        v.sumBefore = v.sum;
        v.countBefore = v.count;
        if (v.expr.isEmpty())
            continue;
        QVariant x;
        try {
            x = script::evaluate(v.expr, host_);
        } catch (const Error& e) {
            throw Error(
                QStringLiteral("Variable \"%1\": %2").arg(v.name, e.message()), t_.name(), e.line(), e.column());
        }
        const bool isNull = !x.isValid() || x.isNull();
        if (v.aggregate == QLatin1String("sum") || v.aggregate == QLatin1String("avg")) {
            if (!isNull) {
                v.sum += x.toDouble();
                ++v.count;
            }
        } else if (v.aggregate == QLatin1String("count")) {
            if (!isNull)
                ++v.count;
        } else if (v.aggregate == QLatin1String("min") || v.aggregate == QLatin1String("max")) {
            // A count of 0 takes the first value as it is; the empty start value compares as 0, so
            // the minimum of 5 and 8 would otherwise never be set.
            const bool wantMin = v.aggregate == QLatin1String("min");
            if (!isNull
                && (v.count == 0 || (wantMin ? x.toDouble() < v.value.toDouble() : x.toDouble() > v.value.toDouble())))
                v.value = x;
            if (!isNull)
                ++v.count;
        } else {
            v.value = x;
        }
    }
}

// Clears the variables with this reset name. Within the detail the cleared ones then take the
// current row again: with a row of 10, a group sum goes to 0 and then to 10. As accumulate() works
// on all variables, the others get their saved state back, or the row would count twice in them.
void Engine::resetVariables(const QString& reset)
{
    bool any = false;
    for (Var& v : vars_)
        if (v.reset.compare(reset, Qt::CaseInsensitive) == 0) {
            // Name, aggregate, reset and expression survive; the value, the totals and the before
            // state start empty.
            v = Var { v.name, v.aggregate, v.reset, v.expr, {}, {}, 0, 0, 0, 0 };
            any = true;
        }
    if (any && inDetail_) {
        std::vector<Var> saved = vars_;
        accumulate();
        for (size_t i = 0; i < vars_.size(); ++i)
            if (vars_[i].reset.compare(reset, Qt::CaseInsensitive) != 0)
                vars_[i] = saved[i];
    }
}

} // namespace report::layout
