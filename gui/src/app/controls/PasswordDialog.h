#pragma once
// The small dialogs that collect one answer: the password of an existing image, a new
// password typed twice, and a file or folder name with Yes/No/Cancel choices.
#include "gui/src/app/controls/ColoredDialog.h"

#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace gui {

inline constexpr uint32_t kPasswordSingleButton = 0x10;
inline constexpr uint32_t kPasswordMaySkip = 0x20;
inline constexpr uint32_t kStrPasswordMismatch = 556;
inline constexpr uint32_t kStrWeiter = 226;
inline constexpr uint32_t kStrNein = 225;

// Asks for the password of an existing enciphered image. Mode 0x10: only button 7
// ("Weiter", needs a password) and Cancel; mode 0x20: button 6 (needs a password), button 7
// (go on without) and Cancel. The text is never shown and is wiped when the dialog closes.
class CDlgPassword : public CColoredDialog
{
    Q_OBJECT

public:
    CDlgPassword(uint32_t promptId, const QString& prompt, uint32_t mode, QWidget* parent = nullptr);
    ~CDlgPassword() override;

    // the password typed (valid after the dialog ended with 1)
    const QString& password() const { return password_; }
    // forgets the password
    void Wipe();
    QLineEdit* edit() const { return edit_; }
    QPushButton* button(int id) const;

    void done(int result) override;

private:
    void UpdateButtons();

    uint32_t mode_;
    QString password_;
    QLabel* prompt_;
    QLineEdit* edit_;
    QPushButton* yes_;
    QPushButton* no_;
    QPushButton* cancel_;
};

// Asks for a new password typed twice; OK only when both are equal (else box 556).
class CDlgPasswordSet : public CColoredDialog
{
    Q_OBJECT

public:
    explicit CDlgPasswordSet(uint32_t promptId, QWidget* parent = nullptr);
    ~CDlgPasswordSet() override;

    const QString& password() const { return password_; }
    void Wipe();
    QLineEdit* edit() const { return edit_; }
    QLineEdit* confirmation() const { return confirm_; }
    QPushButton* okButton() const { return ok_; }

    void done(int result) override;

private:
    void OnOk();

    QString password_;
    QLineEdit* edit_;
    QLineEdit* confirm_;
    QPushButton* ok_;
};

// file-name dialog flags
inline constexpr uint32_t kFileOpenBrowseFile = 0x001;
inline constexpr uint32_t kFileOpenBrowseFolder = 0x002;
inline constexpr uint32_t kFileOpenSingleAccept = 0x010;
inline constexpr uint32_t kFileOpenNoCaption = 0x020;
inline constexpr uint32_t kFileOpenYesWithPath = 0x040;
inline constexpr uint32_t kFileOpenNoExtension = 0x100;
inline constexpr uint32_t kFileOpenCheckFolder = 0x200;

// A file or folder name with Yes (6), No (7) and Cancel; the result is 1 (the path is
// the answer), 7 (button 7 without 0x010) or 2.
class CDlgFileOpen : public CColoredDialog
{
    Q_OBJECT

public:
    CDlgFileOpen(uint32_t promptId, const QString& path, uint32_t flags, QWidget* parent = nullptr);

    const QString& path() const { return path_; }
    QLineEdit* edit() const { return edit_; }
    // the sentence above the path, in place of the prompt text id's
    void SetPrompt(const QString& text);
    QString prompt() const;
    QPushButton* button(int id) const;

private:
    void UpdateButtons();
    void OnBrowse();
    void OnAccept();

    uint32_t flags_;
    QString path_;
    QLabel* prompt_;
    QLineEdit* edit_;
    QPushButton* browse_;
    QPushButton* yes_;
    QPushButton* no_;
    QPushButton* cancel_;
};

} // namespace gui
