/*
 * Small shared helpers for the image dialogs: string conversion between Qt and the engine,
 * registry key paths, access to the engine, message boxes and a time stamp. They hold no state of
 * their own.
 */
#include "gui/src/app/OperationHelpers.h"

#include "gui/src/app/GuiApp.h"
#include "gui/src/app/GuiDoc.h"
#include "gui/src/app/OptionsList.h"
#include "gui/src/app/ResourceLibrary.h"
#include "gui/src/image/CImageInformation.h"
#include "platform/ui/core/Message.h"

namespace gui {

basement::CUString Wide(const QString& text)
{
    // Both sides count UTF-16 units, so a character stored as a surrogate pair counts as two and
    // the length still fits.
    return basement::CUString(reinterpret_cast<const basement::WCHAR*>(text.utf16()), size_t(text.size()));
}

QString Text(const basement::CUString& s)
{
    return QString::fromUtf16(s.c_str(), s.GetLengthInChars());
}

QString SettingsSubKey()
{
    return QString::fromLatin1(kSettingsKey) + QStringLiteral("\\Settings");
}

QString TemplatesKey()
{
    return QString::fromLatin1(kSettingsKey) + u'\\' + QString::fromLatin1(kTemplatesSubKey);
}

image::CImageEngine* Engine()
{
    CGuiApp* app = CGuiApp::GetApp();
    // Callers have to test for null: without an app object there is no engine.
    return app ? app->CreateEngine() : nullptr;
}

void ShowError(uint32_t id)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = QString::fromLatin1(kProductName);
    r.text = MakeResString(id);
    ui::showMessage(r);
}

bool AskYesNo(uint32_t messageId, QWidget* parent)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Question;
    r.caption = QString::fromLatin1(kProductName);
    r.text = MakeResString(messageId);
    r.buttons = ui::buttons(ui::Yes, ui::No);
    r.parent = parent;
    return ui::showMessage(r) == ui::Yes;
}

QString CreationStamp(const image::CImageInformation& info)
{
    image::ImageTimeFields t {};
    if (!info.GetCreationTime(&t))
        return {};
    // The fields are read from the last to the first, which puts the year in front: { 7, 5, 9, 3,
    // 2, 2024 } gives 20240203090507, a text that sorts by time.
    return QString::asprintf(
        "%04u%02u%02u%02u%02u%02u", t.fields[5], t.fields[4], t.fields[3], t.fields[2], t.fields[1], t.fields[0]);
}

} // namespace gui
