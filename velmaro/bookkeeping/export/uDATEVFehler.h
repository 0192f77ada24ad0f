#pragma once
// The DATEV writer's result codes as exceptions, the collection of its error list into the
// export's error table and the text of the saved error log.
#include "platform/datev/DatevFormat.h"
#include "platform/rtl/CallStack.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace bookkeeping {

struct TSELFErrors
{
    // the exception carrying the message of the code; the caller raises it
    static rtl::TracedError GetException(int code);
};

// Where the export stands when errors are collected: "Bei Rechnungsnummer <no>: " while the
// booking query is open, else "Bei Kundennummer <no>: " while the debtor query is open,
// else nothing.
QString DatevFehlerPrefix(const std::optional<QString>& referenceNo, const std::optional<QString>& custNo);

// Moves the writer's error list into the table (rows already in it stay; texts cut to the
// 100 characters of the table's columns, the description after the prefix) and empties the
// writer's list. True when the table then has any row.
bool DatevFehlerSammeln(datev::RecordWriter& writer, const QString& prefix, QList<datev::FieldError>& table);

// The saved log: a line of the eight column names, then one line per row, values separated
// by tabs, lines ending in CR LF, Windows-1252.
QByteArray DatevProtokollText(const QList<datev::FieldError>& table);

} // namespace bookkeeping
