/*
 * Writes a grid snapshot to a file, either as semicolon-separated text or as XML. Both exports
 * build the whole content in memory first and then replace the target in one call, whose result
 * they return. Neither reads the live grid, so what the snapshot holds is what gets written.
 */
#include "platform/ui/grid/GridExport.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplace.h"

#include <QFile>
#include <QXmlStreamWriter>

namespace ui {

namespace {

QString quoted(QString s)
{
    // Inner quotes are doubled: a"b becomes "a""b".
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// Each value is quoted, even an empty one, so semicolons and line breaks inside a value don't
// split the record.
QString line(const QStringList& values)
{
    QStringList q;
    for (const QString& v : values)
        q << quoted(v);
    return q.join(u';') + QStringLiteral("\r\n");
}

} // namespace

bool exportText(const GridSnapshot& s, const QString& path)
{
    QString out;
    QStringList captions;
    for (const auto& c : s.columns)
        captions << c.caption;
    out += line(captions);
    for (const auto& r : s.rows) {
        // A group row is a record with a single value, whatever the number of columns; data and
        // group footer rows write their texts unchecked against that number.
        if (r.kind == GridSnapshot::Row::Group)
            out += line({ r.groupText });
        else
            out += line(r.texts);
    }
    if (s.hasFooter())
        out += line(s.footer);
    return rtl::replaceFileContent(path, rtl::toCp1252(out));
}

bool exportXml(const GridSnapshot& s, const QString& path)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("grid"));
    if (!s.title.isEmpty())
        w.writeAttribute(QStringLiteral("title"), s.title);
    w.writeStartElement(QStringLiteral("columns"));
    for (const auto& c : s.columns) {
        w.writeStartElement(QStringLiteral("column"));
        w.writeAttribute(QStringLiteral("field"), c.field);
        w.writeAttribute(QStringLiteral("caption"), c.caption);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("rows"));
    for (const auto& r : s.rows) {
        // Groups don't enclose their rows: group, row and groupfooter elements are siblings in
        // display order, and level alone carries the depth.
        if (r.kind == GridSnapshot::Row::Group) {
            w.writeStartElement(QStringLiteral("group"));
            w.writeAttribute(QStringLiteral("level"), QString::number(r.level));
            w.writeCharacters(r.groupText);
            w.writeEndElement();
            continue;
        }
        w.writeStartElement(
            r.kind == GridSnapshot::Row::GroupFooter ? QStringLiteral("groupfooter") : QStringLiteral("row"));
        // Bounded by both lists, since each cell needs its column's field: five texts under four
        // columns write four cells.
        for (qsizetype i = 0; i < r.texts.size() && i < qsizetype(s.columns.size()); ++i) {
            w.writeStartElement(QStringLiteral("cell"));
            w.writeAttribute(QStringLiteral("field"), s.columns[size_t(i)].field);
            w.writeCharacters(r.texts[i]);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    if (s.hasFooter()) {
        w.writeStartElement(QStringLiteral("footer"));
        // Unlike in rows, empty cells are left out here, so a reader must match footer cells by
        // field and not by position.
        for (qsizetype i = 0; i < s.footer.size() && i < qsizetype(s.columns.size()); ++i)
            if (!s.footer[i].isEmpty()) {
                w.writeStartElement(QStringLiteral("cell"));
                w.writeAttribute(QStringLiteral("field"), s.columns[size_t(i)].field);
                w.writeCharacters(s.footer[i]);
                w.writeEndElement();
            }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    // After a writer error the replacement is not even tried, so an existing file stays as it was.
    return !w.hasError() && rtl::replaceFileContent(path, xml);
}

} // namespace ui
