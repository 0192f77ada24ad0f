#pragma once
// Small helpers the operation pages and their dialogs share: text conversion to and from the
// engine's strings, the settings keys of the program, the engine of the program, an error box
// and a Yes/No question with a resource text, and the creation stamp of an image; and the
// services the application object lends the layers below it while it lives.
#include "gui/src/basement/CFactory.h"
#include "gui/src/basement/CUString.h"
#include "platform/ui/core/Message.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace image {
class CImageEngine;
class CImageInformation;
} // namespace image

namespace gui {

class CSingleInstance;

// the program's settings key under HKEY_CURRENT_USER
inline constexpr const char* kSettingsKey = "SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0";

// What the windows and models below the application object ask of it. The application object
// fills every slot when it is made and empties them when it ends, so that a slot is empty
// exactly while no application object lives; its start-up test checks that none stays empty.
struct ProgramServices
{
    // the engine every unit works with (CGuiApp::CreateEngine)
    std::function<image::CImageEngine*()> engine;
    // the single-instance lock a running operation holds (CGuiApp::singleInstance)
    std::function<CSingleInstance*()> singleInstance;
};
ProgramServices& Services();

basement::CUString Wide(const QString& text);
QString Text(const basement::CUString& s);

// "<product key>\Settings" and "<product key>\Templates"
QString SettingsSubKey();
QString TemplatesKey();

// the engine of the program; null without one
image::CImageEngine* Engine();
// the engine's implementations of a group, key and display name, in key order
std::vector<std::pair<uint16_t, QString>> EngineImplementations(const basement::RegistryGuid& group);

// a message box under the product's name (over the main window without a parent);
// answers the button pressed
ui::Button ShowProductMessage(
    ui::Icon icon, const QString& text, QWidget* parent = nullptr, unsigned buttons = ui::buttonBit(ui::Ok));
// an error box with resource text `id` under the product's name
void ShowError(uint32_t id);
// a Yes/No question with resource text `messageId` under the product's name; true for Yes
bool AskYesNo(uint32_t messageId, QWidget* parent);

// the image's creation time as "YYYYMMDDhhmmss"; empty when the image has none
QString CreationStamp(const image::CImageInformation& info);

} // namespace gui
