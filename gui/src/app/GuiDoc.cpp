/*
 * Keeps the program's current page, title and general settings, and turns page commands into page
 * changes. The settings come from the registry as one block and fall back to the defaults as a
 * whole, so stored and default values never mix.
 */
#include "gui/src/app/GuiDoc.h"

#include "gui/src/app/RegistryAccess.h"

#include <cstring>
#include <vector>

namespace gui {

CGuiDoc::CGuiDoc(QObject* parent)
    : QObject(parent)
{
}

void CGuiDoc::LoadGeneralSettings()
{
    std::vector<uint8_t> data;
    GeneralSettings stored;
    const QString key = QString::fromLatin1(kSettingsKey) + QStringLiteral("\\Settings");
    if (RegReadBinary(registry::HKEY_CURRENT_USER, key, QStringLiteral("General"), &data) == sizeof stored.values) {
        std::memcpy(stored.values.data(), data.data(), sizeof stored.values);
        if (stored[0] == 0) {
            general_ = stored;
            return;
        }
    }
    general_ = GeneralSettings {};
}

uint32_t CGuiDoc::GetStartCommand() const
{
    return general_[1] != 0 ? general_[1] : general_[2];
}

void CGuiDoc::SetCurrentPage(uint32_t page)
{
    if (page != currentPage_)
        pageChanged_ = true;
    currentPage_ = page;
}

void CGuiDoc::SetTitle(const QString& title)
{
    title_ = title;
    emit titleChanged(title);
}

// Listeners are told before the page changes, so a directly connected slot still reads the old
// current page. A non-zero argument leaves the page as it is.
uint64_t CGuiDoc::ExecuteCommand(uint32_t id, uint64_t argument)
{
    emit commandExecuted(id, argument);
    if ((id == kPageStart || id == kPageCreateImage || id == kPageRestoreImage) && argument == 0)
        SetCurrentPage(id);
    return 0;
}

} // namespace gui
