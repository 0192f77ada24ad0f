#pragma once
// The dialog "Briefpapier gestalten...": the letter-paper layout, its texts, logo and print
// options in collapsible groups on the left, a live preview of the letterhead on an empty
// A4 page on the right.
#include "platform/report/layout/Report.h"
#include "platform/ui/core/DialogBase.h"
#include "velmaro/output/uBriefpapier.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace report {
class PreviewWidget;
}

namespace output {

class TFO_BriefpapierGestaltungDM;

// One collapsible group of the bar: a caption button and the group's fields below it.
class TBriefpapierGruppe : public QWidget
{
    Q_OBJECT
public:
    TBriefpapierGruppe(const QString& name, const QString& beschriftung, QWidget* parent);
    QWidget* Inhalt() const { return inhalt_; }
    QToolButton* Kopf() const { return kopf_; }
    bool Offen() const;
    void SetOffen(bool offen);
    // enabled groups have a white caption, disabled ones a silver one and are closed
    void SetAktiv(bool aktiv);
    // the caption's background, from one colour to the other
    void SetFarben(const QColor& von, const QColor& bis);

signals:
    void geoeffnet();

private:
    void stil();

    QToolButton* kopf_;
    QWidget* inhalt_;
    QColor von_ { 0x2b, 0x4f, 0x81 }, bis_ { 0x6b, 0x8f, 0xc1 };
    bool aktiv_ = true;
};

class TFO_BriefpapierGestaltung01 : public ui::DialogBase
{
    Q_OBJECT
public:
    static constexpr int kMinZoom = 25, kMaxZoom = 250, kZoomSchritt = 5;

    explicit TFO_BriefpapierGestaltung01(TFO_BriefpapierGestaltungDM& dm, QWidget* parent = nullptr);

    // Refreshes the preview with the flags of the letterhead fill; false when the fill failed.
    bool Aktualisieren(bool inhalt, bool optionen, bool logoGroesse);
    // lays the chosen layout under the preview page and enables the groups by its kind
    void LayoutWaehlen();
    void LogoLaden();
    void LogoEntfernen();
    int Zoom() const { return zoom_; }
    void SetZoom(int prozent);
    // Ctrl + mouse wheel
    void ZoomRad(int schritte);
    // the tags outlined in the preview
    const QList<int>& Umrandet() const { return umrandet_; }

    std::vector<TBriefpapierGruppe*> Gruppen;
    TBriefpapierGruppe *GruppeLayout = nullptr, *GruppeFirmenname = nullptr, *GruppeAnschrift = nullptr,
                       *GruppeLogo = nullptr, *GruppeAbsender = nullptr, *GruppeFusstexte = nullptr,
                       *GruppeOptionen = nullptr;
    QComboBox* ComboLayout = nullptr;
    QLineEdit *EditFirmenname = nullptr, *EditSlogan = nullptr, *EditStrasse = nullptr, *EditPlzOrt = nullptr,
              *EditTelefon1 = nullptr, *EditMobiltelefon = nullptr, *EditFax = nullptr, *EditAbsenderzeile = nullptr;
    QToolButton* ButtonSchriftart = nullptr;
    QFontComboBox* ComboSchriftart = nullptr;
    QSpinBox* SpinSchriftgroesse = nullptr;
    QLabel* ImageLogo = nullptr;
    QToolButton *ButtonLogoLaden = nullptr, *ButtonLogoEntfernen = nullptr;
    QPlainTextEdit *MemoFusszeileLinks = nullptr, *MemoFusszeileRechts = nullptr;
    QCheckBox *CheckFusszeile = nullptr, *CheckAbsenderzeile = nullptr, *CheckFalzmarke = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr, *ActionErweitert = nullptr;
    QAction *ActionGanzeSeite = nullptr, *ActionSeitenbreite = nullptr, *Action100 = nullptr,
            *ActionVerkleinern = nullptr, *ActionVergroessern = nullptr;
    report::PreviewWidget* Vorschau = nullptr;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    void FormClose(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void felderLaden();
    // writes a changed value into the row; true when it differed
    bool schreiben(const char* spalte, const QVariant& wert);
    void textFeld(QLineEdit* e, const char* spalte);
    struct Aufbau; // the tables of the group bar and the builder that walks them
    void gruppeGeoeffnet(TBriefpapierGruppe* g);
    void logoAnzeigen();
    void vorschauErzeugen();
    void zoomSchalter();
    QString iniDatei() const;
    void platzLaden();

    TFO_BriefpapierGestaltungDM& dm_;
    TBriefpapierUnterlage unterlage_;
    report::Report vorschauBericht_;
    QList<int> umrandet_;
    int zoom_ = 100;
    bool laedt_ = false;
};

} // namespace output
