#pragma once
// Typed views of the template's elements: page set-up, parameters, variables, programs,
// bands, groups and components. Each keeps its attributes (known and unknown) in the
// Node it derives from and re-reads its typed values whenever they change.
#include "platform/report/model/Node.h"
#include "platform/report/model/PageSetup.h"

#include <QColor>
#include <QFont>
#include <QRectF>

namespace report {

class Band;

class PageNode : public Node
{
public:
    PageNode();
    const QStringList& canonicalOrder() const override;
    void sync() override;
    const PageSetup& setup() const { return setup_; }
    void setSetup(const PageSetup& s);

protected:
    std::unique_ptr<Node> make() const override { return std::make_unique<PageNode>(); }

private:
    PageSetup setup_;
};

class NamedNode : public Node
{
public:
    NamedNode(Type type, QString tag);
    const QStringList& canonicalOrder() const override;
    QString name() const { return attr(QStringLiteral("name")); }

protected:
    std::unique_ptr<Node> make() const override { return std::make_unique<NamedNode>(type(), tag()); }
};

enum class BandKind { PageStyle, Title, PageHeader, Detail, Summary, PageFooter, GroupHeader, GroupFooter, Unknown };
QString bandKindName(BandKind k);
BandKind bandKindFromName(const QString& s);

enum class ComponentKind {
    Label,
    Text,
    Memo,
    RichText,
    Calc,
    SysVar,
    Image,
    CheckBox,
    Line,
    Shape,
    Region,
    SubReport,
    Chart,
};
// the element name of a kind and back; false when the name is no component
QString componentElement(ComponentKind k);
bool componentKindFromElement(const QString& element, ComponentKind& k);

class Component;

class Band : public Node
{
public:
    Band();
    const QStringList& canonicalOrder() const override;
    void sync() override;

    BandKind kind = BandKind::Detail;
    QString name, pipeline, onPrint;
    int tagValue = 0;
    double height = 0;
    bool visible = true, firstPage = true, lastPage = true, keepTogether = false;

    // the components directly in the band, in file order
    std::vector<Component*> components() const;

protected:
    std::unique_ptr<Node> make() const override { return std::make_unique<Band>(); }
};

class Group : public Node
{
public:
    Group();
    const QStringList& canonicalOrder() const override;
    void sync() override;

    QString name, field;
    bool newPage = false, resetPageNumber = false, reprintHeader = false, keepTogether = false;

    Band* header() const;
    Band* footer() const;

protected:
    std::unique_ptr<Node> make() const override { return std::make_unique<Group>(); }
};

struct FontSpec
{
    QString family = QStringLiteral("Arial");
    double size = 10;
    bool bold = false, italic = false, underline = false;
    static FontSpec parse(const QString& s);
    QString toString() const;
    QFont toFont() const; // point size as given, hinting off
};

class Component : public Node
{
public:
    explicit Component(ComponentKind kind);
    const QStringList& canonicalOrder() const override;
    void sync() override;

    ComponentKind kind() const { return kind_; }

    // typed values of the attributes
    QString name, pipeline, field, text, expr, format, shiftWith, onPrint, onClick, subKind, shape, src;
    double x = 0, y = 0, w = 0, h = 0;
    int tagValue = 0;
    bool visible = true, wrap = false, stretch = false, centred = false, keepAspect = false;
    FontSpec font;
    QColor color = Qt::black, background; // invalid background: transparent
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    QString border; // "" none, "all" or sides "l t r b", optional width "all 0.3"
    QString anchor;

    QRectF rectMm() const { return { x, y, w, h }; }
    void setGeometryMm(const QRectF& r);
    void setText(const QString& t) { setAttr(QStringLiteral("text"), t); }
    void setVisible(bool v)
    {
        setAttr(QStringLiteral("visible"), v ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void setFont(const FontSpec& f) { setAttr(QStringLiteral("font"), f.toString()); }
    // an image's picture (PNG, JPEG, BMP, TIFF or SVG bytes), kept in the template
    void setPicture(const QByteArray& bytes) { setEmbeddedData(bytes); }
    // the embedded picture (<data> child, base64), empty when none
    QByteArray embeddedData() const;
    void setEmbeddedData(const QByteArray& bytes);

    // child components (region) and bands (subreport)
    std::vector<Component*> components() const;
    std::vector<Band*> bands() const;

    // data components read a field of a pipeline
    bool readsField() const { return !field.isEmpty(); }

protected:
    std::unique_ptr<Node> make() const override { return std::make_unique<Component>(kind_); }

private:
    friend class Template;
    void changeKind(ComponentKind k);
    ComponentKind kind_;
};

} // namespace report
