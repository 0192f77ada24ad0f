#pragma once
// The dialog of a series pattern: how often an entry repeats and when the series ends.
#include "velmaro/calendar/uKalenderSerie.h"

#include "platform/ui/core/DialogBase.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QRadioButton;
class QSpinBox;

namespace calendar {

class TFormSerienmuster : public ui::DialogBase
{
    Q_OBJECT
public:
    // start: the first occurrence, which the defaults follow
    TFormSerienmuster(const std::optional<Recurrence>& rule, const QDate& start, QWidget* parent = nullptr);

    Recurrence recurrence() const;

    QRadioButton *rbTaeglich = nullptr, *rbWoechentlich = nullptr, *rbMonatlich = nullptr, *rbJaehrlich = nullptr;
    QSpinBox* seInterval = nullptr;
    QCheckBox* cbTage[7] = {};
    QRadioButton *rbMonatstag = nullptr, *rbWochentag = nullptr;
    QComboBox *cbOrdinal = nullptr, *cbWochentag = nullptr;
    QRadioButton *rbKeinEnde = nullptr, *rbEndetNach = nullptr, *rbEndetAm = nullptr;
    QSpinBox* seAnzahl = nullptr;
    QDateEdit* deEndetAm = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;

private:
    void frequencyChanged();

    QDate start_;
    QWidget* tage_ = nullptr;
    QWidget* monat_ = nullptr;
};

} // namespace calendar
