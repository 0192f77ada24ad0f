#pragma once
// The file dialog of the program's dialogs and pages, and a list box whose horizontal
// scroll range follows its widest line.
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace gui {

// option flags of the file dialog
inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x0002;
inline constexpr uint32_t OFN_HIDEREADONLY = 0x0004;
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x1000;

// The open or save dialog. It runs modally on the user-interface thread through the window
// layer (ui::openFileName, ui::saveFileName), so the caller's windows keep painting.
class CFileDialogEx
{
public:
    // The proposed name is trimmed and its "\" become "/". The filter is in the form
    // "description|pattern|...||".
    CFileDialogEx(bool open, const QString& defaultExtension, const QString& proposedName, uint32_t flags,
        const QString& filter, const QString& title = QString(), QWidget* parent = nullptr);
    virtual ~CFileDialogEx() = default;

    // 1 (OK) with the chosen path, 2 when cancelled
    int DoModal();
    QString GetPathName() const { return resultPath_; }

    const QString& ProposedName() const { return proposedName_; }
    // the filter as the window layer takes it: "description (patterns)" per entry
    QStringList Filters() const;

private:
    bool open_;
    QString defaultExtension_;
    QString proposedName_;
    uint32_t flags_;
    QString filter_;
    QString title_;
    QWidget* parent_;
    QString resultPath_;
    int resultCode_ = -1;
};

// the filter "%s (*.%s)|*.%s||" or, with all files, "%s (*.%s)|*.%s|%s (*.*)|*.*||"
QString BuildImageFileFilter(bool withAllFiles);

// A list box that keeps its horizontal extent equal to its widest line (plus 6 pixels),
// measured with the tab stops when it uses them.
class CHorzListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit CHorzListBox(QWidget* parent = nullptr);

    // the index of the new line
    int AddString(const QString& text);
    int InsertString(int index, const QString& text);
    // the number of lines left, or -1 when the index is invalid
    int DeleteString(int index);
    // tab stops in dialog units; all lines are measured again
    bool SetTabStops(const std::vector<int>& dialogUnits);
    // empties the list; the widths of the old lines stay, as the extent does
    void ResetContent();
    void SetUseTabStops(bool use) { useTabStops_ = use; }

    int GetHorizontalExtent() const { return maxWidth_; }
    const std::vector<int>& TabStops() const { return tabStops_; }

private:
    int Measure(const QString& text);
    void ApplyExtent();

    std::vector<int> widths_;
    int maxWidth_ = 0;
    std::vector<int> tabStops_; // pixels
    bool tabStopsSet_ = false;
    bool useTabStops_ = false;
    bool suspend_ = false;
};

} // namespace gui
