#pragma once
// The password change of the logged-in user. The new password is stored as a salted hash.
#include "platform/ui/core/DialogBase.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
namespace ui {
class GradientPanel;
}

class TFormKennwortAendern : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormKennwortAendern(QWidget* parent = nullptr);

    QGroupBox* RzGroupBoxBenutzer;
    QLabel* LabelName;
    QLineEdit* EditName;
    QLabel* LabelLoginName;
    QLineEdit* EditLoginName;
    QGroupBox* RzGroupBoxKennwort;
    QLabel* LabelAltesKennwort;
    QLineEdit* EditAltesKennwort;
    QLabel* LabelNeuesKennwort;
    QLineEdit* EditNeuesKennwort;
    QLabel* LabelKennwortBestaetigung;
    QLineEdit* EditKennwortBestaetigung;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    // the stored password of the user (a password hash, or the plain text of an older
    // database that the next login replaces by a hash)
    QString GespeichertesKennwort;
    int BenutzerID = 0;

    void ActionOKExecute();
    void ActionAbbrechenExecute();

protected:
    void FormShow() override;
};

// Shows the password dialog for the logged-in user (AktuelleBenutzerID). Exceptions pass to
// the caller after the dialog is released.
void KennwortAendernAnzeigen();

// true when `eingabe` is the password stored as `gespeichert` (hash or older plain text;
// the comparison is exact, case matters)
bool KennwortStimmt(const QString& gespeichert, const QString& eingabe);
