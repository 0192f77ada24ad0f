#pragma once
// An edit for web and mail addresses: it shows its text as a link and opens it on
// Ctrl+click or double click (through openUrlHook, which the desktop layer fills).
#include <QLineEdit>

#include <functional>

namespace ui {

class HyperlinkEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HyperlinkEdit(QWidget* parent = nullptr);
    // the address the text stands for: "www.firma.de" -> "http://www.firma.de",
    // "info@firma.de" -> "mailto:info@firma.de"; empty when the text is none
    static QString urlOf(const QString& text);
    QString url() const { return urlOf(text()); }
    // opens the address; false when there is none or nobody can open it
    bool openLink();

    static inline std::function<bool(const QString& url)> openUrlHook;

signals:
    void linkActivated(const QString& url);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void updateLook();
};

} // namespace ui
