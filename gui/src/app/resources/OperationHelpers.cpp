/*
 * Converts text between Qt and the engine's strings, composes registry key paths and shows message
 * boxes under the product's name. Engine() reaches the engine through the slots that Services()
 * hands out, and EngineImplementations builds on it. ShowError and AskYesNo both pass through
 * ShowProductMessage, so caption and button handling sit in one place.
 */
#include "gui/src/app/resources/OperationHelpers.h"

#include "gui/src/app/resources/OptionsList.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageInformation.h"
#include "platform/ui/core/Message.h"

namespace gui {

basement::CUString Wide(const QString& text)
{
    // Both sides hold UTF-16, so the units are copied as they are and the length counts units, not
    // characters.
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

ProgramServices& Services()
{
    // A function-local static is made on the first call, so no initialization order between source
    // files matters.
    static ProgramServices services;
    return services;
}

image::CImageEngine* Engine()
{
    const ProgramServices& services = Services();
    // Calling an empty std::function throws, hence the test of the slot first.
    return services.engine ? services.engine() : nullptr;
}

std::vector<std::pair<uint16_t, QString>> EngineImplementations(const basement::RegistryGuid& group)
{
    std::vector<std::pair<uint16_t, QString>> out;
    image::CImageEngine* engine = Engine();
    const image::ImplementationNames* names = engine ? engine->FindImplementations(group) : nullptr;
    if (!names)
        return out;
    for (const auto& [key, name] : *names)
        out.emplace_back(key, QString::fromUtf16(name.c_str(), name.GetLengthInChars()));
    return out;
}

ui::Button ShowProductMessage(ui::Icon icon, const QString& text, QWidget* parent, unsigned buttons)
{
    ui::MessageRequest r;
    r.icon = icon;
    r.caption = QString::fromLatin1(kProductName);
    r.text = text;
    r.buttons = buttons;
    r.parent = parent;
    return ui::showMessage(r);
}

void ShowError(uint32_t id)
{
    ShowProductMessage(ui::Icon::Error, MakeResString(id));
}

bool AskYesNo(uint32_t messageId, QWidget* parent)
{
    // Only the Yes button gives true; any other answer counts as No.
    return ShowProductMessage(ui::Icon::Question, MakeResString(messageId), parent, ui::buttons(ui::Yes, ui::No))
        == ui::Yes;
}

QString CreationStamp(const image::CImageInformation& info)
{
    image::ImageTimeFields t {};
    if (!info.GetCreationTime(&t))
        return {};
    // The fields run from seconds at 0 to the year at 5: {5, 30, 14, 9, 3, 2024} gives
    // "20240309143005". The zero padding makes stamps sort by time as plain text.
    return QString::asprintf(
        "%04u%02u%02u%02u%02u%02u", t.fields[5], t.fields[4], t.fields[3], t.fields[2], t.fields[1], t.fields[0]);
}

} // namespace gui
