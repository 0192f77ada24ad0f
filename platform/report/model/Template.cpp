/*
 * Builds, queries and edits a report template held as one tree of nodes under a root. Lookups scan
 * that tree afresh on each call, so there is no index to keep in step. The pointers and references
 * handed out point at nodes the tree owns; they survive additions, but not the removal of their
 * node. Attributes are written with setAttr(), whose sync() refreshes the typed fields that band()
 * and the find methods compare. Both constructors see to a page node, which the page set-up
 * methods rely on.
 */
#include "platform/report/model/Template.h"

#include "platform/report/Error.h"
#include "platform/rtl/FileReplace.h"

#include <QFile>

#include <functional>

// the resources of a static library are registered by hand, outside any namespace
static bool initReportResources()
{
    Q_INIT_RESOURCE(report);
    return true;
}

namespace report {

namespace {

class ReportNode : public Node
{
public:
    ReportNode()
        : Node(Type::Raw, QStringLiteral("report"))
    {
    }
    const QStringList& canonicalOrder() const override
    {
        // New attributes are placed by this order: "name" added to a root with "format" and
        // "pipeline" goes between them.
        static const QStringList order { "format", "name", "pipeline", "blankWhenEmpty" };
        return order;
    }

protected:
    std::unique_ptr<Node> make() const override { return std::make_unique<ReportNode>(); }
};

// Visits a parent before its children and descends into nodes of all types, so components inside
// bands of groups are reached too. fn must not add or remove children, as the loops are still
// iterating over them.
void walk(const Node& n, const std::function<void(Component&)>& fn)
{
    for (const auto& c : n.children) {
        if (c->type() == Node::Type::Component)
            fn(static_cast<Component&>(*c));
        walk(*c, fn);
    }
}

} // namespace

std::unique_ptr<Node> makeReportNode()
{
    return std::make_unique<ReportNode>();
}

void ensureResources()
{
    // The static local runs the registration once, on the first call, even with several threads.
    static const bool done = initReportResources();
    (void)done;
}

Template::Template()
    : root_(makeReportNode())
{
    root_->setAttr(QStringLiteral("format"), QString::number(kFormat));
    root_->children.push_back(std::make_unique<PageNode>());
}

// Takes over a finished tree, which must not be null. A missing page node goes in at the front,
// before parameters and bands.
Template::Template(std::unique_ptr<Node> root)
    : root_(std::move(root))
{
    bool hasPage = false;
    for (const auto& c : root_->children)
        hasPage |= c->type() == Node::Type::Page;
    if (!hasPage)
        root_->children.insert(root_->children.begin(), std::make_unique<PageNode>());
}

Template::~Template() = default;
// A moved-from template has a null root; it may only be destroyed or assigned to.
Template::Template(Template&&) noexcept = default;
Template& Template::operator=(Template&&) noexcept = default;

Template Template::blank(const PageSetup& page)
{
    Template t;
    t.setPageSetup(page);
    return t;
}

Template Template::noDataPage()
{
    // The ":/" path below is found only once the resources are registered.
    ensureResources();
    return load(QStringLiteral(":/report/builtin/NoData.rtm"));
}

void Template::save(const QString& path) const
{
    QString grund;
    if (!rtl::replaceFileContent(path, toXml(), &grund))
        throw Error(QStringLiteral("Die Vorlage kann nicht gespeichert werden (%1).").arg(grund), path);
}

Template Template::clone() const
{
    return Template(root_->clone());
}

// Const protects the root pointer, not the nodes, so a const template still yields a changeable
// page. With several page nodes the first counts.
PageNode& Template::pageNode() const
{
    for (const auto& c : root_->children)
        if (c->type() == Node::Type::Page)
            return static_cast<PageNode&>(*c);
    std::abort(); // the constructors always add one
}

const PageSetup& Template::pageSetup() const
{
    return pageNode().setup();
}
void Template::setPageSetup(const PageSetup& s)
{
    pageNode().setSetup(s);
}

// A missing parameter gives a null string, which compares equal to an empty value; hasParameter()
// tells the two apart.
QString Template::parameter(const QString& name) const
{
    for (const auto& c : root_->children)
        if (c->type() == Node::Type::Parameter && c->attr(QStringLiteral("name")) == name)
            return c->text;
    return QString();
}

bool Template::hasParameter(const QString& name) const
{
    for (const auto& c : root_->children)
        if (c->type() == Node::Type::Parameter && c->attr(QStringLiteral("name")) == name)
            return true;
    return false;
}

void Template::setParameter(const QString& name, const QString& value)
{
    // An existing parameter is changed in place. A new one goes behind the last page or parameter
    // node: with page, parameter, band the index runs 1, 2 and stays 2, so it lands before the
    // band.
    size_t insertAt = 0;
    for (size_t i = 0; i < root_->children.size(); ++i) {
        Node& c = *root_->children[i];
        if (c.type() == Node::Type::Parameter && c.attr(QStringLiteral("name")) == name) {
            c.text = value;
            return;
        }
        if (c.type() == Node::Type::Page || c.type() == Node::Type::Parameter)
            insertAt = i + 1;
    }
    auto p = std::make_unique<NamedNode>(Node::Type::Parameter, QStringLiteral("parameter"));
    p->setAttr(QStringLiteral("name"), name);
    p->text = value;
    root_->children.insert(root_->children.begin() + std::ptrdiff_t(insertAt), std::move(p));
}

// Removes the first match and returns at once, because erase() invalidates the iterator.
void Template::removeParameter(const QString& name)
{
    auto& ch = root_->children;
    for (auto it = ch.begin(); it != ch.end(); ++it)
        if ((*it)->type() == Node::Type::Parameter && (*it)->attr(QStringLiteral("name")) == name) {
            ch.erase(it);
            return;
        }
}

namespace {
// the top-level nodes of one type, as the class that type is stored as
template<class T> std::vector<T*> childrenOfType(const Node& root, Node::Type type)
{
    // The cast is unchecked: nodes of this type must really be of class T. Bands inside groups are
    // not direct children and do not appear.
    std::vector<T*> out;
    for (const auto& c : root.children)
        if (c->type() == type)
            out.push_back(static_cast<T*>(c.get()));
    return out;
}
} // namespace

std::vector<NamedNode*> Template::variables() const
{
    return childrenOfType<NamedNode>(*root_, Node::Type::Variable);
}

std::vector<NamedNode*> Template::programs() const
{
    return childrenOfType<NamedNode>(*root_, Node::Type::Program);
}

std::vector<Band*> Template::bands() const
{
    return childrenOfType<Band>(*root_, Node::Type::Band);
}

std::vector<Group*> Template::groups() const
{
    return childrenOfType<Group>(*root_, Node::Type::Group);
}

Band* Template::band(BandKind kind) const
{
    for (Band* b : bands())
        if (b->kind == kind)
            return b;
    return nullptr;
}

// Unlike band(), this looks into groups as well, in file order. A group without a header is passed
// over: page, headerless group, band gives the band.
Band* Template::firstBand() const
{
    for (const auto& c : root_->children) {
        if (c->type() == Node::Type::Band)
            return static_cast<Band*>(c.get());
        if (c->type() == Node::Type::Group)
            if (Band* h = static_cast<Group*>(c.get())->header())
                return h;
    }
    return nullptr;
}

Band& Template::addBand(BandKind kind, double heightMm)
{
    auto b = std::make_unique<Band>();
    b->setAttr(QStringLiteral("kind"), bandKindName(kind));
    b->setAttr(QStringLiteral("height"), attr::mm(heightMm));
    // Taken before the move: moving the unique_ptr leaves the node at its address, so the
    // reference holds even when the vector grows.
    Band& ref = *b;
    root_->children.push_back(std::move(b));
    return ref;
}

Group& Template::addGroup(const QString& name, const QString& field)
{
    auto g = std::make_unique<Group>();
    g->setAttr(QStringLiteral("name"), name);
    g->setAttr(QStringLiteral("field"), field);
    Group& ref = *g;
    root_->children.push_back(std::move(g));
    return ref;
}

Component& Template::addComponent(Node& parent, ComponentKind kind, const QString& name, const QRectF& rectMm)
{
    auto c = std::make_unique<Component>(kind);
    c->setAttr(QStringLiteral("name"), name);
    c->setGeometryMm(rectMm);
    Component& ref = *c;
    parent.children.push_back(std::move(c));
    return ref;
}

std::vector<Component*> Template::components() const
{
    std::vector<Component*> out;
    walk(*root_, [&](Component& c) { out.push_back(&c); });
    return out;
}

// The first match in depth-first order wins when a name occurs twice; null when there is none.
Component* Template::findByName(const QString& name) const
{
    for (Component* c : components())
        if (c->name == name)
            return c;
    return nullptr;
}

std::vector<Component*> Template::findByTag(int tag) const
{
    std::vector<Component*> out;
    for (Component* c : components())
        if (c->tagValue == tag)
            out.push_back(c);
    return out;
}

std::vector<Template::FaultyProgram> Template::faultyPrograms() const
{
    std::vector<FaultyProgram> out;
    for (NamedNode* p : programs()) {
        const QList<script::Fault> faults = script::check(p->text);
        if (!faults.isEmpty())
            out.push_back({ p, faults.front() });
    }
    return out;
}

void Template::disableProgram(NamedNode& program, bool stripBracesFirst)
{
    QString body = program.text;
    // braces inside strings need not pair up; enclosed as they are, they would end the
    // comment early or never, so such a body loses its braces as well
    int depth = 0;
    // The end depth alone is not enough: "}{" ends at 0 but closes before it opens. "a{b}c" passes
    // and becomes "{a{b}c}", while a body with a lone "{" ends at 1 and is stripped.
    bool balanced = true;
    for (QChar c : body) {
        if (c == u'{')
            ++depth;
        else if (c == u'}' && --depth < 0)
            balanced = false;
    }
    if (stripBracesFirst || !balanced || depth != 0) {
        body.remove(QLatin1Char('{'));
        body.remove(QLatin1Char('}'));
    }
    program.text = QLatin1Char('{') + body + QLatin1Char('}');
}

// The comparison is exact and case-sensitive. Only components are visited, so the field attribute
// of a group stays as it is.
int Template::renameField(const QString& oldName, const QString& newName)
{
    int n = 0;
    for (Component* c : components())
        if (c->attr(QStringLiteral("field")) == oldName) {
            c->setAttr(QStringLiteral("field"), newName);
            ++n;
        }
    return n;
}

void Template::replaceKind(Component& c, const QString& newElement)
{
    ComponentKind k;
    // An unknown element name throws before the component is touched.
    if (!componentKindFromElement(newElement, k))
        throw Error(QStringLiteral("Unbekannte Komponentenart \"%1\".").arg(newElement));
    c.changeKind(k);
}

} // namespace report
