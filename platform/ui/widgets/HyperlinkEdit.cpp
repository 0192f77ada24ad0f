/*
 * Turns a line edit into a link field: each text change runs urlOf, whose result decides underline
 * and colour, and a double click or Ctrl+click opens the link. Opening emits linkActivated first
 * and then asks the static hook, whose answer becomes the result.
 */
#include "platform/ui/widgets/HyperlinkEdit.h"

#include <QMouseEvent>
#include <QRegularExpression>

namespace ui {

HyperlinkEdit::HyperlinkEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &HyperlinkEdit::updateLook);
    updateLook();
}

QString HyperlinkEdit::urlOf(const QString& text)
{
    const QString t = text.trimmed();
    // A blank inside the text rules out a link; blanks around it were trimmed.
    if (t.isEmpty() || t.contains(QRegularExpression(QStringLiteral("\\s"))))
        return {};
    static const QRegularExpression scheme(
        QStringLiteral("^(https?|ftp|mailto):"), QRegularExpression::CaseInsensitiveOption);
    if (scheme.match(t).hasMatch())
        return t;
    static const QRegularExpression mail(QStringLiteral("^[^@/:]+@[^@/:]+\\.[^@/:]+$"));
    if (mail.match(t).hasMatch())
        return QStringLiteral("mailto:") + t;
    static const QRegularExpression host(QStringLiteral("^[\\w-]+(\\.[\\w-]+)+(/.*)?$"));
    if (host.match(t).hasMatch())
        return QStringLiteral("http://") + t;
    return {};
}

bool HyperlinkEdit::openLink()
{
    const QString u = url();
    if (u.isEmpty())
        return false;
    emit linkActivated(u);
    return openUrlHook ? openUrlHook(u) : false;
}

void HyperlinkEdit::updateLook()
{
    QFont f = font();
    f.setUnderline(!url().isEmpty());
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Text, url().isEmpty() ? QPalette().color(QPalette::Text) : QColor(0, 0, 255));
    setPalette(p);
}

void HyperlinkEdit::mousePressEvent(QMouseEvent* e)
{
    // If no link was opened, the click goes on to the line edit, which places the cursor as usual.
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier) && openLink())
        return;
    QLineEdit::mousePressEvent(e);
}

void HyperlinkEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && openLink())
        return;
    QLineEdit::mouseDoubleClickEvent(e);
}

} // namespace ui
