#pragma once
// The window "Report Vorlagen": the document templates of the client firm, one category at
// a time, in a preview filled with sample data; new, redesign, rename, delete and restore.
// Redesigning opens the report engine's designer on the shown template.
#include "platform/memtable/MemTable.h"
#include "platform/report/model/Template.h"
#include "platform/ui/core/DialogBase.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QToolBar;
class QToolButton;

class QLabel;

namespace report {
class DesignerWindow;
class PreviewWidget;
} // namespace report
namespace ui {
class GradientPanel;
}

namespace output {

class TFormReportVorlagen : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormReportVorlagen(QWidget* parent = nullptr);
    ~TFormReportVorlagen() override;

    // the category and its default template (the list is not rebuilt)
    void SetKategorie(TVorlagenKategorie k);
    TVorlagenKategorie Kategorie() const { return kategorie_; }
    const QString& StandardVorlage() const { return standard_; }
    // a category button's action: category, default, list rebuilt and default shown
    void KategorieWaehlen(TVorlagenKategorie k);

    // sample data, field offer and template list rebuilt; `vorlage` selected and shown
    void GetTemplates(const QString& vorlage, const QString& modus = QStringLiteral("PREVIEW"));
    // loads R/n/cc/<vorlage>.rtm and shows it ("PREVIEW") or prints it (any other mode)
    void ShowSelectedReport(const QString& vorlage, const QString& modus = QStringLiteral("PREVIEW"));
    // the test before the designer saves the template: false refuses the save
    bool CheckTemplate(report::Template& t);

    // the shown template and its name
    const report::Template& Vorlage() const { return vorlage_; }
    const QString& VorlagenName() const { return vorlagenName_; }
    // the window's copy of the report record with the sample rows
    const memtable::Table& Krel() const { return krel_; }

    // the toolbar actions (menu items of the buttons)
    void NeueVorlage();
    void VorlageBearbeiten();
    void VorlageLoeschen();
    void VorlageWiederherstellen();
    void VorlageUmbenennen();
    void Zoom(int prozent);
    // the zoom of the view buttons (50 .. 100; the wheel goes up to 150)
    int ZoomProzent() const { return zoom_; }

    // whether the employee contact fields are offered (the application switch by default)
    std::function<bool()> MitarbeiterKontaktdatenAnbieten;
    // runs the designer on the shown template (shows it and waits until it closed); tests
    // replace it to work the designer without an event loop
    static std::function<void(report::DesignerWindow&)>& DesignerAusfuehren();
    // the designer's window-state file "Vorlagendesigner.ini" in the settings folder
    static QString DesignerEinstellungsDatei();
    // the window's size and place "FormReportVorlagen.ini" in the settings folder
    static QString EinstellungsDatei();

    QToolBar *ToolbarKategorien = nullptr, *ToolbarBearbeiten = nullptr, *ToolbarAnsicht = nullptr;
    QToolButton* KategorieKnopf[7] = {};
    QAction *ActionNeu = nullptr, *ActionBearbeiten = nullptr, *ActionLoeschen = nullptr,
            *ActionWiederherstellen = nullptr, *ActionUmbenennen = nullptr;
    QAction *ActionGanzeSeite = nullptr, *ActionSeitenbreite = nullptr, *Action100 = nullptr,
            *ActionVerkleinern = nullptr, *ActionVergroessern = nullptr;
    QAction *ActionErsteSeite = nullptr, *ActionSeiteZurueck = nullptr, *ActionSeiteVor = nullptr,
            *ActionLetzteSeite = nullptr, *ActionSchliessen = nullptr;
    QComboBox* ComboVorlagen = nullptr;
    QLineEdit* EditSeite = nullptr;
    report::PreviewWidget* ppViewer = nullptr;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
    void FormShow() override;
    void FormClose(int result) override;

private:
    void musterdatenLaden();
    void seitenKnoepfe();
    void zoomKnoepfe();
    void leistenAktiv(bool an);
    bool designerSchliessenFrage(report::DesignerWindow& w);
    QString vorlagenDatei(const QString& vorlage) const;

    TVorlagenKategorie kategorie_ = TVorlagenKategorie::Rechnungen;
    QString standard_, vorlagenName_;
    report::Template vorlage_;
    memtable::Table krel_;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
    bool listeAktiv_ = true; // cleared while the list is rebuilt
    int zoom_ = 50;
};

// Opens the window on a category ("01" .. "07") and a template (empty: the category's
// default) and shows it modally.
void ReportVorlagenZeigen(const QString& vorlage, const QString& kategorie);

} // namespace output
