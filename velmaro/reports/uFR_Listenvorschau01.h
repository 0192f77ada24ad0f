#pragma once
// The preview frame of a list: the template choice of the list folder, the list rendered
// into a viewer (or the no-data page when the list has no row), paging and zoom, and the
// commands on the shown list: print, fax, mail, PDF and spreadsheet export, page set-up
// and the template designer.
#include "platform/report/data/Pipeline.h"
#include "platform/report/layout/RenderedDocument.h"
#include "platform/report/model/Template.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace report {
class PreviewWidget;
}

class TFR_Listenvorschau01 : public QWidget
{
    Q_OBJECT
public:
    explicit TFR_Listenvorschau01(QWidget* parent = nullptr);
    ~TFR_Listenvorschau01() override;

    // the templates of list folder `listenNummer` of the current client database
    void FuelleVorlagenComboBox(const QString& listenNummer);
    // loads "<display name>.<language>" of the list folder; false when it cannot be loaded
    bool LadeVorlage(const QString& vorlage);
    // loads the no-data template of folder "00" (the built-in page when the file is missing)
    bool LadeVorlageNoData(const QString& vorlage);
    // the caller's pipelines; the first is the list's own
    void PipelinesSetzen(report::PipelineSet pipelines);
    bool HatDaten() const;
    // renders the list (or the no-data page) and sets navigation and, when `ersteAnzeige`,
    // the initial zoom; false when nothing could be rendered
    bool Anzeigen(bool ersteAnzeige);
    // renders again after the caller's data changed
    void FrameAktualisieren();

    bool VorlageGeladen() const { return liste_.has_value(); }
    const report::RenderedDocument& Dokument() const { return doc_; }
    QString Dokumentname() const { return dokumentname_; }
    QString VorlagenDatei() const { return datei_; }
    int Prozent() const { return prozent_; }

    // the commands on the shown list
    void ZoomMinus();
    void ZoomPlus();
    void VorlageAnzeigenAufGanzerSeite();
    void VorlageAnzeigenAufSeitenBreite();
    void VorlageAnzeigen100Prozent();
    void ZurErstenSeiteGehen();
    void ZurVorherigenSeiteGehen();
    void ZurNaechstenSeiteGehen();
    void ZurLetztenSeiteGehen();
    void ZuSeitenNummerSpringen();
    void ZeigeSeiteEinrichtenDialog();
    void VorlageAlsPDFExportieren();
    void VorlageAlsXLSExportieren();
    void VorlageDrucken();
    void VorlageFaxen();
    bool ListeAlsEMailSenden();
    void VorlageBearbeiten();

    // opens an exported file with the program registered for it (tests replace it)
    static std::function<bool(const QString& datei)>& DateiOeffnen();

    report::PreviewWidget* ppViewerListenvorschau = nullptr;
    QComboBox* cxComboBoxVorlage = nullptr;
    QLabel* LabelVorlage = nullptr;
    QLineEdit* edtReportPageNumber = nullptr;
    QLabel* RzLabelAnzahlSeitenCaption = nullptr;
    QLabel* RzURLLabelVorlageBearbeiten = nullptr;
    QAction *ActionErsteSeite = nullptr, *ActionVorherigeSeite = nullptr, *ActionNaechsteSeite = nullptr,
            *ActionLetzteSeite = nullptr;
    QAction *ActionZoomMinus = nullptr, *ActionZoomPlus = nullptr, *ActionGanzeSeite = nullptr,
            *ActionSeitenbreite = nullptr, *Action100Prozent = nullptr;
    QAction *ActionDrucken = nullptr, *ActionFaxen = nullptr, *ActionEMail = nullptr, *ActionPDF = nullptr,
            *ActionExcel = nullptr, *ActionSeiteEinrichten = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void aufbauen();
    void AktiviereNavigation();
    void navigationNachSeite();
    void VorlageZoomAnpassen();
    void vorlageGewaehlt(int index);
    void pdfQualitaet(int dpi, int format);
    void rendern();

    struct Eintrag
    {
        QString anzeige; // display name
        QString vorlage; // "<display name>.<language>" of its own file
    };
    QString listenNummer_;
    QList<Eintrag> eintraege_;
    std::optional<report::Template> liste_; // the loaded list template
    std::optional<report::Template> noData_;
    bool zeigtNoData_ = false;
    QString datei_; // the list template's file
    QString dokumentname_;
    report::PipelineSet pipelines_;
    report::RenderedDocument doc_;
    int prozent_ = 100;
    int pdfDpi_ = 96;
    int pdfFarbtiefe_ = 24;
    bool laedt_ = false;
};
