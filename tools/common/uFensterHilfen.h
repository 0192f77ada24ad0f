#pragma once
// Pieces both tools' windows share: the header picture and the progress bars.
#include "tools/common/uLaufAnzeige.h"
#include "tools/common/uToolsCommon.h"

#include <QPixmap>

class QLabel;
class QProgressBar;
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

} // namespace tools
