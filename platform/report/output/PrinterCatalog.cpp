/*
 * Answers questions about printers and sets the language of Qt's dialogs. Each catalogue lookup
 * goes through installed(), which returns the list given to setEntries() while one is set and
 * otherwise asks the system afresh. A list that was set but is empty therefore means "no
 * printers", which is not the same as nullopt.
 */
#include "platform/report/output/Print.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPrinterInfo>
#include <QTranslator>

namespace report {

namespace PrinterCatalog {

namespace {
std::optional<QList<PrinterEntry>>& replaced()
{
    static std::optional<QList<PrinterEntry>> entries;
    return entries;
}
} // namespace

QList<PrinterEntry> installed()
{
    if (replaced())
        return *replaced();
    QList<PrinterEntry> out;
    const QString def = QPrinterInfo::defaultPrinterName();
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        out.append(PrinterEntry { n, n == def, QString() });
    return out;
}

QStringList names()
{
    QStringList out;
    for (const PrinterEntry& e : installed())
        out.append(e.name);
    return out;
}

QString defaultPrinter()
{
    for (const PrinterEntry& e : installed())
        if (e.isDefault)
            return e.name;
    return QString();
}

std::optional<PrinterEntry> find(const QString& name)
{
    for (const PrinterEntry& e : installed())
        if (e.name == name)
            return e;
    return std::nullopt;
}

void setEntries(std::optional<QList<PrinterEntry>> entries)
{
    replaced() = std::move(entries);
}

} // namespace PrinterCatalog

// The function owns the one translator it installed. The previous one goes before the new file is
// tried, so a failed load returns false and leaves none of its own installed.
bool setDialogLanguage(const QLocale& locale)
{
    static QTranslator* current = nullptr;
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
        current = nullptr;
    }
    auto* t = new QTranslator;
    if (!t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    current = t;
    return true;
}

} // namespace report
