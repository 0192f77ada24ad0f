#pragma once
// The file-manager side of the plug-in frame: the interfaces a host asks of a plug-in
// (IShellExtInit, IContextMenu, IShellPropSheetExt, IShellIconOverlayIdentifier) and the
// calls plug-ins make: CF_HDROP data objects, menus, property-sheet pages whose dialog is a
// Qt widget (control ids are object names: "1513"), dialog items and the message box.
#include "platform/registry/Registry.h"
#include "platform/shellext/Com.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace shellext {

using HKEY = registry::HKEY;
using WCHAR = char16_t;

extern const IID IID_IShellExtInit; // {000214E8-0000-0000-C000-000000000046}
extern const IID IID_IContextMenu; // {000214E4-0000-0000-C000-000000000046}
extern const IID IID_IShellPropSheetExt; // {000214E9-0000-0000-C000-000000000046}
extern const IID IID_IShellIconOverlayIdentifier; // {0C6C4200-C589-11D0-999A-00C04FD655E1}
extern const IID IID_IDataObject; // {0000010E-0000-0000-C000-000000000046}

// ---- data objects

constexpr std::uint16_t CF_HDROP = 15;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);

struct FORMATETC
{
    std::uint16_t cfFormat = 0;
    void* ptd = nullptr;
    DWORD dwAspect = DVASPECT_CONTENT;
    std::int32_t lindex = -1;
    DWORD tymed = TYMED_HGLOBAL;
};

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;
struct DropFiles; // what a locked CF_HDROP block holds
using HDROP = DropFiles*;

struct STGMEDIUM
{
    DWORD tymed = 0;
    HGLOBAL hGlobal = nullptr;
    IUnknown* pUnkForRelease = nullptr;
};

class IDataObject : public IUnknown
{
public:
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;

protected:
    ~IDataObject() = default;
};

// The pointer to a global block's content (an HDROP for CF_HDROP); null when it cannot be
// locked.
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
void ReleaseStgMedium(STGMEDIUM* medium);
// index 0xFFFFFFFF: the number of names. Otherwise copies name index (cut to size - 1
// characters, terminated) and returns its length; with a null buffer only the length.
// 0 for an index past the end.
UINT DragQueryFileW(HDROP drop, UINT index, WCHAR* buffer, UINT size);

// A CF_HDROP data object of the names, in order (one reference for the caller).
struct DataObjectOptions
{
    bool offerDrop = true; // false: GetData answers DV_E_FORMATETC
    bool lockFails = false; // the medium's block cannot be locked
};
IDataObject* CreateDropDataObject(const std::vector<std::u16string>& names, const DataObjectOptions& options = {});
// how many mediums of data objects are not released yet (tests)
long OpenMediums();

// ---- menus

constexpr UINT CMF_NORMAL = 0x0;
constexpr UINT CMF_DEFAULTONLY = 0x1;
constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_BYPOSITION = 0x400;
constexpr UINT GCS_VERBA = 0x0;
constexpr UINT GCS_HELPTEXTA = 0x1;
constexpr UINT GCS_VALIDATEA = 0x2;
constexpr UINT GCS_UNICODE = 0x4;
constexpr UINT GCS_HELPTEXTW = 0x5;
constexpr int SW_SHOWNORMAL = 1;

struct Bitmap
{
    std::string path; // a PNG file
};
using HBITMAP = Bitmap*;
// the PNG file as a bitmap; null when the file is not there
HBITMAP LoadBitmapFile(const std::string& path);
BOOL DeleteObject(HBITMAP bitmap);

struct MenuItem
{
    UINT id = 0;
    std::u16string text;
    std::string uncheckedBitmap; // PNG paths; empty when none
    std::string checkedBitmap;
};
struct Menu
{
    std::vector<MenuItem> items;
};
using HMENU = Menu*;
// Inserts a text item before position (MF_BYPOSITION; past the end: appended).
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, std::uintptr_t id, const WCHAR* text);
BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked);

struct CMINVOKECOMMANDINFO
{
    DWORD cbSize = sizeof(CMINVOKECOMMANDINFO);
    DWORD fMask = 0;
    QWidget* hwnd = nullptr;
    const char* lpVerb = nullptr; // a command offset in the low word when the high bits are 0
    const char* lpParameters = nullptr;
    const char* lpDirectory = nullptr;
    int nShow = SW_SHOWNORMAL;
};
// a verb that is a command offset
inline const char* MAKEINTRESOURCEA(UINT offset)
{
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(offset));
}
inline bool IsVerbOffset(const char* verb)
{
    return (reinterpret_cast<std::uintptr_t>(verb) >> 16) == 0;
}

class IShellExtInit : public IUnknown
{
public:
    virtual HRESULT Initialize(const void* folder, IDataObject* data, HKEY progId) = 0;

protected:
    ~IShellExtInit() = default;
};

class IContextMenu : public IUnknown
{
public:
    virtual HRESULT QueryContextMenu(HMENU menu, UINT index, UINT firstCommand, UINT lastCommand, UINT flags) = 0;
    virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
    virtual HRESULT GetCommandString(std::uintptr_t command, UINT flags, UINT* reserved, char* name, UINT size) = 0;

protected:
    ~IContextMenu() = default;
};

// ---- property sheets

using HWND = QWidget*;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr int PSN_APPLY = -202;
constexpr DWORD PSP_USETITLE = 0x0008;
constexpr DWORD PSP_USEREFPARENT = 0x0040;
constexpr DWORD PSP_USECALLBACK = 0x0080;
constexpr UINT PSPCB_RELEASE = 1;
constexpr UINT PSPCB_CREATE = 2;
// the size of the first version of the page structure
constexpr DWORD PROPSHEETPAGE_V1_SIZE = 48;

struct NMHDR
{
    HWND hwndFrom = nullptr;
    std::uintptr_t idFrom = 0;
    int code = 0;
};

struct PROPSHEETPAGEW;
using DLGPROC = std::intptr_t (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
using LPFNPSPCALLBACKW = UINT (*)(HWND, UINT message, PROPSHEETPAGEW* page);
// builds the widgets of a dialog template: caption, size and controls named by their ids
using DialogTemplate = QWidget* (*)(int templateId, QWidget* parent);

struct PROPSHEETPAGEW
{
    DWORD dwSize = PROPSHEETPAGE_V1_SIZE;
    DWORD dwFlags = 0;
    DialogTemplate hInstance = nullptr; // where the template comes from
    int pszTemplate = 0;
    DLGPROC pfnDlgProc = nullptr;
    const WCHAR* pszTitle = nullptr;
    LPARAM lParam = 0;
    LPFNPSPCALLBACKW pfnCallback = nullptr;
    std::atomic<long>* pcRefParent = nullptr;
};

struct PropSheetPage;
using HPROPSHEETPAGE = PropSheetPage*;
using LPFNADDPROPSHEETPAGE = BOOL (*)(HPROPSHEETPAGE page, LPARAM lParam);

// A page of the structure (copied; the title too); null for a structure size below the
// first version's or a missing template. Holds a reference on *pcRefParent until destroyed.
HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page);
// Calls the release callback and frees the page.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);

class IShellPropSheetExt : public IUnknown
{
public:
    virtual HRESULT AddPages(LPFNADDPROPSHEETPAGE add, LPARAM lParam) = 0;
    virtual HRESULT ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replace, LPARAM lParam) = 0;

protected:
    ~IShellPropSheetExt() = default;
};

// The dialog of a property sheet: the pages added to it as tabs. A page's widget is made
// from its template, its dialog procedure gets WM_INITDIALOG, and OK sends PSN_APPLY.
class PropertySheet
{
public:
    explicit PropertySheet(const QString& caption);
    ~PropertySheet();
    PropertySheet(const PropertySheet&) = delete;
    PropertySheet& operator=(const PropertySheet&) = delete;

    // the add function plug-ins call; lParam is the sheet. Refuses pages past kMaxPages.
    static BOOL AddPage(HPROPSHEETPAGE page, LPARAM lParam);
    static constexpr int kMaxPages = 100;

    int PageCount() const;
    QString PageTitle(int index) const;
    QWidget* PageWidget(int index);
    // the sheet's window, made on first use (the pages are initialised then)
    QWidget* Window();
    // runs the sheet modally; PSN_APPLY reaches every page on OK
    int Exec();
    // what OK does: PSN_APPLY to every page; true when no page refused
    bool Apply();

private:
    struct Private;
    Private* d;
};

// ---- overlay icons

constexpr DWORD ISIOI_ICONFILE = 0x1;
constexpr DWORD ISIOI_ICONINDEX = 0x2;

class IShellIconOverlayIdentifier : public IUnknown
{
public:
    virtual HRESULT IsMemberOf(const WCHAR* path, DWORD attributes) = 0;
    virtual HRESULT GetOverlayInfo(WCHAR* iconFile, int size, int* index, DWORD* flags) = 0;
    virtual HRESULT GetPriority(int* priority) = 0;

protected:
    ~IShellIconOverlayIdentifier() = default;
};

// ---- dialog items
QWidget* GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextW(HWND dialog, int id, const WCHAR* text);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// shortens a path with "..." to fit the control's width, as a path label does
BOOL PathSetDlgItemPathW(HWND dialog, int id, const WCHAR* path);
// the path cut to at most max characters including the terminator ("...\file" style)
BOOL PathCompactPathExW(WCHAR* out, const WCHAR* path, UINT max, DWORD flags);

// ---- message box
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
// shown through the window layer's message seam; answers IDOK (1)
int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);

} // namespace shellext
