#pragma once
// The question for the cut-off date before customers, suppliers or articles that were not
// used since then are archived.
#include "velmaro/core/mainwindow/uFussDialog.h"

#include <QDate>

#include <functional>

class QDateEdit;
class QLabel;
namespace ui {
class GradientPanel;
}

class TFormDatenArchivierenDatum : public TFussDialog
{
    Q_OBJECT
public:
    explicit TFormDatenArchivierenDatum(QWidget* parent = nullptr);

    QLabel* LabelKunden;
    QLabel* LabelLieferanten;
    QLabel* LabelArtikel;
    QLabel* LabelParamName;
    QDateEdit* RzDateTimeEditDate;
    QLabel* Label1;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
};

// Each shows the dialog with its own explanation, preset to today minus 365 days. 1 and the
// chosen date after OK; 255 and an invalid date (0) otherwise.
int KundenArchivierungsDatum(QDate& datum);
int LieferantenArchivierungsDatum(QDate& datum);
int ArtikelArchivierungsDatum(QDate& datum);

// Today as the dialogs see it (the system date; a test sets its own clock).
std::function<QDate()>& ArchivierungsHeute();
