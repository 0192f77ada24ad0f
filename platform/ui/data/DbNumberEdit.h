#pragma once
// Number and date edits: a number shows its display format ("1.234,50 €") and, while
// focused, its edit text ("1234,50"); a date edit reads "14.12.2026", "14.12.26", "141226"
// and keeps NULL for empty text.
#include <QDate>
#include <QLineEdit>
#include <QVariant>

#include <optional>

namespace ui {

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

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void showValue(bool forEdit);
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
