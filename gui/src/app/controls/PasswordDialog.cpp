/*
 * Asks for a password, for a new password typed twice, or for a file or folder path, in three
 * dialogs that answer through done: 1 for accepted, 2 for cancelled, and 7 for the "no" button of
 * the first and third. Both password dialogs empty their edits in done and keep password_ only for
 * result 1, so the caller reads it after the dialog has ended; the destructors wipe what is left.
 * Mode and flag bits decide which buttons show and when they are enabled. The path dialog takes
 * over the edited path only once its folder check, if asked for, has passed.
 */
#include "gui/src/app/controls/PasswordDialog.h"

#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/StdDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

namespace {

// Auto-default is off because a focused auto-default button would take over the Enter key from the
// one chosen with setDefault. The id ends up in the object name, so id 6 gives "button6".
QPushButton* MakeButton(const QString& text, int id, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setAutoDefault(false);
    return b;
}

// overwrites the text in place and empties it
void WipeText(QString& text)
{
    text.fill(QChar(0));
    text.clear();
}

// Both setText and clear can emit textChanged, so a caller whose handler copies the text has to
// block the edit's signals first.
void WipeEdit(QLineEdit* edit)
{
    QString text = edit->text();
    WipeText(text);
    edit->setText(QString(edit->text().size(), QChar(0)));
    edit->clear();
}

} // namespace

CDlgPassword::CDlgPassword(uint32_t promptId, const QString& prompt, uint32_t mode, QWidget* parent)
    : CColoredDialog(141, Plain, parent)
    , mode_(mode)
{
    setObjectName(QStringLiteral("CDlgPassword"));
    setWindowTitle(QString::fromLatin1(kProductName));
    // A given text wins over the string id; with neither, the prompt stays empty.
    prompt_ = new QLabel(!prompt.isEmpty() ? prompt : promptId ? MakeResString(promptId) : QString(), this);
    prompt_->setObjectName(QStringLiteral("prompt"));
    prompt_->setWordWrap(true);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("password"));
    edit_->setEchoMode(QLineEdit::Password);
    yes_ = MakeButton(ui::buttonCaption(ui::Ok), 6, this);
    no_ = MakeButton((mode_ & kPasswordSingleButton) ? MakeResString(kStrWeiter) : MakeResString(kStrNein), 7, this);
    cancel_ = MakeButton(ui::buttonCaption(ui::Cancel), 2, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(yes_);
    row->addWidget(no_);
    row->addWidget(cancel_);
    layout->addLayout(row);
    // With a single button, the one with id 7 does the accepting: it answers 1 instead of 7 and
    // needs a password to be enabled.
    if (mode_ & kPasswordSingleButton) {
        yes_->hide();
        no_->setDefault(true);
    } else {
        yes_->setDefault(true);
    }
    resize(380, 140);

    // password_ follows the edit at every change, so done finds the current text there and need
    // not read the edit.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        password_ = text;
        UpdateButtons();
    });
    connect(yes_, &QPushButton::clicked, this, [this] { done(1); });
    connect(no_, &QPushButton::clicked, this, [this] { done((mode_ & kPasswordSingleButton) ? 1 : 7); });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(2); });
    UpdateButtons();
}

CDlgPassword::~CDlgPassword()
{
    Wipe();
}

// Button 6 needs both the kPasswordMaySkip bit and a password; without the bit it stays disabled
// whatever is typed. Button 7 waits for a password only in single-button mode, otherwise it can be
// pressed at once.
void CDlgPassword::UpdateButtons()
{
    yes_->setEnabled((mode_ & kPasswordMaySkip) && !password_.isEmpty());
    no_->setEnabled(!(mode_ & kPasswordSingleButton) || !password_.isEmpty());
}

QPushButton* CDlgPassword::button(int id) const
{
    return id == 6 ? yes_ : id == 7 ? no_ : id == 2 ? cancel_ : nullptr;
}

void CDlgPassword::Wipe()
{
    // Without the blocker, the textChanged handler would copy the filler characters of WipeEdit
    // into password_.
    const QSignalBlocker block(edit_);
    WipeEdit(edit_);
    WipeText(password_);
}

void CDlgPassword::done(int result)
{
    // the caller reads the password before the dialog is gone; the edit forgets it now
    const QString kept = result == 1 ? password_ : QString();
    {
        const QSignalBlocker block(edit_);
        WipeEdit(edit_);
    }
    password_ = kept;
    // The blocked signals kept the handler from running, so the buttons are brought in line with
    // password_ here.
    UpdateButtons();
    CColoredDialog::done(result);
}

CDlgPasswordSet::CDlgPasswordSet(uint32_t promptId, QWidget* parent)
    : CColoredDialog(157, Plain, parent)
{
    setObjectName(QStringLiteral("CDlgPasswordSet"));
    setWindowTitle(QString::fromLatin1(kProductName));
    auto* prompt = new QLabel(promptId ? MakeResString(promptId) : QString(), this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setWordWrap(true);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("password"));
    edit_->setEchoMode(QLineEdit::Password);
    confirm_ = new QLineEdit(this);
    confirm_->setObjectName(QStringLiteral("confirmation"));
    confirm_->setEchoMode(QLineEdit::Password);
    ok_ = MakeButton(ui::buttonCaption(ui::Ok), 1, this);
    ok_->setDefault(true);
    auto* cancel = MakeButton(ui::buttonCaption(ui::Cancel), 2, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(edit_);
    layout->addWidget(confirm_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok_);
    row->addWidget(cancel);
    layout->addLayout(row);
    resize(380, 170);

    // OK needs text in both edits but not equal text; the comparison waits until OnOk.
    auto update = [this] { ok_->setEnabled(!edit_->text().isEmpty() && !confirm_->text().isEmpty()); };
    connect(edit_, &QLineEdit::textChanged, this, update);
    connect(confirm_, &QLineEdit::textChanged, this, update);
    connect(ok_, &QPushButton::clicked, this, &CDlgPasswordSet::OnOk);
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    update();
}

CDlgPasswordSet::~CDlgPasswordSet()
{
    Wipe();
}

// On a mismatch the dialog stays open with both texts as typed, and password_ is not changed.
void CDlgPasswordSet::OnOk()
{
    if (edit_->text() != confirm_->text()) {
        ShowProductMessage(ui::Icon::Error, MakeResString(kStrPasswordMismatch), this);
        edit_->setFocus();
        return;
    }
    // Must come before done, which empties the edits and passes on only what password_ holds.
    password_ = edit_->text();
    done(1);
}

void CDlgPasswordSet::Wipe()
{
    WipeEdit(edit_);
    WipeEdit(confirm_);
    WipeText(password_);
}

void CDlgPasswordSet::done(int result)
{
    const QString kept = result == 1 ? password_ : QString();
    // No signals are blocked here: the textChanged handler of this dialog only switches the OK
    // button and leaves password_ alone.
    WipeEdit(edit_);
    WipeEdit(confirm_);
    password_ = kept;
    CColoredDialog::done(result);
}

namespace {
constexpr int kPromptWidth = 480;
}

CDlgFileOpen::CDlgFileOpen(uint32_t promptId, const QString& path, uint32_t flags, QWidget* parent)
    : CColoredDialog(136, Plain, parent)
    , flags_(flags)
    , path_(path.startsWith(QLatin1String("\\??\\")) ? path.mid(4) : path)
{
    setObjectName(QStringLiteral("CDlgFileOpen"));
    setWindowTitle(QString::fromLatin1(kProductName));
    prompt_ = new QLabel(promptId ? MakeResString(promptId) : QString(), this);
    prompt_->setObjectName(QStringLiteral("Prompt1024"));
    prompt_->setWordWrap(true);
    edit_ = new QLineEdit(path_, this);
    edit_->setObjectName(QStringLiteral("path"));
    browse_ = MakeButton(QStringLiteral("..."), 1132, this);
    yes_ = MakeButton(ui::buttonCaption(ui::Yes), 6, this);
    no_ = MakeButton(ui::buttonCaption(ui::No), 7, this);
    cancel_ = MakeButton(ui::buttonCaption(ui::Cancel), 2, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(edit_, 1);
    pathRow->addWidget(browse_);
    layout->addLayout(pathRow);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(yes_);
    row->addWidget(no_);
    row->addWidget(cancel_);
    layout->addLayout(row);
    if (flags_ & kFileOpenSingleAccept) {
        yes_->hide();
        no_->setText(MakeResString(kStrWeiter));
        no_->setDefault(true);
    } else if (flags_ & kFileOpenNoCaption) {
        no_->setText(MakeResString(kStrNein));
    }
    resize(440, 130);

    connect(edit_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(browse_, &QPushButton::clicked, this, &CDlgFileOpen::OnBrowse);
    connect(yes_, &QPushButton::clicked, this, &CDlgFileOpen::OnAccept);
    // Answer 7 ends the dialog without the steps of OnAccept, so path_ stays as it was.
    connect(no_, &QPushButton::clicked, this, [this] {
        if (flags_ & kFileOpenSingleAccept)
            OnAccept();
        else
            done(7);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(2); });
    UpdateButtons();
}

void CDlgFileOpen::SetPrompt(const QString& text)
{
    prompt_->setText(text);
    // The prompt wraps, so its height depends on the width, which is fixed first. The dialog only
    // grows: from 440 by 130 it becomes 480 wide, and taller only if the layout needs more than
    // 130.
    const int width = qMax(this->width(), kPromptWidth);
    resize(width, qMax(height(), layout()->heightForWidth(width)));
}

QString CDlgFileOpen::prompt() const
{
    return prompt_->text();
}

QPushButton* CDlgFileOpen::button(int id) const
{
    return id == 6 ? yes_ : id == 7 ? no_ : id == 2 ? cancel_ : id == 1132 ? browse_ : nullptr;
}

// Button 6 needs a path and one of the two flags. Button 7 depends on the path only when it is the
// accepting button.
void CDlgFileOpen::UpdateButtons()
{
    const bool havePath = !edit_->text().isEmpty();
    yes_->setEnabled((flags_ & (kFileOpenNoCaption | kFileOpenYesWithPath)) && havePath);
    no_->setEnabled(!(flags_ & kFileOpenSingleAccept) || havePath);
}

void CDlgFileOpen::OnBrowse()
{
    QString chosen;
    // The file flag wins when both browse flags are set; with neither, nothing opens. A cancelled
    // choice leaves the edit as it is, while a new path updates the buttons through textChanged.
    if (flags_ & kFileOpenBrowseFile)
        chosen = ui::openFileName({ .folder = edit_->text(),
            .filters = { MakeResString(212) + QStringLiteral(" (*.kzi)"), MakeResString(247) },
            .parent = this });
    else if (flags_ & kFileOpenBrowseFolder)
        chosen = ui::folderName({ .folder = edit_->text(), .parent = this });
    if (!chosen.isEmpty())
        edit_->setText(chosen);
}

void CDlgFileOpen::OnAccept()
{
    QString path = edit_->text().trimmed();
    // The extension step comes before the folder check, so that the check gets the path in the
    // form that will be returned.
    if ((flags_ & kFileOpenBrowseFile) && !(flags_ & kFileOpenNoExtension))
        path = EnsureImageExtension(path);
    if (flags_ & (kFileOpenBrowseFolder | kFileOpenCheckFolder)) {
        // The check works on the path through a pointer, so after a failure the edit shows the
        // path as the check left it, and the dialog stays open for another try.
        if (!CheckTargetFolder(&path)) {
            edit_->setText(path);
            return;
        }
    }
    // Gives drive letters one form, so "c:\a" becomes "C:\a"; the length test guards the access to
    // the second character, and a path starting with "\\" is left alone.
    if (path.size() > 1 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter())
        path[0] = path.at(0).toUpper();
    path_ = path;
    done(1);
}

} // namespace gui
