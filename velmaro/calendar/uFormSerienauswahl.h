#pragma once
// The question asked for one entry of a series: open (or delete) only this entry or the
// whole series.
#include "platform/ui/core/DialogBase.h"

class QLabel;
class QRadioButton;

namespace calendar {

class TFormSerienauswahl : public ui::DialogBase
{
    Q_OBJECT
public:
    enum class Modus { Oeffnen, Loeschen };
    // subject: the entry's subject ("Unbenannt" when empty)
    TFormSerienauswahl(Modus modus, const QString& subject, QWidget* parent = nullptr);

    // the whole series was chosen
    bool serie() const;

    QLabel* LabelFrage = nullptr;
    QRadioButton *rbElement = nullptr, *rbSerie = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;
};

} // namespace calendar
