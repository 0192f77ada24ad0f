#pragma once
// The one exception of the report engine: loaders, renders and outputs throw it with the
// file concerned, the place in it (line and column, 0 when none) and a German message.
#include <QString>

#include <stdexcept>

namespace report {

class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message, const QString& file = QString(), int line = 0, int column = 0);

    const QString& message() const { return message_; }
    const QString& file() const { return file_; }
    int line() const { return line_; }
    int column() const { return column_; }
    // message with file and place, as shown to the user
    QString text() const;

private:
    QString message_, file_;
    int line_, column_;
};

} // namespace report
