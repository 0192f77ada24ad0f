/*
 * Loads and saves the look of the application, that is names, colours, gradient and header and
 * footer pictures, as entries of one LAYOUT section. Laden fills the members, using built-in
 * values for missing names and colours, and hands existing pictures to two callbacks that the main
 * window side can set. Speichern writes a part of these members back in a form Laden can read. The
 * gradient is stored by name, and two helper functions translate between name and enum value.
 */
#include "velmaro/core/data/uAnwendungslayout.h"

#include "platform/rtl/ProgramFolder.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QFileInfo>

namespace {
// The position is the enum value: GradientDirectionName indexes with int(d) and
// GradientDirectionAusName casts the index back. The order must match TGradientDirection, and a
// new entry also needs the loop limit of 10 raised.
const char* const Namen[] = { "gdDiagonalUp", "gdDiagonalDown", "gdHorizontalEnd", "gdHorizontalCenter",
    "gdHorizontalBox", "gdVerticalEnd", "gdVerticalCenter", "gdVerticalBox", "gdSquareBox", "gdBigSquareBox" };
const QString Abschnitt = QStringLiteral("LAYOUT");
} // namespace

QString GradientDirectionName(TGradientDirection d)
{
    return QString::fromLatin1(Namen[int(d)]);
}

// The comparison is exact, including case. For an unknown name d is left untouched, so the caller
// must look at the result first.
bool GradientDirectionAusName(const QString& name, TGradientDirection& d)
{
    for (int i = 0; i < 10; ++i)
        if (name == QLatin1String(Namen[i])) {
            d = TGradientDirection(i);
            return true;
        }
    return false;
}

// Despite its ending the file is read and written as INI text by Laden and Speichern.
QString TAnwendungslayout::LayoutDatei()
{
    return rtl::programFile(QStringLiteral("qvc.dll"));
}

// Returns a reference to a static that starts empty, so callers install the handler by assigning
// to the result. To have an effect it must be set before Laden runs.
std::function<void(const QString&)>& TAnwendungslayout::HauptfensterKopfbildLaden()
{
    static std::function<void(const QString&)> f;
    return f;
}

std::function<void(const QString&)>& TAnwendungslayout::HauptfensterFussbildLaden()
{
    static std::function<void(const QString&)> f;
    return f;
}

void TAnwendungslayout::Laden()
{
    const QString datei = LayoutDatei();
    auto lies = [&](const char* key) { return ReadINI(datei, Abschnitt, QString::fromLatin1(key)); };

    AnwendungsnameLang = lies("APPNAME_LONG");
    if (AnwendungsnameLang.isEmpty())
        AnwendungsnameLang = QString::fromLatin1(StandardNameLang);
    AnwendungsnameKurz = lies("APPNAME_SHORT");
    if (AnwendungsnameKurz.isEmpty())
        AnwendungsnameKurz = QString::fromLatin1(StandardNameKurz);
    // Compared after the default was filled in, so a file without a short name also gives true.
    ZeigeParvelinLogo = AnwendungsnameKurz == QLatin1String(StandardNameKurz);

    struct Farbe
    {
        const char* key;
        int* ziel;
        int standard;
    };
    const Farbe farben[] = {
        { "COLOR_FORMBORDER", &Farbe_FormBorderStyleNone_RahmenFarbe, 8080437 },
        { "COLOR_GRIDROWS", &Farbe_Gridzeilen_Gerade, 15133934 },
        { "COLOR_GRIDROWSODD", &Farbe_Gridzeilen_Ungerade, 15726583 },
        { "COLOR_GRIDS_BACKGROUND", &Farbe_Gridhintergrund, 15133934 },
        { "COLOR_GRIDS_HEADERFOOTER", &Farbe_GridHeaderUndFooter, 15726583 },
        { "COLOR_FORM_BACKGROUND", &Farbe_FormHintergrund, 15133934 },
        { "COLOR_PANELS", &Farbe_Panels, 15133934 },
        { "COLOR_FONTFRAMECAPTION", &Farbe_FontFrameCaption, 16777215 },
        { "COLOR_FRAMEHEADERBACKGROUNDSTART", &Farbe_BackgroundFrameHeaderStart, 8080437 },
        { "COLOR_FRAMEHEADERBACKGROUNDEND", &Farbe_BackgroundFrameHeaderEnd, 15454411 },
        { "COLOR_FONTTOP", &Farbe_FontTop, 16777215 },
        { "COLOR_FONTFOOTER", &Farbe_FontFooter, 16777215 },
        { "COLOR_REPORTVIEWERBACKGROUNDSTART", &Farbe_ReportViewerHintergrundStart, 15454411 },
        { "COLOR_REPORTVIEWERBACKGROUNDEND", &Farbe_ReportViewerHintergrundEnd, 8080437 },
    };
    for (const Farbe& f : farben) {
        bool ok = false;
        // ok separates a stored 0, which is a valid colour, from a missing or unreadable entry,
        // for which toInt returns 0 as well.
        const int v = lies(f.key).toInt(&ok);
        *f.ziel = ok ? v : f.standard;
    }

    // Set only when the name is known. Otherwise GradientDirection keeps its present value.
    TGradientDirection d;
    if (GradientDirectionAusName(lies("GRADIENTDIRECTION"), d))
        GradientDirection = d;

    // Case does not matter, but any other text, such as 1 or yes, counts as false.
    ShowTopImage = lies("SHOW_IMAGE_TOP").toUpper() == QLatin1String("TRUE");
    if (ShowTopImage) {
        const QString bild = rtl::programFile(QStringLiteral("Headline.jpg"));
        if (QFileInfo::exists(bild)) {
            FileTopImage = bild;
            // The handler is optional: without one the path is just stored in FileTopImage.
            if (HauptfensterKopfbildLaden())
                try {
                    HauptfensterKopfbildLaden()(bild);
                } catch (...) {
                    // the picture is decoration only; the window stays as it is without it
                }
        }
    }
    ShowFooterImage = lies("SHOW_IMAGE_FOOTER").toUpper() == QLatin1String("TRUE");
    if (ShowFooterImage) {
        const QString bild = rtl::programFile(QStringLiteral("Footer.jpg"));
        if (QFileInfo::exists(bild)) {
            FileFooterImage = bild;
            // Same order as for the header: the path is stored first, so it stays set even if the
            // handler throws.
            if (HauptfensterFussbildLaden())
                try {
                    HauptfensterFussbildLaden()(bild);
                } catch (...) {
                    // the picture is decoration only; the window stays as it is without it
                }
        }
    }
}

void TAnwendungslayout::Speichern()
{
    const QString datei = LayoutDatei();
    auto schreib = [&](const char* key, const QString& v) { WriteINI(datei, Abschnitt, QString::fromLatin1(key), v); };
    // Colours are written as decimal numbers, the form toInt expects in Laden.
    schreib("COLOR_FORMBORDER", QString::number(Farbe_FormBorderStyleNone_RahmenFarbe));
    schreib("COLOR_GRIDROWS", QString::number(Farbe_Gridzeilen_Gerade));
    schreib("COLOR_GRIDROWSODD", QString::number(Farbe_Gridzeilen_Ungerade));
    schreib("COLOR_GRIDS_BACKGROUND", QString::number(Farbe_Gridhintergrund));
    schreib("COLOR_GRIDS_HEADERFOOTER", QString::number(Farbe_GridHeaderUndFooter));
    schreib("COLOR_FONTFRAMECAPTION", QString::number(Farbe_FontFrameCaption));
    schreib("COLOR_FRAMEHEADERBACKGROUNDSTART", QString::number(Farbe_BackgroundFrameHeaderStart));
    schreib("COLOR_FRAMEHEADERBACKGROUNDEND", QString::number(Farbe_BackgroundFrameHeaderEnd));
    // Small letters are fine here, since Laden converts to capitals before it compares.
    schreib("SHOW_IMAGE_FOOTER", ShowFooterImage ? QStringLiteral("true") : QStringLiteral("false"));
    schreib("IMAGE_FOOTER", FileFooterImage);
    // GradientDirectionName does no range check, so the member must hold one of the ten listed
    // values.
    schreib("GRADIENTDIRECTION", GradientDirectionName(GradientDirection));
}
