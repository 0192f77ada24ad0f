/*
 * Orders text through one lazily built collator per thread, which both the comparison and the sort
 * keys use, so the two agree.
 */
#include "platform/rtl/GermanCollation.h"

#include <QLocale>

namespace rtl {

const QCollator& germanCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        // Digits compare as characters: "10" comes before "9".
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

int germanCompare(const QString& a, const QString& b)
{
    const int c = germanCollator().compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QCollatorSortKey germanSortKey(const QString& s)
{
    return germanCollator().sortKey(s);
}

} // namespace rtl
