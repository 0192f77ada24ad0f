#pragma once
// One element of a template file with its attributes in file order. Typed views
// (Band, Group, Component, ...) derive from it; the attributes stay the truth, so
// attributes this program does not know are kept and written back in place.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace report {

using Attribute = QPair<QString, QString>;

class Node
{
public:
    enum class Type { Page, Parameter, Variable, Program, Band, Group, Component, Data, Raw };

    Node(Type type, QString tag);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Type type() const { return type_; }
    const QString& tag() const { return tag_; }

    const QList<Attribute>& attributes() const { return attrs_; }
    bool hasAttr(const QString& name) const;
    QString attr(const QString& name, const QString& fallback = QString()) const;
    // sets a value in place, or inserts a new attribute at its canonical position
    void setAttr(const QString& name, const QString& value);
    void removeAttr(const QString& name);
    // the attribute names this element knows, in canonical order
    virtual const QStringList& canonicalOrder() const;

    // text content: parameter value, program body, embedded data, or the raw XML of an
    // element this program does not know
    QString text;
    std::vector<std::unique_ptr<Node>> children;

    // deep copy
    std::unique_ptr<Node> clone() const;
    // re-reads the typed values from the attributes (called after every change)
    virtual void sync() { }

protected:
    virtual std::unique_ptr<Node> make() const;
    void setTag(QString tag) { tag_ = std::move(tag); }
    friend class TemplateReader;
    void setAttributesRaw(QList<Attribute> attrs)
    {
        attrs_ = std::move(attrs);
        sync();
    }

private:
    Type type_;
    QString tag_;
    QList<Attribute> attrs_;
};

// attribute helpers shared by the typed views
namespace attr {
double mm(const QString& v, double fallback = 0);
QString mm(double v); // "21.35", "0", "-3.5": at most three decimals, no trailing zeros
bool flag(const QString& v, bool fallback);
int integer(const QString& v, int fallback = 0);
} // namespace attr

} // namespace report
