#pragma once
// Values of the booking and debtor records in the conventions of the DATEV record
// interface: the character filter for texts, the document-number rule, amounts in cents,
// dates as "dmm", the tax key as two digits, the version and accounting-number fields.
#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace bookkeeping {

// Keeps the characters DATEV accepts in texts (digits, blank, A-Z, a-z, umlauts except ß,
// and -!#$%&()*./:;?@+<=>§€); every other character is dropped.
QString DatevZeichenFilter(QStringView text);

// The value of a record column as the writer takes it; nothing for a null value. Dates give
// "dmm", decimals the amount in cents ("0" pattern), whole numbers their decimal text
// (DATEVVATKEY two digits, "00" below 1), texts the filtered text (REFERENCENO: of its first
// 12 characters only A-Z, a-z, 0-9 and $%&*+-/; ACCOUNTING_TEXT: 30 characters; VATID:
// without blanks, 15 characters).
std::optional<QString> ExtractDatevString(const QString& column, const QVariant& value);

// "1,<len>,<len>,SELF"
QString DatevVersionskennzeichen(int accountLength);
// prefix ("0001", "0189", "0099") followed by the two-digit year of the date
QString DatevAbrechnungsnummer(const QString& prefix, QDate from);

} // namespace bookkeeping
