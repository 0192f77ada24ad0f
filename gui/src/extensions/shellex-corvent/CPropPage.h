#pragma once
// Corvent: the property page of image files. For every selected image (at most 100) a page
// shows the facts of its header and the tree of its drives, volumes and free areas, read
// through the image engine, read-only.
#include "gui/src/extensions/shellex-common/ShellExCommon.h"

#include <QString>
#include <string>
#include <vector>

namespace image {
class CImageDrive;
class CImageRegion;
class CImageVolume;
} // namespace image

namespace shellex {

class CPropPage final : public IShellExtInit, public IShellPropSheetExt
{
public:
    explicit CPropPage(ModuleCounts& counts);
    CPropPage(const CPropPage&) = delete;
    CPropPage& operator=(const CPropPage&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Initialize(const void* folder, IDataObject* data, HKEY progId) override;
    HRESULT AddPages(LPFNADDPROPSHEETPAGE add, LPARAM lParam) override;
    HRESULT ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replace, LPARAM lParam) override;

    static std::intptr_t DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static UINT PageCallback(HWND dialog, UINT message, PROPSHEETPAGEW* page);
    // fills the page of the image path the page structure carries
    static BOOL FillImagePage(HWND dialog, PROPSHEETPAGEW* page);
    // the dialog 150 of the module: caption, controls named by their ids
    static QWidget* CreateDialog(int templateId, QWidget* parent);

    // node texts of the tree (sizes in MiB, rounded down)
    static std::u16string FormatDiskNode(HINSTANCE resources, const image::CImageDrive& drive);
    static std::u16string FormatVolumeNode(HINSTANCE resources, const image::CImageVolume* volume);
    static std::u16string FormatFreeSpaceNode(HINSTANCE resources, const image::CImageRegion& region);

    const std::vector<std::u16string>& Paths() const { return paths_; }

    static constexpr int kDialogId = 150;
    static constexpr int kPathLimit = 100;

private:
    ~CPropPage();
    ModuleCounts& counts_;
    RefCount refs_;
    std::vector<std::u16string> paths_;
    HINSTANCE resourceLibrary_ = nullptr; // never set by this class; freed when present
};

// the module of the plug-in

} // namespace shellex
