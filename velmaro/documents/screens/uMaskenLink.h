#pragma once
// A link caption of the document screens ("Felder leeren", "(neu...)", "Mahnhistory..."): it
// shows its text as a link while enabled and as grey text while disabled, and reports a click
// through QLabel::linkActivated.
#include <QLabel>

class TMaskenLink : public QLabel
{
    Q_OBJECT
public:
    TMaskenLink(const QString& text, QWidget* parent = nullptr);

    const QString& linkText() const { return text_; }
    void setLinkText(const QString& text);

protected:
    void changeEvent(QEvent* e) override;

private:
    void zeigen();
    QString text_;
};
