#pragma once
// Pieces both tools' windows share: the header picture and the progress bars.
#include "tools/common/uLaufAnzeige.h"
#include "tools/common/uToolsCommon.h"

#include <QPixmap>

class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tools {

inline constexpr int KopfbildBreite = 385;
inline constexpr int KopfbildHoehe = 49;

// The edition's picture file when it has one, else the built-in banner with the title.
QPixmap Kopfbild(const TToolsCommon& tools, const QString& title);

// A progress bar without text, named.
QProgressBar* NeuerBalken(QWidget* parent, const char* name);
// Range 0 to maximum at 0; byte counts beyond the bar's int range are scaled.
void BalkenBereich(QProgressBar* bar, qint64 maximum);
// Position in the bar's own units (-1: one step).
void BalkenPosition(QProgressBar* bar, qint64 position);

// The display of a run that goes to the two bars and their labels; cancelled tells whether
// the user asked to stop (called after waiting events have been handled).
TLaufAnzeige BalkenAnzeige(
    QLabel* stepLabel, QProgressBar* step, QLabel* totalLabel, QProgressBar* total, std::function<bool()> cancelled);

// The controls both windows have, named as the windows name them.
struct TFensterSteuerung
{
    QLabel* ImageHeader = nullptr;
    QLineEdit* RzEditBackupPath = nullptr; // read-only; the last backup folder, else the home folder
    QPushButton* RzButton1 = nullptr; // "..."
    QLabel* LabelPartProgress = nullptr;
    QProgressBar* pbMainPart = nullptr;
    QLabel* LabelTotalProgress = nullptr;
    QProgressBar* pbMainTotal = nullptr;
    QPushButton* btnBackup = nullptr;
    QPushButton* btnCancel = nullptr; // "Schließen"

    // After a run: the folder row and the start button usable again, the bars and labels back
    // to their resting texts.
    void LaufZuruecksetzen();
};

// Lays out a tool's window: header picture, title, instruction lines and the folder row; then
// what middle adds; then both bars with their labels and the start and close buttons.
TFensterSteuerung BaueFenster(QDialog& window, const TToolsCommon& tools, const QString& title,
    const QString& instructions, const QString& startText, const std::function<void(QVBoxLayout*)>& middle);

} // namespace tools
