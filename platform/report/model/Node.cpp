/*
 * Keeps an element's attributes as an ordered list of name and text, and its children as owned
 * nodes. Changes through setAttr and removeAttr end in the virtual sync, where derived classes
 * refresh their typed values. The attr functions convert between that text and numbers or flags,
 * replacing unreadable numbers with a fallback.
 */
#include "platform/report/model/Node.h"

#include <cmath>

namespace report {

Node::Node(Type type, QString tag)
    : type_(type)
    , tag_(std::move(tag))
{
}

Node::~Node() = default;

bool Node::hasAttr(const QString& name) const
{
    for (const Attribute& a : attrs_)
        if (a.first == name)
            return true;
    return false;
}

// The fallback stands for a missing attribute only; one that is present but empty returns its
// empty text.
QString Node::attr(const QString& name, const QString& fallback) const
{
    for (const Attribute& a : attrs_)
        if (a.first == name)
            return a.second;
    return fallback;
}

void Node::setAttr(const QString& name, const QString& value)
{
    for (Attribute& a : attrs_)
        if (a.first == name) {
            a.second = value;
            sync();
            return;
        }
    // behind the last attribute that comes before it in the canonical order
    const QStringList& order = canonicalOrder();
    const qsizetype rank = order.indexOf(name);
    // A name outside the canonical order goes to the end.
    qsizetype pos = attrs_.size();
    if (rank >= 0) {
        pos = 0;
        // With paper, an unknown attribute and margins present, width lands at index 2: paper
        // moves pos to 1, the unknown one to 2, and margins ranks later.
        for (qsizetype i = 0; i < attrs_.size(); ++i) {
            const qsizetype r = order.indexOf(attrs_[i].first);
            if (r >= 0 && r < rank)
                pos = i + 1;
            else if (r < 0 && pos == i)
                pos = i + 1; // unknown attributes stay with the known one before them
        }
    }
    attrs_.insert(pos, { name, value });
    sync();
}

void Node::removeAttr(const QString& name)
{
    for (qsizetype i = 0; i < attrs_.size(); ++i)
        if (attrs_[i].first == name) {
            attrs_.removeAt(i);
            sync();
            return;
        }
}

const QStringList& Node::canonicalOrder() const
{
    static const QStringList none;
    return none;
}

std::unique_ptr<Node> Node::make() const
{
    return std::make_unique<Node>(type_, tag_);
}

// Deep copy: make() supplies an object of the derived class, and children are cloned recursively.
std::unique_ptr<Node> Node::clone() const
{
    std::unique_ptr<Node> n = make();
    n->text = text;
    for (const auto& c : children)
        n->children.push_back(c->clone());
    n->setAttributesRaw(attrs_);
    return n;
}

namespace attr {

double mm(const QString& v, double fallback)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

QString mm(double v)
{
    // Three fixed decimals guarantee a point, so stripping zeros stops there: 10 goes "10.000",
    // "10.", "10". A tiny negative such as -0.0001 would end as "-0", hence the last check.
    QString s = QString::number(std::round(v * 1000.0) / 1000.0, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

// Text other than "true" or "1", such as "True" or "yes", is false even when the fallback is true.
bool flag(const QString& v, bool fallback)
{
    if (v.isEmpty())
        return fallback;
    return v == QLatin1String("true") || v == QLatin1String("1");
}

int integer(const QString& v, int fallback)
{
    bool ok = false;
    const int i = v.toInt(&ok);
    return ok ? i : fallback;
}

} // namespace attr

} // namespace report
