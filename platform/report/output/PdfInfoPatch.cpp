// An incremental update of a finished PDF: the document information object is written
// again with /Author added, with a cross-reference section of its own that points back
// to the previous one.
#include "platform/report/output/Pdf.h"

#include <QRegularExpression>

namespace report::PdfInfoPatch {

namespace {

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
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const qsizetype startxrefAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startxrefAt < trailerAt)
        return pdf;
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt, startxrefAt - trailerAt));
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
    qsizetype objAt = pdf.indexOf("\n" + objHead);
    if (objAt < 0)
        return pdf;
    const qsizetype dictStart = pdf.indexOf("<<", objAt);
    const qsizetype objEnd = pdf.indexOf("endobj", objAt);
    const qsizetype dictEnd = pdf.lastIndexOf(">>", objEnd);
    if (dictStart < 0 || objEnd < 0 || dictEnd < dictStart)
        return pdf;
    QByteArray entries = pdf.mid(dictStart + 2, dictEnd - dictStart - 2);

    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    const qint64 offset = out.size();
    out += objHead + "\n<<" + entries + "\n/Author " + pdfText(author) + "\n>>\nendobj\n";
    const qint64 xrefAt = out.size();
    out += "xref\n" + QByteArray::number(info) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0')
        + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(root) + " 0 R /Info "
        + QByteArray::number(info) + " 0 R /Prev " + QByteArray::number(prev) + " >>\n";
    out += "startxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

} // namespace report::PdfInfoPatch
