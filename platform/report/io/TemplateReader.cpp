// Reading .rtm files: the typed elements become their views, everything unknown is kept
// as the exact text it was written in.
#include "platform/report/Error.h"
#include "platform/report/io/FormatUpgrade.h"
#include "platform/report/model/Template.h"

#include <QFile>
#include <QXmlStreamReader>

namespace report {

std::unique_ptr<Node> makeReportNode();

// Reads by recursive descent over one forward stream; readBand() and readComponentOrRaw() call
// each other for nested content, and readRaw() takes what neither knows. Each of them starts at
// the start tag just read and returns with the matching end tag consumed; nextChild() depends on
// that.
class TemplateReader
{
public:
    TemplateReader(const QString& source, const QString& file)
        : src_(source)
        , file_(file)
        , xml_(source)
    {
    }

    Template read()
    {
        if (!nextStart())
            fail(QStringLiteral("Die Datei enthält keine Berichtsvorlage."));
        if (xml_.name() != QLatin1String("report"))
            fail(QStringLiteral("Die Datei ist keine Berichtsvorlage (Wurzelelement \"%1\").").arg(xml_.name()));
        auto root = makeReportNode();
        root->setAttributesRaw(attributes());
        while (nextChild()) {
            // The name is a view into the reader that the next token invalidates, so it is
            // compared and copied before anything reads on.
            const auto name = xml_.name();
            if (name == QLatin1String("page")) {
                auto p = std::make_unique<PageNode>();
                p->setAttributesRaw(attributes());
                skipEmpty();
                root->children.push_back(std::move(p));
            } else if (name == QLatin1String("parameter") || name == QLatin1String("program")
                || name == QLatin1String("variable")) {
                const Node::Type t = name == QLatin1String("parameter") ? Node::Type::Parameter
                    : name == QLatin1String("program")                  ? Node::Type::Program
                                                                        : Node::Type::Variable;
                auto p = std::make_unique<NamedNode>(t, name.toString());
                p->setAttributesRaw(attributes());
                p->text = readText();
                root->children.push_back(std::move(p));
            } else if (name == QLatin1String("band")) {
                root->children.push_back(readBand());
            } else if (name == QLatin1String("group")) {
                auto g = std::make_unique<Group>();
                g->setAttributesRaw(attributes());
                while (nextChild()) {
                    if (xml_.name() == QLatin1String("band"))
                        g->children.push_back(readBand());
                    else
                        g->children.push_back(readRaw());
                }
                root->children.push_back(std::move(g));
            } else {
                root->children.push_back(readRaw());
            }
        }
        // Reading on to the end of the document makes next() report errors behind the root element
        // too, such as a second root.
        while (!xml_.atEnd())
            next();
        Template t(std::move(root));
        FormatUpgrade::upgrade(t);
        return t;
    }

private:
    [[noreturn]] void fail(const QString& message)
    {
        throw Error(message, file_, int(xml_.lineNumber()), int(xml_.columnNumber()));
    }

    // All reading goes through here, so a document type definition, an unresolved entity or a
    // parse error ends any of the reading loops with an Error at the current position.
    QXmlStreamReader::TokenType next()
    {
        const auto t = xml_.readNext();
        if (t == QXmlStreamReader::DTD)
            fail(QStringLiteral("Die Vorlage enthält eine Dokumenttypdefinition; sie wird nicht gelesen."));
        if (t == QXmlStreamReader::EntityReference)
            fail(QStringLiteral("Unbekannte Entität \"&%1;\".").arg(xml_.name()));
        if (xml_.hasError()) {
            QString why;
            switch (xml_.error()) {
            case QXmlStreamReader::PrematureEndOfDocumentError:
                why = QStringLiteral("Die Vorlage endet vorzeitig.");
                break;
            case QXmlStreamReader::NotWellFormedError:
                why = QStringLiteral("Die Vorlage ist kein wohlgeformtes XML (%1).").arg(xml_.errorString());
                break;
            default:
                why = QStringLiteral("Die Vorlage kann nicht gelesen werden (%1).").arg(xml_.errorString());
            }
            fail(why);
        }
        return t;
    }

    bool nextStart()
    {
        while (!xml_.atEnd())
            if (next() == QXmlStreamReader::StartElement)
                return true;
        return false;
    }

    // the next child element of the current element; false at its end
    bool nextChild()
    {
        // Text and comments between the children are passed over. An end tag seen here has to be
        // the parent's own, so a caller must read each child to its end before asking for the
        // next; otherwise the child's end tag would end the parent's loop early.
        for (;;) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement)
                return true;
            if (t == QXmlStreamReader::EndElement || xml_.atEnd())
                return false;
        }
    }

    // Also consumes the element's own end tag, which the loop in read() would otherwise take for
    // the end of the report.
    void skipEmpty()
    {
        while (nextChild())
            readRaw(); // children of elements without children are dropped
    }

    // Copies the attributes of the start tag just read; call it before the next token, which
    // replaces them. Their order is kept because the writer places unknown attributes by it.
    QList<Attribute> attributes() const
    {
        QList<Attribute> out;
        for (const QXmlStreamAttribute& a : xml_.attributes())
            out.append({ a.qualifiedName().toString(), a.value().toString() });
        return out;
    }

    // Text may arrive in several pieces, for instance when a program is split over two CDATA
    // sections, so they are joined up to the end tag. Child elements are read to their end and
    // dropped.
    QString readText()
    {
        QString text;
        for (;;) {
            const auto t = next();
            if (t == QXmlStreamReader::Characters)
                text += xml_.text();
            else if (t == QXmlStreamReader::StartElement)
                readRaw();
            else if (t == QXmlStreamReader::EndElement || xml_.atEnd())
                return text;
        }
    }

    // an element this program does not know: kept as written
    std::unique_ptr<Node> readRaw()
    {
        // the start tag ends at the current offset; attribute values hold no '<'
        const qsizetype start = src_.lastIndexOf(QLatin1Char('<'), xml_.characterOffset() - 1);
        // Copied now, since the name in the reader changes with the next token.
        const QString tag = xml_.name().toString();
        // The start tag is already read, hence 1; nested elements count up and down until the
        // element's own end tag brings the depth to 0.
        int depth = 1;
        while (depth > 0 && !xml_.atEnd()) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement)
                ++depth;
            else if (t == QXmlStreamReader::EndElement)
                --depth;
        }
        auto n = std::make_unique<Node>(Node::Type::Raw, tag);
        // For an element that starts at offset 100 and whose end tag finishes at 118, this takes
        // the 18 characters from 100, inner comments and white space included.
        n->text = src_.mid(start, xml_.characterOffset() - start);
        return n;
    }

    std::unique_ptr<Band> readBand()
    {
        auto b = std::make_unique<Band>();
        b->setAttributesRaw(attributes());
        while (nextChild())
            b->children.push_back(readComponentOrRaw());
        return b;
    }

    // A known element becomes a Component whose children are read the same way; an element without
    // a component kind, such as the series of a chart, stays a raw node, which chartData() parses
    // later.
    std::unique_ptr<Node> readComponentOrRaw()
    {
        ComponentKind kind;
        if (!componentKindFromElement(xml_.name().toString(), kind))
            return readRaw();
        auto c = std::make_unique<Component>(kind);
        c->setAttributesRaw(attributes());
        while (nextChild()) {
            const auto name = xml_.name();
            if (name == QLatin1String("data")) {
                auto d = std::make_unique<Node>(Node::Type::Data, QStringLiteral("data"));
                d->text = readText().trimmed();
                c->children.push_back(std::move(d));
            } else if (name == QLatin1String("band")) {
                c->children.push_back(readBand());
            } else {
                c->children.push_back(readComponentOrRaw());
            }
        }
        return c;
    }

    // The whole text is kept because readRaw() cuts its elements out of it by the offsets of xml_,
    // which reads the same text.
    QString src_;
    QString file_;
    QXmlStreamReader xml_;

    friend class Template;
};

// The file name only serves error messages; nothing is opened here.
Template Template::fromXml(const QByteArray& xml, const QString& fileName)
{
    TemplateReader r(QString::fromUtf8(xml), fileName);
    return r.read();
}

Template Template::load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Die Vorlage kann nicht geöffnet werden (%1).").arg(f.errorString()), path);
    return fromXml(f.readAll(), path);
}

} // namespace report
