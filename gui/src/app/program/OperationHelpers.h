#pragma once
// Small helpers the operation pages and their dialogs share: text conversion to and from the
// engine's strings, the settings keys of the program, the engine of the program, an error box
// and a Yes/No question with a resource text, and the creation stamp of an image.
#include "gui/src/basement/CUString.h"
#include "platform/ui/core/Message.h"

#include <QString>
#include <cstdint>

namespace image {
class CImageEngine;
class CImageInformation;
} // namespace image

namespace gui {

basement::CUString Wide(const QString& text);
QString Text(const basement::CUString& s);

// "<product key>\Settings" and "<product key>\Templates"
QString SettingsSubKey();
QString TemplatesKey();

// the engine of the program; null without one
image::CImageEngine* Engine();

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
