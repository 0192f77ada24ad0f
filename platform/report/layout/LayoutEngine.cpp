// The band layout: page style behind each page, title once, page header, group headers
// and footers on breaks of their field, a detail band per row (subreports inside it),
// summary, page footer pinned to the bottom. Stretching text grows its band and moves the
// components that shift with it; a band that no longer fits starts a new page, a band
// taller than a page splits between the lines of its text or is clipped on a page of its
// own, so pagination always advances. Programs run before each printed band and
// component (onPrint) and may hide or change what is printed; calculated values evaluate
// their expressions; variables follow the detail rows with their aggregate and reset.
#include "platform/report/Error.h"
#include "platform/report/layout/Report.h"
#include "platform/report/layout/TextLayout.h"
#include "platform/report/layout/ValueFormat.h"
#include "platform/report/richtext/RtfConverter.h"
#include "platform/report/script/Script.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Rtf.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

constexpr double kEps = 0.001;

struct Piece
{
    DisplayItem item;
    bool pageAnchored = false; // a runtime component measured from the page, not the band
    bool hasRegion = false;
    HitRegion region;
};

struct Instance
{
    std::vector<Piece> pieces;
    double height = 0;
};

void shift(DisplayItem& it, double dy)
{
    it.rect.translate(0, dy);
    it.line.translate(0, dy);
    for (TextLine& l : it.lines)
        l.pos.ry() += dy;
}

void shift(Piece& p, double dy)
{
    shift(p.item, dy);
    p.region.rectMm.translate(0, dy);
}

bool truthy(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed().toUpper();
        if (s.isEmpty() || s == QLatin1String("F") || s == QLatin1String("N") || s == QLatin1String("FALSE")
            || s == QLatin1String("NEIN"))
            return false;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok ? d != 0 : true;
    }
    default:
        return v.toDouble() != 0;
    }
}

SysVar sysVarOf(const QString& kind)
{
    static const QHash<QString, SysVar> map {
        { QStringLiteral("page"), SysVar::Page },
        { QStringLiteral("pageCount"), SysVar::PageCount },
        { QStringLiteral("pageOfPages"), SysVar::PageOfPages },
        { QStringLiteral("date"), SysVar::Date },
        { QStringLiteral("time"), SysVar::Time },
        { QStringLiteral("documentName"), SysVar::DocumentName },
    };
    return map.value(kind, SysVar::None);
}

class Engine
{
public:
    Engine(const Template& t, const PipelineSet& pipelines, const RenderOptions& options, const Template* overlay,
        OverlayPages overlayPages, const std::vector<Report::RuntimeComponent>& runtime)
        : t_(t)
        , pipelines_(pipelines)
        , opt_(options)
        , host_(*this)
        , overlay_(overlay && !t.hasPageStyle() ? overlay : nullptr)
        , overlayPages_(overlayPages)
        , runtime_(runtime)
    {
    }

    RenderedDocument run()
    {
        doc_.name = t_.name();
        doc_.page = t_.pageSetup();
        doc_.highlight = opt_.highlight;
        doc_.outlinedTags = opt_.outlinedTags;
        const PageSetup& ps = doc_.page;
        left_ = ps.margins.left();
        top_ = ps.margins.top();
        pageH_ = ps.pageSize().height();
        bodyLimit_ = pageH_ - ps.margins.bottom();

        // the bands that stand once in a report; the last of a kind wins
        const std::pair<BandKind, const Band * Engine::*> single[]
            = { { BandKind::PageStyle, &Engine::pageStyle_ }, { BandKind::PageHeader, &Engine::pageHeader_ },
                  { BandKind::PageFooter, &Engine::pageFooter_ }, { BandKind::Title, &Engine::title_ },
                  { BandKind::Detail, &Engine::detail_ }, { BandKind::Summary, &Engine::summary_ } };
        for (Band* b : t_.bands())
            for (const auto& [kind, band] : single)
                if (b->kind == kind)
                    this->*band = b;
        for (Group* g : t_.groups())
            groups_.push_back(g);

        bindPipelines();
        prepareVariables();

        newPage();
        printBand(title_, left_);
        runRows();
        printBand(summary_, left_);
        closePage();
        finish();
        return std::move(doc_);
    }

private:
    // ---- data

    void bindPipelines()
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
                throw Error(
                    QStringLiteral("Die Vorlage verwendet die Datenquelle \"%1\", die nicht vorhanden ist.").arg(n),
                    t_.name());
        // the main pipeline drives the detail band
        main_ = detail_ && !detail_->pipeline.isEmpty() ? detail_->pipeline : t_.pipeline();
        if (main_.isEmpty() && !pipelines_.all().empty())
            main_ = pipelines_.all().front()->name();
        if (!main_.isEmpty() && !names.contains(main_, Qt::CaseInsensitive))
            names.append(main_);
        for (const QString& n : names) {
            const auto p = pipelines_.find(n);
            const bool blank = n.compare(main_, Qt::CaseInsensitive) == 0 && t_.blankWhenEmpty();
            doc_.rowSets[n.toUpper()] = RowSet::snapshot(*p, blank);
            row_[n.toUpper()] = 0;
        }
    }

    const RowSet* rowSet(const QString& name) const
    {
        const auto it = doc_.rowSets.find(name.toUpper());
        return it == doc_.rowSets.end() ? nullptr : it->second.get();
    }

    QString pipelineOf(const Component& c, const QString& bandPipeline) const
    {
        if (!c.pipeline.isEmpty())
            return c.pipeline;
        if (!bandPipeline.isEmpty())
            return bandPipeline;
        return main_;
    }

    struct FieldValue
    {
        QVariant value;
        const FieldDef* def = nullptr;
        QString pipeline;
        int sourceRow = -1;
    };

    FieldValue fieldValue(const Component& c, const QString& bandPipeline) const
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

    // ---- programs, calculated values and variables

    // what programs see: fields of the current rows, Line, Page, the template's variables
    // and the properties of the components of the band being printed
    class Host : public script::Context
    {
    public:
        explicit Host(Engine& e)
            : e_(e)
        {
        }
        std::optional<QVariant> field(const QString& pipeline, const QString& field) override
        {
            const RowSet* rs = e_.rowSet(pipeline);
            const int f = rs ? rs->fieldIndex(field) : -1;
            if (f < 0)
                return std::nullopt;
            return rs->value(e_.row_.value(rs->name.toUpper()), f);
        }
        std::optional<QVariant> variable(const QString& name) override
        {
            const QString key = name.toUpper();
            if (key == QLatin1String("LINE"))
                return qlonglong(e_.row_.value(e_.main_.toUpper()) + 1);
            if (key == QLatin1String("PAGE"))
                return qlonglong(int(e_.doc_.pages.size()) - (e_.section_.empty() ? 0 : e_.section_.back()));
            if (key == QLatin1String("PAGECOUNT"))
                return QVariant(); // known only once every page is laid out
            if (auto it = e_.varIndex_.constFind(key); it != e_.varIndex_.constEnd())
                return e_.variableValue(e_.vars_[size_t(*it)]);
            return std::nullopt;
        }
        bool setVariable(const QString& name, const QVariant& value) override
        {
            auto it = e_.varIndex_.constFind(name.toUpper());
            if (it == e_.varIndex_.constEnd())
                return false;
            Var& v = e_.vars_[size_t(*it)];
            v.value = v.before = value;
            return true;
        }
        std::optional<QVariant> property(const QString& component, const QString& property) override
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
            return c->color.name();
        }
        bool setProperty(const QString& component, const QString& property, const QVariant& value) override
        {
            const QString key = property.toUpper();
            if (!knownProperty(key) || (!e_.t_.findByName(component) && !e_.isBandName(component)))
                return false;
            e_.overrides_[component.toUpper()][key] = value;
            return true;
        }

    private:
        static bool knownProperty(const QString& key)
        {
            static const QStringList known { "VISIBLE", "TEXT", "COLOR", "FONTCOLOR", "LEFT", "TOP", "WIDTH",
                "HEIGHT" };
            return known.contains(key);
        }
        Engine& e_;
    };

    struct Var
    {
        QString name, aggregate, reset;
        script::Program expr;
        QVariant value, before; // now, and before the detail row being placed
        double sum = 0, sumBefore = 0;
        qlonglong count = 0, countBefore = 0;
    };

    bool isBandName(const QString& name) const
    {
        for (Band* b : t_.bands())
            if (!b->name.isEmpty() && b->name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // a program of the template by name, compiled once; an unknown or faulty one is a
    // render error naming it
    const script::Program& program(const QString& name)
    {
        const QString key = name.toUpper();
        if (auto it = programs_.constFind(key); it != programs_.constEnd())
            return *it;
        for (NamedNode* p : t_.programs())
            if (p->name().compare(name, Qt::CaseInsensitive) == 0) {
                try {
                    return *programs_.insert(key, script::compile(p->text, p->name()));
                } catch (const script::CompileError& e) {
                    throw Error(QStringLiteral("Das Programm \"%1\" ist fehlerhaft: %2").arg(name, e.message()),
                        t_.name(), e.line(), e.column());
                }
            }
        throw Error(QStringLiteral("Das Programm \"%1\" ist nicht vorhanden.").arg(name), t_.name());
    }

    void runProgram(const QString& name)
    {
        if (name.isEmpty())
            return;
        try {
            script::run(program(name), host_);
        } catch (const script::CompileError&) {
            throw;
        } catch (const Error& e) {
            if (e.file() == t_.name())
                throw;
            throw Error(QStringLiteral("Programm \"%1\": %2").arg(name, e.message()), t_.name(), e.line(), e.column());
        }
    }

    QVariant evaluate(const QString& expression, const QString& owner)
    {
        const QString key = owner + QLatin1Char('\n') + expression;
        auto it = expressions_.find(key);
        try {
            if (it == expressions_.end())
                it = expressions_.insert(key, script::compileExpression(expression, owner));
            return script::evaluate(*it, host_);
        } catch (const Error& e) {
            throw Error(
                QStringLiteral("Ausdruck von \"%1\": %2").arg(owner, e.message()), t_.name(), e.line(), e.column());
        }
    }

    void prepareVariables()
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
                    throw Error(QStringLiteral("Variable \"%1\": %2").arg(v.name, e.message()), t_.name(), e.line(),
                        e.column());
                }
            }
            varIndex_.insert(v.name.toUpper(), int(vars_.size()));
            vars_.push_back(std::move(v));
        }
    }

    QVariant variableValue(const Var& v) const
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

    // the current detail row enters every variable
    void accumulate()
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
                const bool wantMin = v.aggregate == QLatin1String("min");
                if (!isNull
                    && (v.count == 0
                        || (wantMin ? x.toDouble() < v.value.toDouble() : x.toDouble() > v.value.toDouble())))
                    v.value = x;
                if (!isNull)
                    ++v.count;
            } else {
                v.value = x;
            }
        }
    }

    // variables with this reset start again; within a detail row that moved to a new page
    // that row enters them again
    void resetVariables(const QString& reset)
    {
        bool any = false;
        for (Var& v : vars_)
            if (v.reset.compare(reset, Qt::CaseInsensitive) == 0) {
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

    // ---- building band instances

    bool shown(const Component& c) const { return c.visible && (!opt_.isVisible || opt_.isVisible(c)); }

    // the piece's item of the given type in the component's font, colours and border
    static DisplayItem& styledItem(Piece& p, const Component& c, DisplayItem::Type type)
    {
        DisplayItem& it = p.item;
        it.type = type;
        it.font = c.font;
        it.color = c.color;
        it.background = c.background;
        it.border = c.border;
        return it;
    }

    void textPiece(Piece& p, const Component& c, const QString& text, QRectF r)
    {
        DisplayItem& it = styledItem(p, c, DisplayItem::Type::Text);
        it.align = c.align;
        // memos and rich text wrap; a label wraps when asked to; other text is one line
        const bool multi = c.kind() == ComponentKind::Memo || c.kind() == ComponentKind::RichText
            || (c.kind() == ComponentKind::Label && c.wrap);
        QStringList lines = measure_.breakLines(c.font, text, r.width(), c.wrap || multi);
        const double lh = measure_.lineHeight(c.font);
        if (!multi && lines.size() > 1)
            lines = lines.mid(0, 1);
        if (c.stretch && multi) {
            r.setHeight(std::max(r.height(), lines.size() * lh));
        } else if (multi) {
            const qsizetype fit = std::max<qsizetype>(1, qsizetype((r.height() + kEps) / lh));
            lines = lines.mid(0, fit);
        }
        it.rect = r;
        layoutLines(it, lines);
    }

    void layoutLines(DisplayItem& it, const QStringList& lines)
    {
        const double lh = measure_.lineHeight(it.font);
        const double asc = measure_.ascent(it.font);
        double top = it.rect.top();
        const double used = lines.size() * lh;
        if (it.align & Qt::AlignBottom)
            top = it.rect.bottom() - used;
        else if (it.align & Qt::AlignVCenter)
            top = it.rect.top() + (it.rect.height() - used) / 2;
        it.lines.clear();
        it.lines.reserve(size_t(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            double x = it.rect.left();
            if (it.align & (Qt::AlignRight | Qt::AlignHCenter)) {
                const double w = measure_.width(it.font, lines[i]);
                x += (it.align & Qt::AlignRight) ? it.rect.width() - w : (it.rect.width() - w) / 2;
            }
            it.lines.push_back(TextLine { lines[i], QPointF(x, top + i * lh + asc) });
        }
    }

    void addComponent(
        Instance& inst, const Component& c, QPointF origin, const QString& bandPipeline, QHash<QString, double>& grown)
    {
        if (!shown(c))
            return;
        runProgram(c.onPrint);
        const QHash<QString, QVariant> changed = overrides_.value(c.name.toUpper());
        if (!changed.value(QStringLiteral("VISIBLE"), true).toBool())
            return;
        const auto mm = [&](const char* key, double nominal) {
            const QVariant v = changed.value(QLatin1String(key));
            return v.isValid() ? v.toDouble() : nominal;
        };
        QRectF r(origin.x() + mm("LEFT", c.x), origin.y() + mm("TOP", c.y), mm("WIDTH", c.w), mm("HEIGHT", c.h));
        if (!c.shiftWith.isEmpty())
            r.translate(0, grown.value(c.shiftWith));
        Piece p;
        p.item.component = c.name;
        p.item.tag = c.tagValue;
        FieldValue fv;
        if (c.readsField()) {
            fv = fieldValue(c, bandPipeline);
            p.hasRegion = true;
            p.region.component = c.name;
            p.region.pipeline = fv.pipeline;
            p.region.field = c.field;
            p.region.row = fv.sourceRow;
            p.region.tag = c.tagValue;
            p.region.fieldType = fv.def ? fv.def->type : FieldType::String;
            p.region.origin = fv.def ? fv.def->origin : QString();
            p.region.format = !c.format.isEmpty() ? c.format : fv.def ? fv.def->format : QString();
            p.region.font = c.font;
        }
        if (!c.onClick.isEmpty()) {
            // a click in the preview runs the program on this instance's row
            if (!p.hasRegion) {
                p.hasRegion = true;
                p.region.component = c.name;
                const RowSet* rs = rowSet(pipelineOf(c, bandPipeline));
                p.region.pipeline = rs ? rs->name : pipelineOf(c, bandPipeline);
                const int row = row_.value(p.region.pipeline.toUpper(), -1);
                if (rs && row >= 0 && size_t(row) < rs->sourceRows.size())
                    p.region.row = rs->sourceRows[size_t(row)];
                p.region.tag = c.tagValue;
                p.region.font = c.font;
            }
            p.region.onClick = c.onClick;
            doc_.clickPrograms[c.onClick.toUpper()] = program(c.onClick);
        }
        if (p.hasRegion)
            p.region.setRow = row_.value(p.region.pipeline.toUpper(), -1);
        switch (c.kind()) {
        case ComponentKind::Label:
            textPiece(p, c,
                changed.contains(QStringLiteral("TEXT")) ? changed.value(QStringLiteral("TEXT")).toString() : c.text,
                r);
            break;
        case ComponentKind::RichText:
            richPiece(p, c, c.readsField() ? fv.value : QVariant(c.text), r);
            break;
        case ComponentKind::Text:
        case ComponentKind::Memo:
            if (c.readsField())
                textPiece(p, c,
                    (c.kind() == ComponentKind::Text) ? formatValue(fv.value, p.region.format)
                                                      : rtl::memoText(fv.value),
                    r);
            else
                textPiece(p, c, c.kind() == ComponentKind::Text ? c.text : rtl::memoText(c.text), r);
            break;
        case ComponentKind::Calc:
            if (c.readsField())
                textPiece(p, c, formatValue(fv.value, p.region.format), r);
            else
                textPiece(p, c,
                    c.expr.isEmpty() ? QString() : formatValue(lastCalc_ = evaluate(c.expr, c.name), c.format), r);
            break;
        case ComponentKind::SysVar: {
            const SysVar sv = sysVarOf(c.subKind);
            QString text;
            if (sv == SysVar::Date)
                text = c.format.isEmpty() ? rtl::DateToStr(QDate::currentDate())
                                          : formatDateTime(QDateTime::currentDateTime(), c.format);
            else if (sv == SysVar::Time)
                text = c.format.isEmpty() ? rtl::TimeToStr(QTime::currentTime())
                                          : formatDateTime(QDateTime::currentDateTime(), c.format);
            else if (sv == SysVar::DocumentName)
                text = t_.name();
            textPiece(p, c, text, r);
            p.item.sysVar = sv;
            break;
        }
        case ComponentKind::Image: {
            p.item.type = DisplayItem::Type::Image;
            p.item.rect = r;
            p.item.keepAspect = c.keepAspect;
            p.item.centred = c.centred;
            p.item.picture = picture(c, fv);
            break;
        }
        case ComponentKind::CheckBox:
            p.item.type = DisplayItem::Type::CheckBox;
            p.item.rect = r;
            p.item.pen = c.color;
            p.item.checked = truthy(c.readsField() ? fv.value : QVariant(c.text));
            break;
        case ComponentKind::Line: {
            p.item.type = DisplayItem::Type::Line;
            p.item.rect = r;
            p.item.pen = c.color;
            p.item.penWidth = attr::mm(c.border, 0.25);
            p.item.line
                = r.width() >= r.height() ? QLineF(r.topLeft(), r.topRight()) : QLineF(r.topLeft(), r.bottomLeft());
            break;
        }
        case ComponentKind::Shape:
            p.item.type = DisplayItem::Type::Shape;
            p.item.rect = r;
            p.item.shape = c.shape;
            p.item.pen = c.color;
            p.item.background = c.background;
            p.item.penWidth = attr::mm(c.border, 0.25);
            break;
        case ComponentKind::Region: {
            if (!c.border.isEmpty()) {
                Piece outline;
                outline.item.type = DisplayItem::Type::Shape;
                outline.item.rect = r;
                outline.item.shape = QStringLiteral("rect");
                outline.item.pen = c.color;
                outline.item.background = c.background;
                outline.item.penWidth = attr::mm(c.border.section(QLatin1Char(' '), -1), 0.25);
                outline.item.component = c.name;
                outline.item.tag = c.tagValue;
                inst.pieces.push_back(std::move(outline));
            }
            if (c.tagValue != 0) {
                // the frame the preview draws when the region's tag is outlined
                Piece frame;
                frame.item.type = DisplayItem::Type::Outline;
                frame.item.rect = r;
                frame.item.component = c.name;
                frame.item.tag = c.tagValue;
                inst.pieces.push_back(std::move(frame));
            }
            const QString pipe = c.pipeline.isEmpty() ? bandPipeline : c.pipeline;
            for (Component* child : c.components())
                addComponent(inst, *child, r.topLeft(), pipe, grown);
            return;
        }
        case ComponentKind::Chart:
            p.item.type = DisplayItem::Type::Chart;
            p.item.rect = r;
            p.item.chart = std::make_shared<ChartData>(chartData(c, bandPipeline));
            break;
        case ComponentKind::SubReport:
            return; // subreports flow after their band
        }
        // data and calculated text keep their value for the spreadsheet export
        if (p.item.type == DisplayItem::Type::Text && !changed.contains(QStringLiteral("TEXT"))) {
            if (c.readsField() && (c.kind() == ComponentKind::Text || c.kind() == ComponentKind::Calc)) {
                p.item.value = fv.value;
                p.item.format = p.region.format;
            } else if (c.kind() == ComponentKind::Calc && !c.expr.isEmpty()) {
                p.item.value = lastCalc_;
                p.item.format = c.format;
            }
        }
        if (changed.contains(QStringLiteral("TEXT")) && p.item.type == DisplayItem::Type::Text
            && c.kind() != ComponentKind::Label)
            textPiece(p, c, changed.value(QStringLiteral("TEXT")).toString(), r);
        if (const QVariant fc = changed.value(QStringLiteral("FONTCOLOR")); fc.isValid())
            p.item.color = QColor(fc.toString());
        if (const QVariant bg = changed.value(QStringLiteral("COLOR")); bg.isValid())
            p.item.background = QColor(bg.toString());
        const double grow = p.item.rect.height() - r.height();
        if (grow > kEps)
            grown.insert(c.name, grown.value(c.shiftWith) + grow);
        else if (!c.shiftWith.isEmpty())
            grown.insert(c.name, grown.value(c.shiftWith));
        if (p.hasRegion)
            p.region.rectMm = p.item.rect;
        inst.pieces.push_back(std::move(p));
    }

    void richPiece(Piece& p, const Component& c, const QVariant& value, QRectF r)
    {
        DisplayItem& it = styledItem(p, c, DisplayItem::Type::RichText);
        auto rich = RichLayout::document(value, c.font, r.width(), c.align);
        rich->setObjectName(rtl::memoText(value).left(200)); // what layout dumps show
        it.rich = rich;
        if (c.stretch)
            r.setHeight(std::max(r.height(), RichLayout::heightMm(*it.rich)));
        it.rect = r;
    }

    // the values of a chart over every row of its pipeline; series are <series> elements
    ChartData chartData(const Component& c, const QString& bandPipeline)
    {
        ChartData d;
        d.type = c.attr(QStringLiteral("type"), QStringLiteral("column"));
        d.title = c.attr(QStringLiteral("title"));
        d.legend = c.attr(QStringLiteral("legend"));
        for (const auto& child : c.children) {
            if (child->type() != Node::Type::Raw || child->tag() != QLatin1String("series"))
                continue;
            QXmlStreamReader xml(child->text);
            while (!xml.atEnd() && !xml.isStartElement())
                xml.readNext();
            const auto a = xml.attributes();
            ChartData::Series s;
            s.field = a.value(QLatin1String("field")).toString();
            s.label = a.hasAttribute(QLatin1String("label")) ? a.value(QLatin1String("label")).toString() : s.field;
            if (a.hasAttribute(QLatin1String("color")))
                s.color = QColor(a.value(QLatin1String("color")).toString());
            s.width = attr::mm(a.value(QLatin1String("width")).toString(), 0);
            s.markers = attr::flag(a.value(QLatin1String("markers")).toString(), false);
            d.series.push_back(std::move(s));
        }
        const RowSet* rs = rowSet(pipelineOf(c, bandPipeline));
        if (!rs)
            return d;
        const int category = rs->fieldIndex(c.attr(QStringLiteral("categoryField")));
        std::vector<int> fields;
        for (const ChartData::Series& s : d.series)
            fields.push_back(rs->fieldIndex(s.field));
        for (size_t row = 0; row < rs->rows.size(); ++row) {
            d.categories.append(
                category < 0 ? QString::number(row + 1) : formatValue(rs->value(int(row), category), c.format));
            for (size_t i = 0; i < d.series.size(); ++i)
                d.series[i].values.push_back(fields[i] < 0 ? 0.0 : rs->value(int(row), fields[i]).toDouble());
        }
        return d;
    }

    Picture picture(const Component& c, const FieldValue& fv)
    {
        if (c.readsField()) {
            const QVariant& v = fv.value;
            if (v.typeId() == QMetaType::QImage)
                return Picture { v.value<QImage>(), {} };
            return decodePicture(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toLatin1());
        }
        const QByteArray embedded = c.embeddedData();
        if (!embedded.isEmpty())
            return decodePicture(embedded);
        if (!c.src.isEmpty()) {
            auto it = files_.find(c.src);
            if (it == files_.end()) {
                QFile f(c.src);
                it = files_.insert(c.src, f.open(QIODevice::ReadOnly) ? decodePicture(f.readAll()) : Picture {});
            }
            return *it;
        }
        return {};
    }

    Instance build(const Band& b, double x0, double upTo = -1)
    {
        Instance inst;
        overrides_.clear();
        runProgram(b.onPrint);
        if (!b.name.isEmpty() && !overrides_.value(b.name.toUpper()).value(QStringLiteral("VISIBLE"), true).toBool())
            return inst;
        QHash<QString, double> grown;
        double maxGrowth = 0;
        for (Component* c : b.components()) {
            if (upTo >= 0 && c->y >= upTo - kEps)
                continue;
            const size_t before = inst.pieces.size();
            addComponent(inst, *c, QPointF(x0, 0), b.pipeline, grown);
            for (size_t i = before; i < inst.pieces.size(); ++i) {
                const double nominalBottom = c->y + c->h;
                maxGrowth = std::max(maxGrowth, inst.pieces[i].item.rect.bottom() - nominalBottom);
            }
        }
        inst.height = (upTo >= 0 ? upTo : b.height) + std::max(0.0, maxGrowth);
        for (const Report::RuntimeComponent& rc : runtime_)
            if (rc.band == &b && rc.component) {
                Piece live;
                live.item.type = DisplayItem::Type::Live;
                live.item.live = rc.component;
                live.item.rect = rc.rectMm.translated(rc.anchor == Anchor::Band ? x0 : 0, 0);
                live.item.component = QString::fromLatin1(kLiveComponent);
                // a click on it reaches the preview as one on a printed field does
                live.hasRegion = true;
                live.region.rectMm = live.item.rect;
                live.region.component = live.item.component;
                // anchored to the page: placed where the band lands, then moved back up
                live.pageAnchored = rc.anchor == Anchor::Page;
                inst.pieces.push_back(std::move(live));
            }
        return inst;
    }

    // ---- pages

    void newPage()
    {
        if (!doc_.pages.empty())
            closePage();
        if (opt_.progress && !opt_.progress(int(doc_.pages.size()) + 1))
            throw Error(QStringLiteral("Der Aufbau des Berichts wurde abgebrochen."), t_.name());
        const bool before = useBefore_;
        useBefore_ = inDetail_;
        if (!doc_.pages.empty())
            resetVariables(QStringLiteral("page"));
        doc_.pages.emplace_back();
        section_.push_back(pendingReset_ || section_.empty() ? int(doc_.pages.size()) - 1 : section_.back());
        pendingReset_ = false;
        y_ = top_;
        const bool first = doc_.pages.size() == 1;
        bodyBottom_ = bodyLimit_;
        if (pageFooter_ && pageFooter_->visible)
            bodyBottom_ -= pageFooter_->height;
        bodyTop_ = y_;
        if (overlay_ && (first || overlayPages_ == OverlayPages::All))
            if (const Band* style = overlay_->band(BandKind::PageStyle); style && style->visible) {
                const QMarginsF m = overlay_->pageSetup().margins;
                Instance letterhead = build(*style, m.left());
                commit(letterhead, m.top());
            }
        if (pageStyle_ && pageStyle_->visible) {
            Instance style = build(*pageStyle_, left_);
            commit(style, top_);
        }
        if (pageHeader_ && pageHeader_->visible && (!first || pageHeader_->firstPage)) {
            Instance h = build(*pageHeader_, left_);
            commit(h, y_);
            y_ += h.height;
        }
        for (size_t i = 0; i < reprintLevels_ && i < groups_.size(); ++i)
            if (groups_[i]->reprintHeader)
                if (Band* hb = groups_[i]->header(); hb && hb->visible) {
                    Instance h = build(*hb, left_);
                    commit(h, y_);
                    y_ += h.height;
                }
        bodyTop_ = y_;
        useBefore_ = before;
    }

    void closePage()
    {
        if (closed_ == doc_.pages.size())
            return;
        closed_ = doc_.pages.size();
        if (pageFooter_ && pageFooter_->visible) {
            const bool before = useBefore_;
            useBefore_ = inDetail_;
            Instance f = build(*pageFooter_, left_);
            useBefore_ = before;
            footerFrom_ = doc_.pages.back().items.size();
            commit(f, bodyLimit_ - pageFooter_->height);
        }
    }

    void commit(Instance& inst, double atY)
    {
        RenderedPage& page = doc_.pages.back();
        const int pageIndex = int(doc_.pages.size()) - 1;
        const int instance = nextInstance_++;
        for (Piece& p : inst.pieces) {
            if (!p.pageAnchored)
                shift(p, atY);
            p.item.instance = instance;
            if (p.hasRegion) {
                p.region.page = pageIndex;
                doc_.regions.push_back(p.region);
            }
            page.items.push_back(std::move(p.item));
        }
    }

    static double lineBottom(const DisplayItem& it, size_t i, double lh, double asc)
    {
        return it.lines[i].pos.y() - asc + lh;
    }

    // splits before `cut` (relative to the band top), between text lines where it can
    bool split(Instance& inst, double cut, Instance& rest)
    {
        bool crossing = false;
        for (const Piece& p : inst.pieces) {
            const DisplayItem& it = p.item;
            if (it.type == DisplayItem::Type::RichText && it.rect.top() < cut && it.rect.bottom() > cut) {
                const double keep = RichLayout::lineBreakBefore(*it.rich, it.richOffset + cut - it.rect.top());
                cut = std::min(cut, it.rect.top() + std::max(0.0, keep - it.richOffset));
                crossing = true;
                continue;
            }
            if (it.type != DisplayItem::Type::Text || it.lines.size() < 2 || it.rect.top() >= cut
                || it.rect.bottom() <= cut)
                continue;
            const double lh = measure_.lineHeight(it.font), asc = measure_.ascent(it.font);
            for (size_t i = 0; i < it.lines.size(); ++i)
                if (lineBottom(it, i, lh, asc) > cut + kEps) {
                    cut = std::min(cut, it.lines[i].pos.y() - asc);
                    crossing = true;
                    break;
                }
        }
        if (!crossing || cut <= kEps)
            return false;
        Instance head;
        for (Piece& p : inst.pieces) {
            DisplayItem& it = p.item;
            if (it.rect.bottom() <= cut + kEps) {
                head.pieces.push_back(std::move(p));
            } else if (it.rect.top() >= cut - kEps) {
                shift(p, -cut);
                rest.pieces.push_back(std::move(p));
            } else if (it.type == DisplayItem::Type::RichText) {
                Piece tail = p;
                const double bottom = it.rect.bottom();
                tail.item.richOffset = it.richOffset + (cut - it.rect.top());
                it.rect.setBottom(cut);
                p.region.rectMm = it.rect;
                tail.item.rect = QRectF(it.rect.left(), cut, it.rect.width(), bottom - cut);
                tail.region.rectMm = tail.item.rect;
                shift(tail, -cut);
                head.pieces.push_back(std::move(p));
                rest.pieces.push_back(std::move(tail));
            } else if (it.type == DisplayItem::Type::Text && it.lines.size() > 1) {
                const double lh = measure_.lineHeight(it.font), asc = measure_.ascent(it.font);
                Piece tail = p;
                tail.item.lines.clear();
                std::vector<TextLine> keep;
                for (size_t i = 0; i < it.lines.size(); ++i)
                    (lineBottom(it, i, lh, asc) <= cut + kEps ? keep : tail.item.lines).push_back(it.lines[i]);
                it.lines = std::move(keep);
                const double bottom = it.rect.bottom();
                it.rect.setBottom(cut);
                p.region.rectMm = it.rect;
                tail.item.rect = QRectF(it.rect.left(), cut, it.rect.width(), bottom - cut);
                tail.region.rectMm = tail.item.rect;
                shift(tail, -cut);
                head.pieces.push_back(std::move(p));
                rest.pieces.push_back(std::move(tail));
            } else {
                head.pieces.push_back(std::move(p));
            }
        }
        head.height = cut;
        rest.height = inst.height - cut;
        inst = std::move(head);
        return true;
    }

    void place(Instance inst, bool keepTogether)
    {
        for (;;) {
            const double avail = bodyBottom_ - y_;
            if (inst.height <= avail + kEps) {
                commit(inst, y_);
                y_ += inst.height;
                return;
            }
            // a band that can split between lines starts on this page unless kept together
            Instance rest;
            const bool onThisPage = !keepTogether || y_ <= bodyTop_ + kEps;
            if (onThisPage && split(inst, avail, rest)) {
                commit(inst, y_);
                newPage();
                inst = std::move(rest);
                continue;
            }
            if (y_ > bodyTop_ + kEps) {
                newPage();
                continue;
            }
            // taller than a page and not splittable: clipped on a page of its own
            std::erase_if(inst.pieces, [&](const Piece& p) { return p.item.rect.top() >= avail; });
            for (Piece& p : inst.pieces)
                if (p.item.rect.bottom() > avail)
                    p.item.rect.setBottom(avail);
            commit(inst, y_);
            y_ = bodyBottom_;
            return;
        }
    }

    void printBand(const Band* b, double x0)
    {
        if (!b || !b->visible)
            return;
        std::vector<Component*> subs;
        for (Component* c : b->components())
            if (c->kind() == ComponentKind::SubReport && shown(*c))
                subs.push_back(c);
        if (subs.empty()) {
            place(build(*b, x0), b->keepTogether);
            return;
        }
        std::sort(subs.begin(), subs.end(), [](Component* a, Component* c) { return a->y < c->y; });
        const Component& sub = *subs.front();
        place(build(*b, x0, sub.y), b->keepTogether);
        runSubReport(sub, x0 + sub.x);
        y_ += std::max(0.0, b->height - sub.y - sub.h);
    }

    void runSubReport(const Component& sub, double x0)
    {
        const QString pipe = sub.pipeline.isEmpty() ? main_ : sub.pipeline;
        const RowSet* rs = rowSet(pipe);
        const auto bands = sub.bands();
        const auto bandOf = [&](BandKind k) -> const Band* {
            for (Band* b : bands)
                if (b->kind == k)
                    return b;
            return nullptr;
        };
        const QString key = pipe.toUpper();
        const int saved = row_.value(key);
        row_[key] = 0;
        printBand(bandOf(BandKind::Title), x0);
        if (rs)
            for (size_t r = 0; r < rs->rows.size(); ++r) {
                row_[key] = int(r);
                printBand(bandOf(BandKind::Detail), x0);
            }
        printBand(bandOf(BandKind::Summary), x0);
        row_[key] = saved;
    }

    QString groupKey(const Group& g) const
    {
        const RowSet* rs = rowSet(main_);
        if (!rs)
            return QString();
        const int f = rs->fieldIndex(g.field);
        return f < 0 ? QString() : rs->value(row_.value(main_.toUpper()), f).toString();
    }

    double nominal(const Band* b) const { return b && b->visible ? b->height : 0; }

    // nominal height of group `level` starting at row `first` (its headers, rows and footers)
    double groupHeight(size_t level, size_t first, const std::vector<QString>& keys)
    {
        const RowSet* rs = rowSet(main_);
        const QString key = main_.toUpper();
        const int saved = row_.value(key);
        size_t last = first;
        for (; last + 1 < rs->rows.size(); ++last) {
            row_[key] = int(last + 1);
            bool same = true;
            for (size_t j = 0; j <= level && same; ++j)
                same = groupKey(*groups_[j]) == keys[j];
            if (!same)
                break;
        }
        row_[key] = saved;
        double h = double(last - first + 1) * nominal(detail_);
        for (size_t j = level; j < groups_.size(); ++j)
            h += nominal(groups_[j]->header()) + nominal(groups_[j]->footer());
        return h;
    }

    void runRows()
    {
        const RowSet* rs = rowSet(main_);
        const size_t n = rs ? rs->rows.size() : 0;
        const QString key = main_.toUpper();
        std::vector<QString> keys(groups_.size());
        for (size_t r = 0; r < n; ++r) {
            row_[key] = int(r);
            size_t level = groups_.size();
            for (size_t i = 0; i < groups_.size(); ++i) {
                const QString k = groupKey(*groups_[i]);
                if ((r == 0 || k != keys[i]) && level == groups_.size())
                    level = i;
                keys[i] = k;
            }
            if (r > 0 && level < groups_.size()) {
                row_[key] = int(r) - 1;
                reprintLevels_ = level;
                for (size_t j = groups_.size(); j-- > level;)
                    printBand(groups_[j]->footer(), left_);
                row_[key] = int(r);
                bool breakPage = false;
                for (size_t j = level; j < groups_.size(); ++j) {
                    breakPage |= groups_[j]->newPage;
                    pendingReset_ |= groups_[j]->resetPageNumber;
                }
                if ((breakPage || pendingReset_) && y_ > bodyTop_ + kEps)
                    newPage();
            }
            if (level < groups_.size()) {
                reprintLevels_ = level;
                // headers stay with the first row of their group; a group kept together
                // starts on a new page when it would fit there but not here
                double need = nominal(detail_);
                for (size_t j = level; j < groups_.size(); ++j) {
                    need += nominal(groups_[j]->header());
                    if (groups_[j]->keepTogether) {
                        const double whole = groupHeight(j, r, keys);
                        if (whole <= bodyBottom_ - bodyTop_ + kEps)
                            need = std::max(need, whole);
                    }
                }
                if (y_ + need > bodyBottom_ + kEps && y_ > bodyTop_ + kEps)
                    newPage();
                for (size_t j = level; j < groups_.size(); ++j) {
                    resetVariables(QStringLiteral("group:") + groups_[j]->name);
                    printBand(groups_[j]->header(), left_);
                }
            }
            reprintLevels_ = groups_.size();
            accumulate();
            inDetail_ = true;
            printBand(detail_, left_);
            inDetail_ = false;
        }
        if (n > 0) {
            row_[key] = int(n) - 1;
            for (size_t j = groups_.size(); j-- > 0;) {
                reprintLevels_ = j;
                printBand(groups_[j]->footer(), left_);
            }
            reprintLevels_ = 0;
        }
    }

    void finish()
    {
        // a footer that is not wanted on the last page (its regions go with it)
        if (pageFooter_ && pageFooter_->visible && !pageFooter_->lastPage) {
            const int last = int(doc_.pages.size()) - 1;
            auto& items = doc_.pages.back().items;
            items.erase(items.begin() + std::ptrdiff_t(footerFrom_), items.end());
            const double footerTop = bodyLimit_ - pageFooter_->height;
            std::erase_if(
                doc_.regions, [&](const HitRegion& r) { return r.page == last && r.rectMm.top() >= footerTop - kEps; });
        }
        const int count = int(doc_.pages.size());
        for (int i = 0; i < count; ++i) {
            const int start = section_[size_t(i)];
            int end = i;
            while (end + 1 < count && section_[size_t(end + 1)] == start)
                ++end;
            RenderedPage& page = doc_.pages[size_t(i)];
            page.number = i - start + 1;
            page.count = end - start + 1;
            for (DisplayItem& it : page.items) {
                QString text;
                switch (it.sysVar) {
                case SysVar::Page:
                    text = QString::number(page.number);
                    break;
                case SysVar::PageCount:
                    text = QString::number(page.count);
                    break;
                case SysVar::PageOfPages:
                    text = QStringLiteral("Seite %1 von %2").arg(page.number).arg(page.count);
                    break;
                default:
                    continue;
                }
                layoutLines(it, QStringList { text });
            }
        }
    }

    const Template& t_;
    const PipelineSet& pipelines_;
    const RenderOptions& opt_;
    Host host_;
    const Template* overlay_;
    OverlayPages overlayPages_;
    const std::vector<Report::RuntimeComponent>& runtime_;
    int nextInstance_ = 0;
    QVariant lastCalc_;
    QHash<QString, script::Program> programs_; // by upper-case name
    QHash<QString, script::Program> expressions_; // by owner and text
    std::vector<Var> vars_;
    QHash<QString, int> varIndex_; // by upper-case name
    QHash<QString, QHash<QString, QVariant>> overrides_; // of the band being built: component -> property
    bool inDetail_ = false, useBefore_ = false;
    RenderedDocument doc_;
    TextMeasure measure_;
    QHash<QString, int> row_; // current row per upper-case pipeline name
    QHash<QString, Picture> files_;
    QString main_;
    const Band *pageStyle_ = nullptr, *pageHeader_ = nullptr, *pageFooter_ = nullptr, *title_ = nullptr,
               *detail_ = nullptr, *summary_ = nullptr;
    std::vector<const Group*> groups_;
    size_t reprintLevels_ = 0;
    std::vector<int> section_; // first page of each page's numbering
    bool pendingReset_ = false;
    size_t closed_ = 0;
    size_t footerFrom_ = 0; // first footer item of the last closed page
    double left_ = 0, top_ = 0, pageH_ = 0, bodyLimit_ = 0, bodyBottom_ = 0, bodyTop_ = 0, y_ = 0;
};

} // namespace

Report::Report(Template t, PipelineSet pipelines)
    : template_(std::move(t))
    , pipelines_(std::move(pipelines))
{
}

RenderedDocument Report::render() const
{
    Engine e(template_, pipelines_, options_, overlay_.get(), overlayPages_, runtime_);
    return e.run();
}

void Report::setOverlay(const Template& letterhead, OverlayPages pages)
{
    overlay_ = std::make_shared<const Template>(letterhead.clone());
    overlayPages_ = pages;
}

void Report::addRuntimeComponent(
    const Band* band, std::shared_ptr<CustomComponent> component, const QRectF& rectMm, Anchor anchor)
{
    runtime_.push_back({ band, std::move(component), rectMm, anchor });
}

std::vector<std::shared_ptr<CustomComponent>> RenderedDocument::liveComponents() const
{
    std::vector<std::shared_ptr<CustomComponent>> out;
    for (const RenderedPage& page : pages)
        for (const DisplayItem& it : page.items)
            if (it.live && std::find(out.begin(), out.end(), it.live) == out.end())
                out.push_back(it.live);
    return out;
}

namespace {
ChartPainterFn& chartPainterSlot()
{
    static ChartPainterFn fn;
    return fn;
}
} // namespace

void setChartPainter(ChartPainterFn fn)
{
    chartPainterSlot() = std::move(fn);
}

const ChartPainterFn& chartPainter()
{
    return chartPainterSlot();
}

bool Highlight::matches(const HitRegion& r) const
{
    for (const auto& [pipeline, field] : fields)
        if (pipeline.compare(r.pipeline, Qt::CaseInsensitive) == 0
            && (field.isEmpty() || field.compare(r.field, Qt::CaseInsensitive) == 0))
            return true;
    return false;
}

QString RenderedDocument::dump() const
{
    const auto mm = [](double v) { return QString::number(qRound(v * 10)); };
    const auto rect = [&](const QRectF& r) {
        return mm(r.x()) + QLatin1Char(' ') + mm(r.y()) + QLatin1Char(' ') + mm(r.width()) + QLatin1Char(' ')
            + mm(r.height());
    };
    QString out;
    for (size_t p = 0; p < pages.size(); ++p) {
        out += QStringLiteral("page %1 (%2/%3)\n").arg(p + 1).arg(pages[p].number).arg(pages[p].count);
        for (const DisplayItem& it : pages[p].items) {
            switch (it.type) {
            case DisplayItem::Type::Text: {
                QStringList lines;
                for (const TextLine& l : it.lines)
                    lines.append(l.text);
                out += QStringLiteral("  T %1 %2 \"%3\"\n")
                           .arg(rect(it.rect), it.component, lines.join(QLatin1Char('|')));
                break;
            }
            case DisplayItem::Type::Image:
                out += QStringLiteral("  I %1 %2\n").arg(rect(it.rect), it.component);
                break;
            case DisplayItem::Type::Line:
                out += QStringLiteral("  L %1 %2\n").arg(rect(it.rect), it.component);
                break;
            case DisplayItem::Type::Shape:
                out += QStringLiteral("  S %1 %2 %3\n").arg(rect(it.rect), it.component, it.shape);
                break;
            case DisplayItem::Type::CheckBox:
                out += QStringLiteral("  C %1 %2 %3\n").arg(rect(it.rect), it.component, it.checked ? "x" : "-");
                break;
            case DisplayItem::Type::RichText:
                out += QStringLiteral("  R %1 %2 \"%3\"\n")
                           .arg(rect(it.rect), it.component, it.rich ? it.rich->objectName() : QString());
                break;
            case DisplayItem::Type::Chart:
                out += QStringLiteral("  G %1 %2 %3\n")
                           .arg(rect(it.rect), it.component, it.chart ? it.chart->type : QString());
                break;
            case DisplayItem::Type::Live:
                out += QStringLiteral("  V %1\n").arg(rect(it.rect));
                break;
            case DisplayItem::Type::Outline:
                break; // nothing printed
            }
        }
    }
    return out;
}

} // namespace report
