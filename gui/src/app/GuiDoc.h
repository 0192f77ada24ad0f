#pragma once
// The one document of the program: the current page, the title and the general settings
// stored under the program's settings key. The page models join the document as the
// program grows; until then a page command makes its page current.
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

namespace gui {

// the program's settings key under HKEY_CURRENT_USER
inline constexpr const char* kSettingsKey = "SOFTWARE\\Kelvo\\Kelvo Kastervol\\1.0";

// page commands
inline constexpr uint32_t kPageStart = 33001;
inline constexpr uint32_t kPageCreateImage = 33002;
inline constexpr uint32_t kPageRestoreImage = 33003;

// the six general settings, stored as Settings\General (REG_BINARY, 24 bytes)
struct GeneralSettings
{
    std::array<uint32_t, 6> values { 0, kPageStart, 0, 1, 1, 10 };
    uint32_t& operator[](size_t i) { return values[i]; }
    uint32_t operator[](size_t i) const { return values[i]; }
};

class CGuiDoc : public QObject
{
    Q_OBJECT

public:
    explicit CGuiDoc(QObject* parent = nullptr);

    // Settings\General when it is 24 bytes with a format marker 0, else the defaults
    void LoadGeneralSettings();
    const GeneralSettings& generalSettings() const { return general_; }

    // the stored start command, else the page open at the last exit
    uint32_t GetStartCommand() const;
    uint32_t GetCurrentPage() const { return currentPage_; }
    // stores the page; the page-changed flag is set when it differs
    void SetCurrentPage(uint32_t page);
    bool pageChanged() const { return pageChanged_; }
    void ClearPageChanged() { pageChanged_ = false; }

    void SetTitle(const QString& title);
    const QString& GetTitle() const { return title_; }

    // the single entry of page and model commands; 0 when done
    uint64_t ExecuteCommand(uint32_t id, uint64_t argument);

signals:
    void commandExecuted(uint32_t id, uint64_t argument);
    void titleChanged(const QString& title);

private:
    GeneralSettings general_;
    uint32_t currentPage_ = 0;
    bool pageChanged_ = false;
    QString title_;
};

} // namespace gui
