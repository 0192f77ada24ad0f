/*
 * Builds one text from message, file and place: the constructor hands it to the base for what(),
 * and text() composes it again from the kept parts, so both read alike.
 */
#include "platform/report/Error.h"

namespace report {

namespace {
QString compose(const QString& message, const QString& file, int line, int column)
{
    QString t;
    if (!file.isEmpty())
        t = file + QStringLiteral(": ");
    if (line > 0)
        t += QStringLiteral("Zeile %1, Spalte %2: ").arg(line).arg(column);
    return t + message;
}
} // namespace

Error::Error(const QString& message, const QString& file, int line, int column)
    : std::runtime_error(compose(message, file, line, column).toStdString())
    , message_(message)
    , file_(file)
    , line_(line)
    , column_(column)
{
}

QString Error::text() const
{
    return compose(message_, file_, line_, column_);
}

} // namespace report
