/*
 * Lets the user pick the last image of a chain and describe the single new image the chain is
 * merged into. SetSource reads the chosen image and accepts it only if it has parent images; it
 * then lists these and copies the image's settings into the target controls. valid_ records that
 * outcome and, with the target path, decides whether OK is possible. On OK, Finish copies the
 * controls into the public fields, which the caller reads after the dialog has closed. Running the
 * merge is left to that caller.
 */
#include "gui/src/app/SelectMergeDialog.h"

#include "gui/src/app/CreateImageDialog.h"
#include "gui/src/app/FileDialogEx.h"
#include "gui/src/app/ImageOperation.h"
#include "gui/src/app/OperationHelpers.h"
#include "gui/src/app/OptionsDialog.h"
#include "gui/src/app/OptionsList.h"
#include "gui/src/app/PasswordDialog.h"
#include "gui/src/app/ResourceLibrary.h"
#include "gui/src/app/ResourceText.h"
#include "gui/src/app/SmallDialogs.h"
#include "gui/src/basement/CFactory.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageInformation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

namespace {

constexpr uint32_t kStrNoSource = 293;
constexpr uint32_t kStrTargetPrefix = 214;
constexpr uint32_t kStrPasswordPrompt = 341;
constexpr uint32_t kStrTheImage = 370;
constexpr uint32_t kStrDependsOn = 371;
constexpr uint32_t kStrUnreadable = 557;
constexpr uint32_t kStrMegabytes = 911;
constexpr uint32_t kStrGigabytes = 912;
constexpr uint16_t kDefaultEncryption = 0xAE51;

// The id stored with each item is what Select searches for and Finish reads back. An unknown
// preselection leaves the first item chosen.
void Fill(QComboBox* box, const basement::RegistryGuid& group, uint16_t preselect)
{
    for (const auto& [id, name] : EngineImplementations(group)) {
        box->addItem(name, id);
        if (id == preselect)
            box->setCurrentIndex(box->count() - 1);
    }
}

// Selects by id, not by position. An id that is not in the box clears the selection, as findData
// then answers -1.
void Select(QComboBox* box, uint16_t id)
{
    box->setCurrentIndex(box->findData(id));
}

void Error(const QString& text, QWidget* parent)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = QString::fromLatin1(kProductName);
    r.text = text;
    r.parent = parent;
    ui::showMessage(r);
}

} // namespace

CDlgSelectMerge::CDlgSelectMerge(QWidget* parent)
    : CColoredDialog(162, Plain, parent)
    , information_(std::make_unique<image::CImageInformation>())
{
    setObjectName(QStringLiteral("CDlgSelectMerge"));
    SetHelpContext(162);
    setWindowTitle(LoadStringTitle(kCmdMerge));

    // the source: the last image of a chain and its parents
    auto* sourceGroup = new QGroupBox(MakeResString(332), this);
    source_ = new QLabel(MakeResString(kStrNoSource), sourceGroup);
    source_->setObjectName(QStringLiteral("source1163"));
    auto* choose = new QPushButton(QStringLiteral("..."), sourceGroup);
    choose->setObjectName(QStringLiteral("choose1014"));
    parents_ = new QListWidget(sourceGroup);
    parents_->setObjectName(QStringLiteral("parents1177"));
    takeOver_ = new QPushButton(QStringLiteral("Einstellungen übernehmen"), sourceGroup);
    takeOver_->setObjectName(QStringLiteral("takeOver1100"));
    auto* sourceLayout = new QGridLayout(sourceGroup);
    sourceLayout->addWidget(source_, 0, 0);
    sourceLayout->addWidget(choose, 0, 1);
    sourceLayout->addWidget(parents_, 1, 0, 1, 2);
    sourceLayout->addWidget(takeOver_, 2, 1);

    // the new image
    auto* targetGroup = new QGroupBox(MakeResString(328), this);
    kind_ = new QComboBox(targetGroup);
    Fill(kind_, basement::kImageRegistryGuid, 1);
    compressionOn_ = new QCheckBox(MakeResString(323), targetGroup);
    compressionOn_->setChecked(true);
    compression_ = new QComboBox(targetGroup);
    Fill(compression_, basement::kCompressionRegistryGuid, 1);
    encryptionOn_ = new QCheckBox(MakeResString(324), targetGroup);
    encryption_ = new QComboBox(targetGroup);
    Fill(encryption_, basement::kEncryptionRegistryGuid, kDefaultEncryption);
    splitOn_ = new QCheckBox(QStringLiteral("Aufteilen"), targetGroup);
    split_ = new QComboBox(targetGroup);
    // Every entry of the table is offered, including index 0 for no split, so SplitSizeOfControls
    // has to handle that index even when the box is ticked.
    for (const SplitEntry& e : SplitTable())
        split_->addItem(MakeResString(e.labelId), e.index);
    split_->setCurrentIndex(1);
    custom_ = new QLineEdit(QStringLiteral("700"), targetGroup);
    custom_->setValidator(new QIntValidator(1, 2147483647, custom_));
    unit_ = new QComboBox(targetGroup);
    unit_->addItem(MakeResString(kStrMegabytes));
    unit_->addItem(MakeResString(kStrGigabytes));
    commentOn_ = new QCheckBox(MakeResString(321), targetGroup);
    commentButton_ = new QPushButton(QStringLiteral("..."), targetGroup);
    target_ = new QLineEdit(targetGroup);
    target_->setObjectName(QStringLiteral("target1091"));
    auto* browse = new QPushButton(QStringLiteral("..."), targetGroup);
    auto* grid = new QGridLayout(targetGroup);
    grid->addWidget(new QLabel(MakeResString(318), targetGroup), 0, 0);
    grid->addWidget(kind_, 0, 1, 1, 2);
    grid->addWidget(compressionOn_, 1, 0);
    grid->addWidget(compression_, 1, 1, 1, 2);
    grid->addWidget(encryptionOn_, 2, 0);
    grid->addWidget(encryption_, 2, 1, 1, 2);
    grid->addWidget(splitOn_, 3, 0);
    grid->addWidget(split_, 3, 1, 1, 2);
    grid->addWidget(custom_, 4, 1);
    grid->addWidget(unit_, 4, 2);
    grid->addWidget(commentOn_, 5, 0);
    grid->addWidget(commentButton_, 5, 2);
    grid->addWidget(new QLabel(MakeResString(294), targetGroup), 6, 0);
    grid->addWidget(target_, 6, 1);
    grid->addWidget(browse, 6, 2);

    ok_ = new QPushButton(ui::buttonCaption(ui::Ok), this);
    ok_->setObjectName(QStringLiteral("Button1019"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(ui::buttonCaption(ui::Cancel), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sourceGroup, 1);
    layout->addWidget(targetGroup);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok_);
    row->addWidget(cancel);
    layout->addLayout(row);
    resize(520, 520);

    // the proposed target: the prefix and today's date in the home folder
    const QDate today = QDate::currentDate();
    target_->setText(QStringLiteral("%1/%2%3.kzi")
                         .arg(QDir::homePath(), MakeResString(kStrTargetPrefix))
                         .arg(today.toString(QStringLiteral("yyyyMMdd"))));

    // Connected only after all controls exist and are filled, since UpdateStates touches nearly
    // all of them. The call at the end of the constructor sets the first state.
    for (QCheckBox* c : { compressionOn_, encryptionOn_, splitOn_, commentOn_ })
        connect(c, &QCheckBox::toggled, this, &CDlgSelectMerge::UpdateStates);
    connect(split_, &QComboBox::currentIndexChanged, this, &CDlgSelectMerge::UpdateStates);
    connect(target_, &QLineEdit::textChanged, this, &CDlgSelectMerge::UpdateStates);
    connect(custom_, &QLineEdit::editingFinished, this, [this] {
        if (custom_->text().toLongLong() <= 0)
            custom_->setText(QStringLiteral("1"));
    });
    connect(choose, &QPushButton::clicked, this, &CDlgSelectMerge::ChooseSource);
    connect(takeOver_, &QPushButton::clicked, this, &CDlgSelectMerge::TakeOverSettings);
    connect(browse, &QPushButton::clicked, this, &CDlgSelectMerge::Browse);
    connect(commentButton_, &QPushButton::clicked, this, [this] {
        CDlgComment d(comment, this);
        // The dialog's result is not looked at; its text is taken over however it was closed.
        ui::execModal(d);
        comment = d.comment();
    });
    connect(ok_, &QPushButton::clicked, this, &CDlgSelectMerge::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgSelectMerge::reject);
    UpdateStates();
}

// Defined here because destroying information_ needs the complete CImageInformation type, which
// this file includes.
CDlgSelectMerge::~CDlgSelectMerge() = default;

// Brings the enabled states in line with the check boxes, the split choice and valid_. It has to
// be called by hand after valid_ changes, as no signal reports that.
void CDlgSelectMerge::UpdateStates()
{
    compression_->setEnabled(compressionOn_->isChecked());
    encryption_->setEnabled(encryptionOn_->isChecked());
    split_->setEnabled(splitOn_->isChecked());
    const bool custom = splitOn_->isChecked() && split_->currentData().toInt() == kSplitCustom;
    custom_->setEnabled(custom);
    unit_->setEnabled(custom);
    commentButton_->setEnabled(commentOn_->isChecked());
    takeOver_->setEnabled(valid_);
    ok_->setEnabled(target_->text().size() > 3 && valid_);
}

// Takes over a new source or, if it cannot be read or has no parents, leaves the dialog without
// any source. An earlier valid source is not restored after a failure. The information object is
// replaced before reading, so nothing of the previous image remains in it.
bool CDlgSelectMerge::SetSource(const QString& path)
{
    sourcePath = path;
    parents_->clear();
    information_ = std::make_unique<image::CImageInformation>();
    image::CImageEngine* engine = Engine();
    const bool read = engine && engine->GetImageInformation(2, Wide(path), information_.get()) == 0;
    if (read && information_->HasParentImages()) {
        for (const basement::CUString& name : information_->GetParentNames())
            parents_->addItem(Text(name));
        source_->setText(path);
        // valid_ must be set and the parent list filled before the next call: TakeOverSettings
        // returns at once without the first and builds the description from the second.
        valid_ = true;
        TakeOverSettings();
        UpdateStates();
        return true;
    }
    // The message tells the two failures apart: an image that was read but has no parents, and one
    // that could not be read at all.
    Error(read ? MakeResString(kMsgNoParentImages).replace(QStringLiteral("%s"), path)
               : MakeResString(kStrUnreadable) + u' ' + path,
        this);
    source_->setText(MakeResString(kStrNoSource));
    sourcePath.clear();
    information_ = std::make_unique<image::CImageInformation>();
    valid_ = false;
    UpdateStates();
    return false;
}

void CDlgSelectMerge::ChooseSource()
{
    CFileDialogEx dialog(true, QString::fromLatin1(kImageExtension), QString(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
        BuildImageFileFilter(true), QString(), this);
    if (dialog.DoModal() == 1)
        SetSource(dialog.GetPathName());
}

void CDlgSelectMerge::Browse()
{
    CFileDialogEx dialog(true, QString::fromLatin1(kImageExtension), target_->text(), OFN_HIDEREADONLY,
        BuildImageFileFilter(true), QString(), this);
    if (dialog.DoModal() == 1)
        target_->setText(dialog.GetPathName());
}

// Sets kind, compression and encryption as in the source image and writes the description anew. It
// runs for each accepted source and again from its button, which brings back the image's settings
// after the user has changed them. Split, comment and target keep their values.
void CDlgSelectMerge::TakeOverSettings()
{
    if (!valid_)
        return;
    kind_->setCurrentIndex(kind_->findData(information_->kind));
    compressionOn_->setChecked(information_->compression != 0);
    // An image without compression unticks the box but preselects id 1, so ticking it later starts
    // from the same default as in a new dialog. Encryption is handled likewise.
    Select(compression_, information_->compression ? information_->compression : 1);
    encryptionOn_->setChecked(information_->encryption != 0);
    Select(encryption_, information_->encryption ? information_->encryption : kDefaultEncryption);
    // All four texts go into one arg call, which replaces them in a single pass, so a path
    // containing something like %1 is not expanded again.
    description
        = QStringLiteral("%1 %2 %3\r\n\r\n%4")
              .arg(MakeResString(kStrTheImage), MakeResString(kStrFrom), sourcePath, MakeResString(kStrDependsOn));
    for (int i = 0; i < parents_->count(); ++i)
        description += QStringLiteral("\r\n   %1").arg(parents_->item(i)->text());
}

uint64_t CDlgSelectMerge::SplitSizeOfControls() const
{
    if (!splitOn_->isChecked())
        return ~uint64_t(0);
    // the convert mapping: index 0 no split, index 7 the user's size
    const int index = split_->currentData().toInt();
    if (index == kSplitNone)
        return ~uint64_t(0);
    // The result is in MiB, and the unit's position gives the shift: 2 with the second unit
    // becomes 2 << 10 = 2048, with the first it stays 2.
    if (index == kSplitCustom)
        return uint64_t(custom_->text().toLongLong()) << (10 * unit_->currentIndex());
    return uint64_t(SplitSizeOfIndex(uint16_t(index)));
}

// Copies the controls into the result fields; false keeps the dialog open. The fields may be
// partly filled after a refusal, but the next OK sets them all again. A valid source is taken for
// granted, since OK is disabled without one.
bool CDlgSelectMerge::Finish()
{
    targetPath = target_->text().trimmed();
    // Merging reads the source while it writes the target, so the two must differ. This is tested
    // before the password is asked for, and without regard to case: D:/A.kzi and d:/a.kzi count as
    // the same file.
    if (targetPath.compare(sourcePath, Qt::CaseInsensitive) == 0) {
        Error(MakeResString(kMsgSameSourceAndTarget), this);
        target_->setFocus();
        return false;
    }
    kind = uint16_t(kind_->currentData().toUInt());
    compression = compressionOn_->isChecked() ? uint16_t(compression_->currentData().toUInt()) : 0;
    encryption = encryptionOn_->isChecked() ? uint16_t(encryption_->currentData().toUInt()) : 0;
    splitSize = SplitSizeOfControls();
    // A comment typed earlier is dropped if its box is no longer ticked.
    if (!commentOn_->isChecked())
        comment.clear();
    password.clear();
    if (encryption) {
        CDlgPasswordSet set(kStrPasswordPrompt, this);
        // Cancelling the password returns to this dialog with password empty, as it was cleared
        // above.
        if (ui::execModal(set) != QDialog::Accepted)
            return false;
        password = set.password();
        set.Wipe();
    }
    return true;
}

// Closes the dialog only when Finish agrees, so a caller that sees it accepted can rely on
// complete results.
void CDlgSelectMerge::accept()
{
    if (Finish())
        CColoredDialog::accept();
}

} // namespace gui
