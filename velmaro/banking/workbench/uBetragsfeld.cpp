/*
 * Builds the input field for money amounts and settles which currency symbol it carries and on
 * which side. The field takes the side from the display format, so a non-empty Preisformat steers
 * it too.
 */
#include "velmaro/banking/workbench/uBetragsfeld.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include <QDoubleSpinBox>

namespace banking {

QString Waehrungssymbol()
{
    const QString w = zahlungsdialoge::Waehrung().trimmed();
    return w.isEmpty() ? QStringLiteral("EUR") : w;
}

QString Waehrungsformat()
{
    if (!Preisformat.isEmpty())
        return Preisformat;
    const QString w = Waehrungssymbol();
    return w.compare(QLatin1String("chf"), Qt::CaseInsensitive) == 0 ? w + QStringLiteral(" #,##0.00")
                                                                     : QStringLiteral("#,##0.00 ") + w;
}

QDoubleSpinBox* BetragsfeldAnlegen(QWidget* parent, const QString& name)
{
    auto* f = ui::make<QDoubleSpinBox>(parent, name);
    f->setLocale(rtl::GermanLocale());
    f->setGroupSeparatorShown(true);
    f->setDecimals(2);
    f->setRange(-999999999.99, 999999999.99);
    f->setButtonSymbols(QAbstractSpinBox::NoButtons);
    f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QString w = Waehrungssymbol();
    // A format beginning with the symbol, such as "CHF #,##0.00", puts it before the number; with
    // "#,##0.00 EUR" it goes behind.
    if (Waehrungsformat().startsWith(w))
        f->setPrefix(w + u' ');
    else
        f->setSuffix(u' ' + w);
    return f;
}

} // namespace banking
