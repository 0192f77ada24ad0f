// The band instances of the layout: each component of a band becomes a piece in its font,
// colours and border (text broken into lines, rich text, pictures, check boxes, lines, shapes,
// regions and charts), after its program ran; stretching text grows the band.
#include "platform/report/layout/ValueFormat.h"
#include "platform/report/layout/internal/LayoutEngine.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Rtf.h"

#include <QDateTime>
#include <QFile>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <algorithm>

namespace report::layout {

namespace {

// Decides whether a check box is ticked. Null and blank text are false, as are F, N, FALSE and
// NEIN in upper or lower case; other text is false only if it is a number equal to zero, so "0.0"
// is false while "J" and "2" are true. Remaining types count by their number, and one that has
// none gives 0, so false.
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

} // namespace

// Sets the style that text and rich text share and returns the item inside p. A second call on the
// same piece puts the template's colours back.
DisplayItem& Engine::styledItem(Piece& p, const Component& c, DisplayItem::Type type)
{
    DisplayItem& it = p.item;
    it.type = type;
    it.font = c.font;
    it.color = c.color;
    it.background = c.background;
    it.border = c.border;
    return it;
}

// Breaks the text, cuts it to what may be shown and places the lines. When wrapping text
// stretches, the rectangle grows to hold all lines and does not shrink below its given height;
// otherwise it stays and surplus lines are dropped. Calling this again for the same piece replaces
// the earlier text.
void Engine::textPiece(Piece& p, const Component& c, const QString& text, QRectF r)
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
        // Whole lines that fit: a height of 10 at a line height of 4 gives 2, and a height of 3
        // still gives 1. kEps keeps a line that fits exactly from being lost to rounding.
        const qsizetype fit = std::max<qsizetype>(1, qsizetype((r.height() + kEps) / lh));
        lines = lines.mid(0, fit);
    }
    it.rect = r;
    layoutLines(it, lines);
}

// Stores each line with its baseline, the line's top plus the ascent. For two lines of height 5 in
// a rectangle from 10 to 30, the block starts at 10 when aligned to the top, at 20 to the bottom
// and at 15 when centred.
void Engine::layoutLines(DisplayItem& it, const QStringList& lines)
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

// The order matters: the program runs before position and content are worked out because it may
// change the component it belongs to. A component that shown() refuses does not run its program,
// so the program cannot bring it back. grown collects, by component name, how far those that name
// it in shiftWith have to move down.
void Engine::addComponent(
    Instance& inst, const Component& c, QPointF origin, const QString& bandPipeline, QHash<QString, double>& grown)
{
    if (!shown(c))
        return;
    runProgram(c.onPrint);
    // Taken after the program ran, so its own changes count, as do those of components added
    // earlier in the band. A change to a component already added comes too late for its pieces.
    const QHash<QString, QVariant> changed = overrides_.value(c.name.toUpper());
    if (!changed.value(QStringLiteral("VISIBLE"), true).toBool())
        return;
    const auto mm = [&](const char* key, double nominal) {
        const QVariant v = changed.value(QLatin1String(key));
        return v.isValid() ? v.toDouble() : nominal;
    };
    QRectF r(origin.x() + mm("LEFT", c.x), origin.y() + mm("TOP", c.y), mm("WIDTH", c.w), mm("HEIGHT", c.h));
    // The named component must come earlier in the band, since its growth is recorded when it is
    // added; until then the shift is 0.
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
        // The compiled program goes into the document for the preview to run. An error in its
        // source therefore shows up here, during layout, and not at the click.
        doc_.clickPrograms[c.onClick.toUpper()] = program(c.onClick);
    }
    // setRow counts in the document's row set, while region.row is the row in the source pipeline;
    // -1 means that no row set is bound.
    if (p.hasRegion)
        p.region.setRow = row_.value(p.region.pipeline.toUpper(), -1);
    switch (c.kind()) {
    case ComponentKind::Label:
        textPiece(p, c,
            changed.contains(QStringLiteral("TEXT")) ? changed.value(QStringLiteral("TEXT")).toString() : c.text, r);
        break;
    case ComponentKind::RichText:
        richPiece(p, c, c.readsField() ? fv.value : QVariant(c.text), r);
        break;
    case ComponentKind::Text:
    case ComponentKind::Memo:
        if (c.readsField())
            textPiece(p, c,
                (c.kind() == ComponentKind::Text) ? formatValue(fv.value, p.region.format) : rtl::memoText(fv.value),
                r);
        else
            textPiece(p, c, c.kind() == ComponentKind::Text ? c.text : rtl::memoText(c.text), r);
        break;
    case ComponentKind::Calc:
        // Without a field the expression is evaluated once and kept in lastCalc_, which the export
        // value below reads instead of evaluating again.
        if (c.readsField())
            textPiece(p, c, formatValue(fv.value, p.region.format), r);
        else
            textPiece(
                p, c, c.expr.isEmpty() ? QString() : formatValue(lastCalc_ = evaluate(c.expr, c.name), c.format), r);
        break;
    // Date, time and document name are filled in now. The page kinds leave the text empty and only
    // mark the item through sysVar, as the page count is not known before all pages are laid out.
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
        // The longer side gives the direction: 50 by 0 is a horizontal line along the top, 0 by 20
        // a vertical one along the left edge.
        p.item.line = r.width() >= r.height() ? QLineF(r.topLeft(), r.topRight()) : QLineF(r.topLeft(), r.bottomLeft());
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
    // A region yields its outline, its tag frame and its children's pieces, but p itself is not
    // added. The children are placed relative to its top left corner and read from its pipeline
    // unless they name their own.
    case ComponentKind::Region: {
        if (!c.border.isEmpty()) {
            Piece outline;
            outline.item.type = DisplayItem::Type::Shape;
            outline.item.rect = r;
            outline.item.shape = QStringLiteral("rect");
            outline.item.pen = c.color;
            outline.item.background = c.background;
            // The width is the last word of the border text: "solid 0.5" gives 0.5, and a text
            // without a space is used whole.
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
        // Left out under a TEXT override, because the printed text then no longer comes from the
        // value.
        if (c.readsField() && (c.kind() == ComponentKind::Text || c.kind() == ComponentKind::Calc)) {
            p.item.value = fv.value;
            p.item.format = p.region.format;
        } else if (c.kind() == ComponentKind::Calc && !c.expr.isEmpty()) {
            p.item.value = lastCalc_;
            p.item.format = c.format;
        }
    }
    // textPiece() sets the template's colours again, so this has to stand before the two colour
    // overrides. A label already took its text in the switch.
    if (changed.contains(QStringLiteral("TEXT")) && p.item.type == DisplayItem::Type::Text
        && c.kind() != ComponentKind::Label)
        textPiece(p, c, changed.value(QStringLiteral("TEXT")).toString(), r);
    if (const QVariant fc = changed.value(QStringLiteral("FONTCOLOR")); fc.isValid())
        p.item.color = QColor(fc.toString());
    if (const QVariant bg = changed.value(QStringLiteral("COLOR")); bg.isValid())
        p.item.background = QColor(bg.toString());
    // Growth adds up along a chain: if the component named in shiftWith recorded 3 and this one
    // grows by 4, it records 7. One that does not grow passes the 3 on, so that those following it
    // still move.
    const double grow = p.item.rect.height() - r.height();
    if (grow > kEps)
        grown.insert(c.name, grown.value(c.shiftWith) + grow);
    else if (!c.shiftWith.isEmpty())
        grown.insert(c.name, grown.value(c.shiftWith));
    // Set after stretching and the text override, so that the clickable area matches what is
    // printed.
    if (p.hasRegion)
        p.region.rectMm = p.item.rect;
    inst.pieces.push_back(std::move(p));
}

void Engine::richPiece(Piece& p, const Component& c, const QVariant& value, QRectF r)
{
    DisplayItem& it = styledItem(p, c, DisplayItem::Type::RichText);
    auto rich = RichLayout::document(value, c.font, r.width(), c.align);
    rich->setObjectName(rtl::memoText(value).left(200)); // what layout dumps show
    it.rich = rich;
    if (c.stretch)
        r.setHeight(std::max(r.height(), RichLayout::heightMm(*it.rich)));
    it.rect = r;
}

// Collects the series first, then a value per series for each row of the pipeline, not just the
// current one. Without a row set the chart keeps its title and series but has no values.
ChartData Engine::chartData(const Component& c, const QString& bandPipeline)
{
    ChartData d;
    d.type = c.attr(QStringLiteral("type"), QStringLiteral("column"));
    d.title = c.attr(QStringLiteral("title"));
    d.legend = c.attr(QStringLiteral("legend"));
    for (const auto& child : c.children) {
        if (child->type() != Node::Type::Raw || child->tag() != QLatin1String("series"))
            continue;
        // The series node is raw text, so it is parsed here; the loop stops at the start tag,
        // whose attributes are all that is needed.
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
    // Runs parallel to d.series: fields[i] is the column of series i, negative when the row set
    // has no such field.
    std::vector<int> fields;
    for (const ChartData::Series& s : d.series)
        fields.push_back(rs->fieldIndex(s.field));
    for (size_t row = 0; row < rs->rows.size(); ++row) {
        // Without a category field the rows are numbered from 1. A missing series field counts as
        // 0, which keeps each series as long as the categories.
        d.categories.append(
            category < 0 ? QString::number(row + 1) : formatValue(rs->value(int(row), category), c.format));
        for (size_t i = 0; i < d.series.size(); ++i)
            d.series[i].values.push_back(fields[i] < 0 ? 0.0 : rs->value(int(row), fields[i]).toDouble());
    }
    return d;
}

// A bound field wins even if it holds no picture; then come embedded data and last the file in
// src.
Picture Engine::picture(const Component& c, const FieldValue& fv)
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
        // files_ also keeps the empty picture of a file that could not be opened, so it is not
        // tried again for the next row.
        auto it = files_.find(c.src);
        if (it == files_.end()) {
            QFile f(c.src);
            it = files_.insert(c.src, f.open(QIODevice::ReadOnly) ? decodePicture(f.readAll()) : Picture {});
        }
        return *it;
    }
    return {};
}

// Builds one print of a band, with y counted from the band's top and x from x0. A negative upTo
// takes the whole band; otherwise only components that start above upTo are built, and upTo
// replaces the band's height as the base.
Instance Engine::build(const Band& b, double x0, double upTo)
{
    Instance inst;
    // Changes made by programs last for one print of a band; without this they would carry over to
    // the next.
    overrides_.clear();
    runProgram(b.onPrint);
    // The band's own program can hide it; the instance then has no pieces and the programs of its
    // components do not run.
    if (!b.name.isEmpty() && !overrides_.value(b.name.toUpper()).value(QStringLiteral("VISIBLE"), true).toBool())
        return inst;
    QHash<QString, double> grown;
    double maxGrowth = 0;
    for (Component* c : b.components()) {
        if (upTo >= 0 && c->y >= upTo - kEps)
            continue;
        const size_t before = inst.pieces.size();
        addComponent(inst, *c, QPointF(x0, 0), b.pipeline, grown);
        // Growth is how far a piece reaches below its component's nominal bottom: with 15 nominal
        // and 19 printed, a band of 30 becomes 34. Pieces of a region's children are measured
        // against the region's bottom, so growth that stays inside the region does not lengthen
        // the band.
        for (size_t i = before; i < inst.pieces.size(); ++i) {
            const double nominalBottom = c->y + c->h;
            maxGrowth = std::max(maxGrowth, inst.pieces[i].item.rect.bottom() - nominalBottom);
        }
    }
    inst.height = (upTo >= 0 ? upTo : b.height) + std::max(0.0, maxGrowth);
    // Added after the height is set, so live components do not lengthen the band.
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

} // namespace report::layout
