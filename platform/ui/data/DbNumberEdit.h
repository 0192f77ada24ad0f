#pragma once
// Number and date edits: a number shows its display format ("1.234,50 €") and, while
// focused, its edit text ("1234,50"), selected as a whole however the focus came (the first
// digit typed replaces the number); a key that cannot belong to a number is refused with a
// balloon that says so. A date edit reads "14.12.2026", "14.12.26", "141226" and keeps NULL
// for empty text.
#include <QDate>
#include <QLineEdit>
#include <QVariant>

#include <optional>

namespace ui {

class BalloonHint;

class DbNumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DbNumberEdit(QWidget* parent = nullptr);
    void setDisplayFormat(const QString& f);
    const QString& displayFormat() const { return format_; }
    void setDecimals(int d) { decimals_ = d; } // -1: as the value has them
    // the value (invalid for empty text); *ok false when the text is no number
    QVariant value(bool* ok = nullptr) const;
    void setValue(const QVariant& v);

    // the balloon of a refused key (nullptr until the first)
    BalloonHint* refusal() const { return refusal_; }
    static bool isNumberCharacter(QChar c);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void showValue(bool forEdit);
    BalloonHint* refusal_ = nullptr;
    bool selectOnRelease_ = false;
    QString format_;
    int decimals_ = -1;
    QVariant value_;
};

class DbDateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget* parent = nullptr);
    QVariant value(bool* ok = nullptr) const; // a QDate, invalid QVariant for empty text
    void setValue(const QVariant& v);
    // reads German date input; nullopt when it is no date
    static std::optional<QDate> parse(const QString& text, const QDate& today = QDate::currentDate());
};

} // namespace ui
