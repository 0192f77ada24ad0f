/*
 * Turns the text attributes of template elements into typed values and back. Setters such as
 * setSetup and setGeometryMm write attribute text, each write runs sync, and sync rebuilds the
 * typed fields from that text, with defaults for what is missing. A value assigned straight to a
 * public field therefore does not reach the attributes and is overwritten by the next sync. Two
 * name tables tie band and component kinds to their spellings in both directions, and the
 * canonicalOrder lists decide where a new attribute is inserted. Child lookups return plain
 * pointers to nodes that the parent goes on owning.
 */
#include "platform/report/model/Component.h"

#include <QHash>

namespace report {

namespace {

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

// An absent colour and one that Qt cannot parse are treated alike: both give the fallback.
QColor colourOf(const QString& s, const QColor& fallback)
{
    if (s.isEmpty())
        return fallback;
    QColor c = QColor::fromString(s);
    return c.isValid() ? c : fallback;
}

} // namespace

// Portrait sizes in millimetres. The name must match exactly, case included; any other yields a
// default QSizeF, which is invalid, and callers test isValid() to notice it.
QSizeF paperSize(const QString& paper)
{
    static const QHash<QString, QSizeF> sizes {
        { QStringLiteral("A3"), { 297, 420 } },
        { QStringLiteral("A4"), { 210, 297 } },
        { QStringLiteral("A5"), { 148, 210 } },
        { QStringLiteral("A6"), { 105, 148 } },
        { QStringLiteral("B5"), { 176, 250 } },
        { QStringLiteral("Letter"), { 215.9, 279.4 } },
        { QStringLiteral("Legal"), { 215.9, 355.6 } },
        { QStringLiteral("DL"), { 110, 220 } },
        { QStringLiteral("C5"), { 162, 229 } },
    };
    return sizes.value(paper);
}

// ---- page

PageNode::PageNode()
    : Node(Type::Page, QStringLiteral("page"))
{
    sync();
}

const QStringList& PageNode::canonicalOrder() const
{
    static const QStringList order { "paper", "width", "height", "orientation", "margins", "printer", "bin", "duplex",
        "copies" };
    return order;
}

void PageNode::sync()
{
    // Starting from a fresh PageSetup lets a removed attribute fall back to its default instead of
    // keeping the value read earlier.
    PageSetup s;
    s.paper = attr(QStringLiteral("paper"), s.paper);
    const QSizeF known = paperSize(s.paper);
    // The paper gives the size first, then width and height override it one by one: paper "A5"
    // with width "150" and no height gives 150 x 210.
    if (known.isValid()) {
        s.width = known.width();
        s.height = known.height();
    }
    s.width = attr::mm(attr(QStringLiteral("width")), s.width);
    s.height = attr::mm(attr(QStringLiteral("height")), s.height);
    s.landscape = attr(QStringLiteral("orientation")) == QLatin1String("landscape");
    const QStringList m = attr(QStringLiteral("margins")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // QMarginsF takes left, top, right, bottom, hence the shuffled indexes: "10 15 20 25" becomes
    // top 10, right 15, bottom 20, left 25. Any other number of parts leaves the default margins.
    if (m.size() == 4) // top right bottom left
        s.margins = QMarginsF(attr::mm(m[3]), attr::mm(m[0]), attr::mm(m[1]), attr::mm(m[2]));
    s.printer = attr(QStringLiteral("printer"));
    s.bin = attr(QStringLiteral("bin"));
    s.duplex = attr(QStringLiteral("duplex"));
    s.copies = attr::integer(attr(QStringLiteral("copies")), 1);
    setup_ = s;
}

// Each setAttr or effective removeAttr runs sync, so setup_ passes through mixed states of old and
// new values and matches the new set-up only after the last call.
void PageNode::setSetup(const PageSetup& s)
{
    setAttr(QStringLiteral("paper"), s.paper);
    const QSizeF known = paperSize(s.paper);
    // A size equal to that of the named paper is left to the name alone. An A4 page given as 297 x
    // 210 does not match 210 x 297, so its width and height are written out.
    if (known.isValid() && qFuzzyCompare(known.width(), s.width) && qFuzzyCompare(known.height(), s.height)) {
        removeAttr(QStringLiteral("width"));
        removeAttr(QStringLiteral("height"));
    } else {
        setAttr(QStringLiteral("width"), attr::mm(s.width));
        setAttr(QStringLiteral("height"), attr::mm(s.height));
    }
    setAttr(QStringLiteral("orientation"), s.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    setAttr(QStringLiteral("margins"),
        QStringList { attr::mm(s.margins.top()), attr::mm(s.margins.right()), attr::mm(s.margins.bottom()),
            attr::mm(s.margins.left()) }
            .join(QLatin1Char(' ')));
    // An empty value removes the attribute, so the template holds no empty printer, bin or duplex
    // entries.
    const auto optional = [this](const QString& name, const QString& v) {
        if (v.isEmpty())
            removeAttr(name);
        else
            setAttr(name, v);
    };
    optional(QStringLiteral("printer"), s.printer);
    optional(QStringLiteral("bin"), s.bin);
    optional(QStringLiteral("duplex"), s.duplex);
    setAttr(QStringLiteral("copies"), QString::number(s.copies));
}

// ---- parameters, variables, programs

NamedNode::NamedNode(Type type, QString tag)
    : Node(type, std::move(tag))
{
}

// One class serves several element types; only variables have an order beyond the name. Attributes
// outside the list are still kept, but count as unknown when a new one is placed.
const QStringList& NamedNode::canonicalOrder() const
{
    static const QStringList plain { "name" };
    static const QStringList variable { "name", "expr", "aggregate", "reset" };
    return type() == Type::Variable ? variable : plain;
}

// ---- bands

namespace {
// Read in both directions, so a new kind needs just one row here. Unknown has no row: bandKindName
// returns a null string for it, and bandKindFromName returns it for a name that is not found.
const std::pair<BandKind, const char*> kBandKinds[] = {
    { BandKind::PageStyle, "pageStyle" },
    { BandKind::Title, "title" },
    { BandKind::PageHeader, "pageHeader" },
    { BandKind::Detail, "detail" },
    { BandKind::Summary, "summary" },
    { BandKind::PageFooter, "pageFooter" },
    { BandKind::GroupHeader, "groupHeader" },
    { BandKind::GroupFooter, "groupFooter" },
};
const std::pair<ComponentKind, const char*> kComponentKinds[] = {
    { ComponentKind::Label, "label" },
    { ComponentKind::Text, "text" },
    { ComponentKind::Memo, "memo" },
    { ComponentKind::RichText, "richtext" },
    { ComponentKind::Calc, "calc" },
    { ComponentKind::SysVar, "sysvar" },
    { ComponentKind::Image, "image" },
    { ComponentKind::CheckBox, "checkbox" },
    { ComponentKind::Line, "line" },
    { ComponentKind::Shape, "shape" },
    { ComponentKind::Region, "region" },
    { ComponentKind::SubReport, "subreport" },
    { ComponentKind::Chart, "chart" },
};
} // namespace

QString bandKindName(BandKind k)
{
    for (const auto& [kind, name] : kBandKinds)
        if (kind == k)
            return QString::fromLatin1(name);
    return QString();
}

BandKind bandKindFromName(const QString& s)
{
    for (const auto& [kind, name] : kBandKinds)
        if (s == QLatin1String(name))
            return kind;
    return BandKind::Unknown;
}

QString componentElement(ComponentKind k)
{
    for (const auto& [kind, name] : kComponentKinds)
        if (kind == k)
            return QString::fromLatin1(name);
    return QString();
}

// On false, k is left as the caller set it, so it must not be read without checking the result.
// The comparison respects case.
bool componentKindFromElement(const QString& element, ComponentKind& k)
{
    for (const auto& [kind, name] : kComponentKinds)
        if (element == QLatin1String(name)) {
            k = kind;
            return true;
        }
    return false;
}

Band::Band()
    : Node(Type::Band, QStringLiteral("band"))
{
}

const QStringList& Band::canonicalOrder() const
{
    static const QStringList order { "kind", "name", "tag", "height", "pipeline", "visible", "firstPage", "lastPage",
        "keepTogether", "onPrint" };
    return order;
}

void Band::sync()
{
    // Only a missing attribute means detail. A kind that is present but empty or misspelt becomes
    // Unknown, because attr returns its fallback solely when the name is absent.
    kind = bandKindFromName(attr(QStringLiteral("kind"), QStringLiteral("detail")));
    name = attr(QStringLiteral("name"));
    tagValue = attr::integer(attr(QStringLiteral("tag")));
    height = attr::mm(attr(QStringLiteral("height")));
    pipeline = attr(QStringLiteral("pipeline"));
    visible = attr::flag(attr(QStringLiteral("visible")), true);
    firstPage = attr::flag(attr(QStringLiteral("firstPage")), true);
    lastPage = attr::flag(attr(QStringLiteral("lastPage")), true);
    keepTogether = attr::flag(attr(QStringLiteral("keepTogether")), false);
    onPrint = attr(QStringLiteral("onPrint"));
}

// Collects direct children only; components nested in a region are reached through that region's
// own components(). The cast relies on Type::Component being used for Component objects alone. The
// pointers are valid as long as the children stay in place.
std::vector<Component*> Band::components() const
{
    std::vector<Component*> out;
    for (const auto& c : children)
        if (c->type() == Type::Component)
            out.push_back(static_cast<Component*>(c.get()));
    return out;
}

// ---- groups

Group::Group()
    : Node(Type::Group, QStringLiteral("group"))
{
}

const QStringList& Group::canonicalOrder() const
{
    static const QStringList order { "name", "field", "newPage", "resetPageNumber", "reprintHeader", "keepTogether" };
    return order;
}

void Group::sync()
{
    name = attr(QStringLiteral("name"));
    field = attr(QStringLiteral("field"));
    newPage = attr::flag(attr(QStringLiteral("newPage")), false);
    resetPageNumber = attr::flag(attr(QStringLiteral("resetPageNumber")), false);
    reprintHeader = attr::flag(attr(QStringLiteral("reprintHeader")), false);
    keepTogether = attr::flag(attr(QStringLiteral("keepTogether")), false);
}

// Found by band kind, not by position, so the header may stand anywhere among the children. With
// several the first one wins; with none the result is null and callers must check.
Band* Group::header() const
{
    for (const auto& c : children)
        if (c->type() == Type::Band && static_cast<Band*>(c.get())->kind == BandKind::GroupHeader)
            return static_cast<Band*>(c.get());
    return nullptr;
}

Band* Group::footer() const
{
    for (const auto& c : children)
        if (c->type() == Type::Band && static_cast<Band*>(c.get())->kind == BandKind::GroupFooter)
            return static_cast<Band*>(c.get());
    return nullptr;
}

// ---- fonts

FontSpec FontSpec::parse(const QString& s)
{
    FontSpec f;
    // Position matters: family, size, then options in any order. "Arial,12.5,bold" gives 12.5
    // points and bold. Empty parts are dropped before counting, so options need a size in front of
    // them: in "Arial,bold" the word bold is taken as the size, which falls back to 10.
    const QStringList parts = s.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        f.family = parts[0].trimmed();
    if (parts.size() > 1)
        f.size = attr::mm(parts[1].trimmed(), 10);
    for (qsizetype i = 2; i < parts.size(); ++i) {
        const QString o = parts[i].trimmed();
        f.bold |= o == QLatin1String("bold");
        f.italic |= o == QLatin1String("italic");
        f.underline |= o == QLatin1String("underline");
    }
    return f;
}

// The size is written even when it is the default, since parse looks for options from the third
// part on. It is rounded to three decimals, and the family must not contain a comma.
QString FontSpec::toString() const
{
    QString s = family + QLatin1Char(',') + attr::mm(size);
    if (bold)
        s += QStringLiteral(",bold");
    if (italic)
        s += QStringLiteral(",italic");
    if (underline)
        s += QStringLiteral(",underline");
    return s;
}

QFont FontSpec::toFont() const
{
    QFont f(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Without kerning the advance of a glyph does not depend on its neighbour.
    f.setKerning(false);
    return f;
}

// ---- components

Component::Component(ComponentKind kind)
    : Node(Type::Component, componentElement(kind))
    , kind_(kind)
{
    // Needed even without attributes, because some defaults depend on the kind: a new memo wraps,
    // while the field initialiser says false. kind_ is already set here, and a virtual call in a
    // constructor reaches this class's own sync.
    sync();
}

const QStringList& Component::canonicalOrder() const
{
    static const QStringList order { "name", "kind", "shape", "x", "y", "w", "h", "tag", "visible", "pipeline", "field",
        "src", "text", "expr", "format", "font", "color", "background", "align", "valign", "wrap", "stretch",
        "shiftWith", "border", "anchor", "centred", "keepAspect", "onPrint", "onClick" };
    return order;
}

void Component::sync()
{
    name = attr(QStringLiteral("name"));
    subKind = attr(QStringLiteral("kind"));
    shape = attr(QStringLiteral("shape"), QStringLiteral("rect"));
    x = attr::mm(attr(QStringLiteral("x")));
    y = attr::mm(attr(QStringLiteral("y")));
    w = attr::mm(attr(QStringLiteral("w")));
    h = attr::mm(attr(QStringLiteral("h")));
    tagValue = attr::integer(attr(QStringLiteral("tag")));
    visible = attr::flag(attr(QStringLiteral("visible")), true);
    pipeline = attr(QStringLiteral("pipeline"));
    field = attr(QStringLiteral("field"));
    src = attr(QStringLiteral("src"));
    text = attr(QStringLiteral("text"));
    expr = attr(QStringLiteral("expr"));
    format = attr(QStringLiteral("format"));
    font = FontSpec::parse(attr(QStringLiteral("font"), QStringLiteral("Arial,10")));
    color = colourOf(attr(QStringLiteral("color")), Qt::black);
    // The fallback is an invalid colour, so an unreadable background ends up transparent, whereas
    // an unreadable text colour ends up black.
    background = colourOf(attr(QStringLiteral("background")), QColor());
    // From here on h is the alignment and hides the member h, the height, which has to be read
    // above this line.
    Qt::Alignment h = Qt::AlignLeft;
    const QString a = attr(QStringLiteral("align"));
    if (a == QLatin1String("right"))
        h = Qt::AlignRight;
    else if (a == QLatin1String("center") || a == QLatin1String("centre"))
        h = Qt::AlignHCenter;
    else if (a == QLatin1String("justify"))
        h = Qt::AlignJustify;
    Qt::Alignment v = Qt::AlignTop;
    const QString va = attr(QStringLiteral("valign"));
    if (va == QLatin1String("bottom"))
        v = Qt::AlignBottom;
    else if (va == QLatin1String("center") || va == QLatin1String("centre"))
        v = Qt::AlignVCenter;
    // Exactly one horizontal and one vertical flag are combined; unrecognised words keep left and
    // top.
    align = h | v;
    // The kind supplies only the default, so wrap="false" still turns wrapping off in a memo.
    wrap = attr::flag(attr(QStringLiteral("wrap")), kind_ == ComponentKind::Memo || kind_ == ComponentKind::RichText);
    stretch = attr::flag(attr(QStringLiteral("stretch")), false);
    shiftWith = attr(QStringLiteral("shiftWith"));
    border = attr(QStringLiteral("border"));
    anchor = attr(QStringLiteral("anchor"));
    centred = attr::flag(attr(QStringLiteral("centred")), false);
    keepAspect = attr::flag(attr(QStringLiteral("keepAspect")), false);
    onPrint = attr(QStringLiteral("onPrint"));
    onClick = attr(QStringLiteral("onClick"));
}

// The fields x, y, w and h are read back from the written text, so they hold the rounded values: a
// width of 12.34567 becomes 12.346.
void Component::setGeometryMm(const QRectF& r)
{
    setAttr(QStringLiteral("x"), attr::mm(r.x()));
    setAttr(QStringLiteral("y"), attr::mm(r.y()));
    setAttr(QStringLiteral("w"), attr::mm(r.width()));
    setAttr(QStringLiteral("h"), attr::mm(r.height()));
}

// Uses the first data child. fromBase64 skips characters outside its alphabet, so line breaks
// inside the text do no harm.
QByteArray Component::embeddedData() const
{
    for (const auto& c : children)
        if (c->type() == Type::Data)
            return QByteArray::fromBase64(c->text.toLatin1());
    return QByteArray();
}

// Replaces the old data; empty bytes just remove it. This changes children and not attributes, so
// sync does not run.
void Component::setEmbeddedData(const QByteArray& bytes)
{
    for (auto it = children.begin(); it != children.end(); ++it)
        if ((*it)->type() == Type::Data) {
            // Erasing invalidates the iterator, so the loop has to end at once.
            children.erase(it);
            break;
        }
    if (bytes.isEmpty())
        return;
    auto d = std::make_unique<Node>(Type::Data, QStringLiteral("data"));
    d->text = QString::fromLatin1(bytes.toBase64());
    // Placed in front of the other children, so nested components and bands keep their order.
    children.insert(children.begin(), std::move(d));
}

std::vector<Component*> Component::components() const
{
    std::vector<Component*> out;
    for (const auto& c : children)
        if (c->type() == Type::Component)
            out.push_back(static_cast<Component*>(c.get()));
    return out;
}

// Same rules as components(): direct children, in order, still owned by this node.
std::vector<Band*> Component::bands() const
{
    std::vector<Band*> out;
    for (const auto& c : children)
        if (c->type() == Type::Band)
            out.push_back(static_cast<Band*>(c.get()));
    return out;
}

// Attributes are kept, but defaults may change with the kind: a label without a wrap attribute
// starts to wrap as a memo. kind_ must therefore be set before sync runs.
void Component::changeKind(ComponentKind k)
{
    kind_ = k;
    setTag(componentElement(k));
    sync();
}

} // namespace report
