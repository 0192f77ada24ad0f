// The canonical writer: fixed attribute order (unknown attributes stay behind the known
// one they followed), two-space indent, one element per line, programs in CDATA, "\n",
// no byte order mark.
#include "platform/report/model/Template.h"

#include <algorithm>

namespace report {

namespace {

// Escapes so that reading gives back the same characters: a parser turns a bare line feed or tab
// in an attribute into a space, and a bare carriage return in text into a line feed, so these go
// out as character references. In element text, quotes, line feeds and tabs can stay as they are.
QString escape(const QString& s, bool attribute)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += attribute ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        case '\n':
            out += attribute ? QStringLiteral("&#10;") : QStringLiteral("\n");
            break;
        case '\r':
            out += QStringLiteral("&#13;");
            break;
        case '\t':
            out += attribute ? QStringLiteral("&#9;") : QStringLiteral("\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// With the canonical order name, x and the attributes x, foo, name, the runs are x foo (rank 1)
// and name (rank 0), and the output is name, x, foo.
QString attributes(const Node& n)
{
    // runs: a known attribute with the unknown ones that follow it
    struct Run
    {
        qsizetype rank;
        QList<Attribute> attrs;
    };
    const QStringList& order = n.canonicalOrder();
    // The first run, ranked before the known attributes, takes unknown ones that stand in front of
    // the first known one; it also makes sure that runs.back() exists.
    std::vector<Run> runs { Run { -1, {} } };
    for (const Attribute& a : n.attributes()) {
        const qsizetype r = order.indexOf(a.first);
        if (r >= 0)
            runs.push_back(Run { r, { a } });
        else
            runs.back().attrs.append(a);
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.rank < b.rank; });
    QString out;
    for (const Run& run : runs)
        for (const Attribute& a : run.attrs)
            out += QLatin1Char(' ') + a.first + QStringLiteral("=\"") + escape(a.second, true) + QLatin1Char('"');
    return out;
}

void write(QString& out, const Node& n, int depth)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    switch (n.type()) {
    case Node::Type::Raw:
        // The raw text already holds its tags and inner indentation. Only its first line is
        // indented here, so the text itself does not change from one save to the next.
        out += indent + n.text + QLatin1Char('\n');
        return;
    case Node::Type::Data:
        out += indent + QStringLiteral("<data>") + n.text + QStringLiteral("</data>\n");
        return;
    case Node::Type::Parameter:
        out += indent + QLatin1Char('<') + n.tag() + attributes(n) + QLatin1Char('>') + escape(n.text, false)
            + QStringLiteral("</") + n.tag() + QStringLiteral(">\n");
        return;
    case Node::Type::Program: {
        QString body = n.text;
        // The three characters that close a CDATA section would end it early inside a program. The
        // first two go into one section and the third into the next, and readText() joins them
        // again.
        body.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
        out += indent + QLatin1Char('<') + n.tag() + attributes(n) + QStringLiteral("><![CDATA[") + body
            + QStringLiteral("]]></") + n.tag() + QStringLiteral(">\n");
        return;
    }
    default:
        break;
    }
    out += indent + QLatin1Char('<') + n.tag() + attributes(n);
    if (n.children.empty() && n.text.isEmpty()) {
        out += QStringLiteral("/>\n");
        return;
    }
    out += QStringLiteral(">\n");
    for (const auto& c : n.children)
        write(out, *c, depth + 1);
    out += indent + QStringLiteral("</") + n.tag() + QStringLiteral(">\n");
}

} // namespace

// The root is written by hand as an opening and a closing tag, even without children. The bytes
// are UTF-8 as the declaration says, which is also how fromXml() decodes them.
QByteArray Template::toXml() const
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // the root element's own children, but the report element itself is no Raw node
    out += QStringLiteral("<report") + attributes(*root_) + QStringLiteral(">\n");
    for (const auto& c : root_->children)
        write(out, *c, 1);
    out += QStringLiteral("</report>\n");
    return out.toUtf8();
}

} // namespace report
