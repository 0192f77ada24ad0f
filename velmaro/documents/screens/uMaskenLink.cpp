/*
 * Keeps the plain caption and rebuilds the label's rich text from it when the caption or the
 * enabled state changes.
 */
#include "velmaro/documents/screens/uMaskenLink.h"

#include <QEvent>

TMaskenLink::TMaskenLink(const QString& text, QWidget* parent)
    : QLabel(parent)
    , text_(text)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    zeigen();
}

void TMaskenLink::setLinkText(const QString& text)
{
    text_ = text;
    zeigen();
}

void TMaskenLink::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        zeigen();
    QLabel::changeEvent(e);
}

void TMaskenLink::zeigen()
{
    // line breaks of the caption become breaks of the link
    QString html = text_.toHtmlEscaped();
    // Replaced only after the escaping, which would otherwise turn the inserted tags into visible
    // text: "A\r\nB" becomes "A<br>B".
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    setText(isEnabled() ? QStringLiteral("<a href=\"#\">") + html + QStringLiteral("</a>") : html);
}
