#pragma once
// Text order as German users expect it in lists (umlauts beside their base letters,
// "ß" as "ss", capitals beside small letters), independent of the process locale.
#include <QCollator>
#include <QString>

namespace rtl {

// the collator of the German locale (one per thread)
const QCollator& germanCollator();
// <0, 0, >0 like strcmp
int germanCompare(const QString& a, const QString& b);
// a key whose comparison gives the same order as germanCompare (for sorting many rows)
QCollatorSortKey germanSortKey(const QString& s);

} // namespace rtl
