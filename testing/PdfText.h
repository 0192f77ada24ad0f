#pragma once
// Reading back a PDF that a test wrote, with the outside readers of poppler-utils: its text
// as pdftotext gives it, and its pages as PNG files from pdftoppm for a person to look at.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

// the text of pdf in its layout; empty when pdftotext is missing, fails or takes over 30 s
inline QString PdfText(const QString& pdf)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    if (!reader.waitForFinished(30000) || reader.exitStatus() != QProcess::NormalExit)
        return {};
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// the pages of pdf as <base>-<n>.png at 60 dpi
inline void PdfPagesAsPng(const QString& pdf, const QString& base)
{
    QProcess::execute(
        QStringLiteral("pdftoppm"), { QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf, base });
}

} // namespace testing_support
