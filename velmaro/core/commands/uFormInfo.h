#pragma once
// The information dialog (version, supplier's contact block, the service console's link)
// and the version information.
#include "platform/ui/core/DialogBase.h"

class QLabel;
namespace ui {
class LinkLabel;
class Shape;
}

// the version text of both dialogs: the application's long name, " Edition 2007" and the build
QString VersionsText();

class TFormInfo : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormInfo(QWidget* parent = nullptr);

    QLabel* ImageHintergrund;
    QLabel* ImageTop;
    QLabel* ImageLogo;
    ui::Shape *ShapeRahmenOben, *ShapeRahmenLinks, *ShapeRahmenRechts, *ShapeRahmenUnten;
    QLabel* LabelVersion;
    QWidget* PanelKontakt;
    QLabel *LabelLINE1, *LabelLINE2, *LabelLINE3, *LabelPHONE, *LabelFAX;
    ui::LinkLabel* RzURLLabelEMAIL;
    ui::LinkLabel* RzURLLabelINTERNET;
    ui::LinkLabel* RzURLLabel1;
    QAction* RzBitBtn2;
    // the links' targets
    QString EmailZiel, InternetZiel;

    // background, frame colour and the contact block from section "GENERAL" of the layout file
    void Kontaktadresse();
    // "Direktfunktion": the service console; only with the settings right
    void RzURLLabel1Click();
    void RzBitBtn2Click();

protected:
    void FormCreate() override;
    void FormShow() override;
};

class TFormVersionsInfo : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormVersionsInfo(QWidget* parent = nullptr);

    ui::Shape* ShapeRahmen;
    QLabel* ImageTop;
    QLabel* ImageLogo;
    QLabel* LabelVersion;
    QAction* RzBitBtn2;

    void ModuleSetzen();
    void RzBitBtn2Click();

protected:
    void FormShow() override;
};

void ShowInfo();
void ShowVersionsInfo();
