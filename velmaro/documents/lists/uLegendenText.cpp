#include "velmaro/documents/lists/uLegendenText.h"

QString LegendenText(const QList<QPair<QColor, QString>>& legende)
{
    // a name holds together; between the states the line may break
    auto fest = [](const QString& t) { return t.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")); };
    QString text = fest(QStringLiteral("Symbolerklärung:"));
    for (const auto& [farbe, name] : legende)
        text += QStringLiteral(" &nbsp; <span style=\"color:%1\">&#9679;</span>&nbsp;%2").arg(farbe.name(), fest(name));
    return text;
}
