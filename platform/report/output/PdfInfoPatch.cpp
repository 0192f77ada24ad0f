// An incremental update of a finished PDF: the document information object is written
// again with /Author added, with a cross-reference section of its own that points back
// to the previous one.
#include "platform/report/output/Pdf.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

namespace report::PdfInfoPatch {

namespace {

// Writes a hex string of UTF-16 units, high byte first, behind the byte order mark: "Ä" becomes
// <FEFF00C4>. Hex digits need no escaping of brackets or backslashes.
QByteArray pdfText(const QString& s)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : s)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

} // namespace

QByteArray addAuthor(const QByteArray& pdf, const QString& author)
{
    // The last trailer and startxref describe the newest state of a file that has been updated
    // before.
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const qsizetype startxrefAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startxrefAt < trailerAt)
        return pdf;
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt, startxrefAt - trailerAt));
    // Yields -1 when the trailer lacks the entry, which the check below turns into "leave the
    // bytes alone".
    const auto number = [&](const char* pattern) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(pattern)).match(trailer);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    const qint64 size = number(R"(/Size\s+(\d+))");
    const qint64 root = number(R"(/Root\s+(\d+)\s+0\s+R)");
    const qint64 info = number(R"(/Info\s+(\d+)\s+0\s+R)");
    const QRegularExpressionMatch prevMatch
        = QRegularExpression(QStringLiteral(R"(startxref\s+(\d+))")).match(QString::fromLatin1(pdf.mid(startxrefAt)));
    if (size < 0 || root < 0 || info < 0 || !prevMatch.hasMatch())
        return pdf;
    const qint64 prev = prevMatch.captured(1).toLongLong();

    // the old information dictionary
    const QByteArray objHead = QByteArray::number(info) + " 0 obj";
    // The leading line break keeps "1 0 obj" from matching inside "11 0 obj".
    qsizetype objAt = pdf.indexOf("\n" + objHead);
    if (objAt < 0)
        return pdf;
    const qsizetype dictStart = pdf.indexOf("<<", objAt);
    const qsizetype objEnd = pdf.indexOf("endobj", objAt);
    // Searching back from endobj finds the outer closing brackets even if the dictionary contains
    // others.
    const qsizetype dictEnd = pdf.lastIndexOf(">>", objEnd);
    if (dictStart < 0 || objEnd < 0 || dictEnd < dictStart)
        return pdf;
    QByteArray entries = pdf.mid(dictStart + 2, dictEnd - dictStart - 2);

    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    // The old bytes stay in front untouched, so existing offsets remain valid. The object is
    // repeated under its old number, which is why /Size does not grow.
    const qint64 offset = out.size();
    out += objHead + "\n<<" + entries + "\n/Author " + pdfText(author) + "\n>>\nendobj\n";
    const qint64 xrefAt = out.size();
    // A section of one entry. An entry must be exactly 20 bytes: 10 digits, space, 5 digits,
    // space, letter, space, line break.
    out += "xref\n" + QByteArray::number(info) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0')
        + " 00000 n \n";
    // /Prev leads readers to the earlier table for all objects not repeated here.
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(root) + " 0 R /Info "
        + QByteArray::number(info) + " 0 R /Prev " + QByteArray::number(prev) + " >>\n";
    out += "startxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

QByteArray tagSubsetFonts(const QByteArray& pdf)
{
    // Latin-1 maps one byte to one character, so match positions in the text are byte positions in
    // the file.
    const QString text = QString::fromLatin1(pdf);
    // the tags of the subsets, from their descriptors: "/FontName /QXAAAA+LiberationSans"
    QHash<QString, QString> tags;
    static const QRegularExpression fontName(QStringLiteral(R"(/FontName\s*/([A-Z]{6}\+)([^\s/<>\[\]()]+))"));
    for (auto it = fontName.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        tags.insert(m.captured(2), m.captured(1));
    }
    // where a tag goes in: right after "/BaseFont /"
    std::vector<std::pair<qsizetype, QByteArray>> inserts;
    static const QRegularExpression baseFont(QStringLiteral(R"(/BaseFont\s*/([^\s/<>\[\]()]+))"));
    for (auto it = baseFont.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A name that already carries its tag is not a key of the table, so it does not get a
        // second one.
        const auto tag = tags.constFind(m.captured(1));
        // Matches come in ascending order, which the copying loop below depends on.
        if (tag != tags.cend())
            inserts.emplace_back(m.capturedStart(1), tag->toLatin1());
    }
    // With line breaks on both sides the search cannot hit the end of "startxref".
    const qsizetype xrefAt = pdf.lastIndexOf("\nxref\n");
    const qsizetype trailerAt = pdf.indexOf("trailer", xrefAt);
    const qsizetype startxrefAt = pdf.lastIndexOf("startxref");
    if (inserts.empty() || xrefAt < 0 || trailerAt < 0 || startxrefAt < trailerAt)
        return pdf;
    // Shifts an old offset by the tags inserted before it: with one 7-byte tag at 500, offset 800
    // becomes 807 and 400 stays. An object that holds an insertion starts before it and does not
    // move for it.
    const auto moved = [&](qint64 offset) {
        qint64 by = 0;
        for (const auto& [at, tag] : inserts)
            if (at < offset)
                by += tag.size();
        return offset + by;
    };

    QByteArray out;
    // A tag is six letters and a plus sign, 7 bytes.
    out.reserve(pdf.size() + qsizetype(inserts.size()) * 7);
    qsizetype from = 0;
    for (const auto& [at, tag] : inserts) {
        out += pdf.mid(from, at - from) + tag;
        from = at;
    }
    out += pdf.mid(from, xrefAt + 1 - from);

    // the cross-reference table with the moved offsets
    const qint64 newXref = out.size();
    const QList<QByteArray> lines = pdf.mid(xrefAt + 1, trailerAt - xrefAt - 1).split('\n');
    static const QRegularExpression entry(QStringLiteral(R"(^(\d{10}) (\d{5}) ([nf]))"));
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch m = entry.match(QString::fromLatin1(line));
        // Only entries in use hold file positions. Free entries name the next free object instead,
        // so they are copied as they are, like the "xref" line and the section headers.
        if (m.hasMatch() && m.captured(3) == QLatin1String("n"))
            out += QByteArray::number(moved(m.captured(1).toLongLong())).rightJustified(10, '0') + ' '
                + m.captured(2).toLatin1() + " n \n";
        else if (!line.isEmpty())
            out += line + '\n';
    }
    // No object was added, so the trailer stays valid; only the table's own position changes.
    out += pdf.mid(trailerAt, startxrefAt - trailerAt);
    out += "startxref\n" + QByteArray::number(newXref) + "\n%%EOF\n";
    return out;
}

} // namespace report::PdfInfoPatch
