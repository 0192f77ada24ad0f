/*
 * Turns German number and date text into values and back for two line edits. The number edit keeps
 * its number in value_, apart from the text: setValue and setDisplayFormat redraw from it, gaining
 * focus swaps the display text for the edit text, and losing focus reads the text back and formats
 * it again. The date edit holds no value of its own and parses its text whenever the value is
 * asked for.
 */
#include "platform/ui/data/DbNumberEdit.h"

#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/BalloonHint.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>

namespace ui {

DbNumberEdit::DbNumberEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void DbNumberEdit::setDisplayFormat(const QString& f)
{
    format_ = f;
    showValue(hasFocus());
}

QVariant DbNumberEdit::value(bool* ok) const
{
    if (ok)
        *ok = true;
    const QString t = text().trimmed();
    if (t.isEmpty())
        return {};
    // Returning the stored number keeps digits the format does not show: if 2.346 is shown as
    // 2,35, the result is still 2.346. The isValid test matters because an empty value_ converts
    // to 0, so a typed zero would otherwise come back as NULL.
    if (t == rtl::FormatFloat(format_, value_.toDouble()) && value_.isValid())
        return value_; // still the shown value
    const auto v = rtl::StrToFloatGerman(t);
    if (!v) {
        if (ok)
            *ok = false;
        return {};
    }
    return *v;
}

void DbNumberEdit::setValue(const QVariant& v)
{
    value_ = v.isNull() ? QVariant() : QVariant(v.toDouble());
    showValue(hasFocus());
}

void DbNumberEdit::showValue(bool forEdit)
{
    if (!value_.isValid()) {
        setText(QString());
        return;
    }
    const double v = value_.toDouble();
    // For editing, decimals_ wins over the format; for display, a set format wins over decimals_.
    // With decimals_ 2 the pattern built here is "0.00".
    if (forEdit)
        setText(decimals_ >= 0 ? rtl::FormatFloatForEdit(QStringLiteral("0.") + QString(decimals_, u'0'), v)
                               : rtl::FormatFloatForEdit(format_, v));
    else
        setText(decimals_ >= 0 && format_.isEmpty()
                ? rtl::FormatFloat(QStringLiteral("0.") + QString(decimals_, u'0'), v)
                : rtl::FormatFloat(format_, v));
}

void DbNumberEdit::focusInEvent(QFocusEvent* e)
{
    // setText clears the modified flag, so a set flag means typed text that could not be read when
    // the focus left. It stays for correction instead of being replaced by value_.
    if (!isModified())
        showValue(true);
    QLineEdit::focusInEvent(e);
    // a click places the cursor when the button goes up; the number is selected after it
    selectOnRelease_ = e->reason() == Qt::MouseFocusReason;
    if (!selectOnRelease_ && e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        selectAll();
}

void DbNumberEdit::mouseReleaseEvent(QMouseEvent* e)
{
    QLineEdit::mouseReleaseEvent(e);
    // the click that brought the focus selects the number, a drag keeps its own selection
    if (selectOnRelease_ && !hasSelectedText())
        selectAll();
    selectOnRelease_ = false;
}

bool DbNumberEdit::isNumberCharacter(QChar c)
{
    return c.isDigit() || c == u',' || c == u'.' || c == u'-' || c == u'+';
}

void DbNumberEdit::keyPressEvent(QKeyEvent* e)
{
    selectOnRelease_ = false;
    const QString t = e->text();
    const bool befehl = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Characters that do not print pass the test, so Backspace and Return reach the base class, as
    // do key presses with Ctrl, Alt or Meta.
    bool zahl = true;
    for (QChar c : t)
        zahl = zahl && (!c.isPrint() || isNumberCharacter(c));
    if (!befehl && !isReadOnly() && !zahl) {
        if (!refusal_) {
            refusal_ = new BalloonHint(this);
            refusal_->setObjectName(QStringLiteral("BalloonHintNurZahlen"));
        }
        refusal_->showFor(this, QStringLiteral("Ungültige Eingabe"),
            QStringLiteral("In diesem Feld ist nur eine Zahl möglich."), Icon::Warning);
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DbNumberEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e); // editingFinished: a bound field writes the value first
    bool ok = false;
    const QVariant v = value(&ok);
    if (ok) {
        value_ = v;
        showValue(false);
    }
}

DbDateEdit::DbDateEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

std::optional<QDate> DbDateEdit::parse(const QString& text, const QDate& today)
{
    const QString t = text.trimmed();
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.?(\\d{2}|\\d{4})?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}|\\d{4})$"));
    QRegularExpressionMatch m = dotted.match(t);
    if (!m.hasMatch())
        m = compact.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const int d = m.captured(1).toInt(), mo = m.captured(2).toInt();
    int y = today.year();
    // Without a third group, as in "14.12.", the year of today is used. Two digits split at 50: 49
    // becomes 2049 and 50 becomes 1950.
    if (m.lastCapturedIndex() >= 3 && !m.captured(3).isEmpty()) {
        y = m.captured(3).toInt();
        if (m.captured(3).size() == 2)
            y += y < 50 ? 2000 : 1900; // two-digit years as the German locale reads them
    }
    // The patterns only check digit counts; QDate rejects days such as 31.02.
    const QDate date(y, mo, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QVariant DbDateEdit::value(bool* ok) const
{
    if (ok)
        *ok = true;
    if (text().trimmed().isEmpty())
        return {};
    const auto d = parse(text());
    if (!d) {
        if (ok)
            *ok = false;
        return {};
    }
    return *d;
}

void DbDateEdit::setValue(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        setText(QString());
    else
        setText(rtl::DateToStr(v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate()));
}

} // namespace ui
