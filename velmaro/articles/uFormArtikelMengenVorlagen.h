#pragma once
// The quantity formula templates to choose from: a tree of folders and templates whose
// inputs A to E and formula an article takes over, extended and renamed by the user.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/articles/uArtikelMengenVorlagenDatei.h"

#include <array>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
namespace ui {
class GradientPanel;
}

class TFormArtikelMengenVorlagen : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormArtikelMengenVorlagen(QWidget* parent = nullptr);

    void BaumSetzen(const TVorlagenBaum& baum);
    // the tree with the detail fields written into the focused node
    TVorlagenBaum Baum();
    // the focused node's data (detail fields included); a folder when none is focused
    TTreeData Fokussiert();
    // a new child of the selected node (top level without one): a template or a folder
    void Neu(bool vorlage);
    void Umbenennen();
    void Loeschen();

    QTreeView* VirtualStringTreeArtikelMengenVorlagen;
    QStandardItemModel* Modell;
    QWidget* PanelDetails;
    std::array<QLineEdit*, 5> EditBezeichnung {};
    std::array<QDoubleSpinBox*, 5> EditWert {};
    std::array<QCheckBox*, 5> CheckBoxEingabe {};
    QLineEdit* EditFormel;
    QPushButton* ButtonUmbenennen;
    QPushButton* ButtonNeu;
    QPushButton* ButtonLoeschen;
    QAction* ActionOrdner;
    QAction* ActionVorlage;
    QAction* ActionUebernehmen;
    QAction* ActionAbbrechen;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;

protected:
    void FormShow() override;

private:
    void fokusWechsel(QStandardItem* alt, QStandardItem* neu);
    void detailsZurueckschreiben(QStandardItem* item);
    void aussehen(QStandardItem* item);
    QStandardItem* knotenAnlegen(const TVorlagenKnoten& knoten);
    QStandardItem* fokus() const;
};

// The templates of the file at pfad (the program folder's file when empty): 1 with the
// focused template's inputs and formula in vorlage (its Name stays) and the tree saved;
// 0 cancelled (the file as it was, written with the default tree when it was missing);
// 255 after an error (shown; the file unchanged).
short ArtikelMengenVorlagenHolen(TTreeData& vorlage, const QString& pfad = {});
