#pragma once
// The dialog "Neue Vorlage anlegen...": a new document template as a copy of another one of
// the same category, under a new base name and in one of the languages 01 to 07.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/output/uVorlagenAblage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
namespace ui {
class GradientPanel;
}

namespace output {

class TFormNewReportName : public ui::DialogBase
{
    Q_OBJECT
public:
    TFormNewReportName(TVorlagenKategorie kategorie, const QString& vorauswahl, QWidget* parent = nullptr);

    // the new template name once OK succeeded, else empty
    const QString& Ergebnis() const { return ergebnis_; }
    // the chosen language number (1 .. 7)
    int Sprache() const;

    QLabel *LabelName = nullptr, *LabelBasis = nullptr, *LabelSprache = nullptr;
    QLineEdit* EditName = nullptr;
    QComboBox* ComboBasis = nullptr;
    QRadioButton* RadioSprache[kNeueVorlagenSprachen] = {};
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;

protected:
    void FormShow() override;

private:
    void ComboBasisChange();
    void ActionOKExecute();
    void ActionAbbrechenExecute();

    TVorlagenKategorie kategorie_;
    QString vorauswahl_;
    QString ergebnis_;
    std::vector<VorlagenEintrag> basis_;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

// Shows the dialog for the category with `vorauswahl` chosen as the base and returns the new
// template name (base name, a point, two-digit language number), or an empty text.
QString GetNewReportName(TVorlagenKategorie kategorie, const QString& vorauswahl, QWidget* parent = nullptr);

} // namespace output
