#pragma once
// The window that shows a run log of the backup and restore tools, and saving a run log.
#include <QDateTime>
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace tools {

class TFormFehlerProtokoll : public QDialog
{
    Q_OBJECT
public:
    explicit TFormFehlerProtokoll(QWidget* parent = nullptr);

    // "qvb" + date and time + ".log", e.g. qvb20310305-093007.log
    static QString HoleDateiName(const QDateTime& when = QDateTime::currentDateTime());

    void setLines(const QStringList& lines);
    QStringList lines() const;
    // "Speichern...": asks for a file in the program's "Logs" folder and writes the lines there.
    void RzButton2Click();

    QPlainTextEdit* RzMemo1 = nullptr;
    QPushButton* RzButton2 = nullptr; // "Speichern..."
    QPushButton* RzButton1 = nullptr; // "Schließen"
};

namespace uFO_FehlerProtokoll {
// Shows the lines in the log window, modally.
void Anzeigen(const QStringList& lines);
// Writes the lines to folder + HoleDateiName() (the folder is created when missing); true when written.
bool Speichern(const QStringList& lines, const QString& folder, const QDateTime& when = QDateTime::currentDateTime());
// Writes the lines to a file (UTF-8, one line each).
bool SchreibeDatei(const QStringList& lines, const QString& file);
} // namespace uFO_FehlerProtokoll

} // namespace tools
