/*
 * Turns the record writer's result codes and error list into readable text. The prefix from
 * DatevFehlerPrefix goes into DatevFehlerSammeln, which drains the writer into a table the caller
 * owns, and DatevProtokollText renders that table as bytes.
 */
#include "velmaro/bookkeeping/export/uDATEVFehler.h"

#include "platform/rtl/Cp1252.h"

#include <QStringList>

namespace bookkeeping {

rtl::TracedError TSELFErrors::GetException(int code)
{
    return rtl::TracedError(datev::resultText(code).toStdString());
}

QString DatevFehlerPrefix(const std::optional<QString>& referenceNo, const std::optional<QString>& custNo)
{
    if (referenceNo)
        return QStringLiteral("Bei Rechnungsnummer ") + *referenceNo + QStringLiteral(": ");
    if (custNo)
        return QStringLiteral("Bei Kundennummer ") + *custNo + QStringLiteral(": ");
    return QString();
}

bool DatevFehlerSammeln(datev::RecordWriter& writer, const QString& prefix, QList<datev::FieldError>& table)
{
    datev::FieldError e;
    // Ok means that an error was fetched into e; any other code ends the loop, so an empty list
    // adds no row.
    for (std::int16_t rc = writer.GetFirstError(e); rc == datev::Ok; rc = writer.GetNextError(e)) {
        e.fieldName = e.fieldName.left(100);
        // The prefix counts towards the 100 characters: "Bei Rechnungsnummer 4711: " takes 26 and
        // leaves 74 for the description.
        e.description = (prefix + e.description).left(100);
        e.content = e.content.left(100);
        e.correctedContent = e.correctedContent.left(100);
        table << e;
    }
    // Without this, the next call on the same writer would append these errors again.
    writer.DeleteAllErrors();
    return !table.isEmpty();
}

QByteArray DatevProtokollText(const QList<datev::FieldError>& table)
{
    QString text = QStringLiteral(
        "Fehlernummer\tSatznummer\tKategorie\tKorrigiert\tFeldname\tBeschreibung\tFeldinhalt\tInhalt_Korrigiert\r\n");
    for (const datev::FieldError& e : table) {
        text += QStringList { QString::number(e.number), QString::number(e.recordNumber), QString::number(e.category),
            QString::number(e.corrected), e.fieldName, e.description, e.content, e.correctedContent }
                    .join(QLatin1Char('\t'))
            + QStringLiteral("\r\n");
    }
    return rtl::toCp1252(text);
}

} // namespace bookkeeping
