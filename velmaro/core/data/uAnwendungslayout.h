#pragma once
// The edition layout: names, colours, gradient and header/footer pictures of the
// installation's branding, kept in section "LAYOUT" of the layout file "qvc.dll" (an INI
// file) in the program folder.
#include <QString>

#include <functional>

enum TGradientDirection {
    gdDiagonalUp,
    gdDiagonalDown,
    gdHorizontalEnd,
    gdHorizontalCenter,
    gdHorizontalBox,
    gdVerticalEnd,
    gdVerticalCenter,
    gdVerticalBox,
    gdSquareBox,
    gdBigSquareBox
};
QString GradientDirectionName(TGradientDirection d);
// false when the name is none of the values (case-sensitive)
bool GradientDirectionAusName(const QString& name, TGradientDirection& d);

class TAnwendungslayout
{
public:
    static constexpr const char* StandardNameLang = "Velmaro Business Software";
    static constexpr const char* StandardNameKurz = "Velmaro";

    QString AnwendungsnameLang = QString::fromLatin1(StandardNameLang);
    QString AnwendungsnameKurz = QString::fromLatin1(StandardNameKurz);
    int Farbe_FormBorderStyleNone_RahmenFarbe = 8080437;
    int Farbe_Gridzeilen_Gerade = 15133934;
    int Farbe_Gridzeilen_Ungerade = 15726583;
    int Farbe_Gridhintergrund = 15133934;
    int Farbe_GridHeaderUndFooter = 15726583;
    int Farbe_FormHintergrund = 15133934;
    int Farbe_Panels = 15133934;
    int Farbe_BackgroundFrameHeaderStart = 8080437;
    int Farbe_BackgroundFrameHeaderEnd = 15454411;
    int Farbe_ReportViewerHintergrundStart = 15454411;
    int Farbe_ReportViewerHintergrundEnd = 8080437;
    TGradientDirection GradientDirection = gdDiagonalUp;
    bool ShowTopImage = false;
    bool ShowFooterImage = false;
    int Farbe_FontFrameCaption = 16777215;
    QString FileTopImage;
    QString FileFooterImage;
    int Farbe_FontTop = 16777215;
    int Farbe_FontFooter = 16777215;
    bool ZeigeParvelinLogo = true;

    static QString LayoutDatei(); // program folder + "qvc.dll"
    void Laden();
    void Speichern();

    // The main window loads its header and footer pictures from a file (set while it
    // exists); a load error is its own affair.
    static std::function<void(const QString& datei)>& HauptfensterKopfbildLaden();
    static std::function<void(const QString& datei)>& HauptfensterFussbildLaden();
};
