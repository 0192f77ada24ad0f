/*
 * Lets the user pick the last image of a chain and set up the image the merge writes. SetSource
 * reads the file and accepts it only when it has parent images; valid_ keeps that result and
 * decides whether OK and the take-over button can be used. An accepted source at once passes its
 * kind, compression and encryption to the controls through TakeOverSettings, which also writes the
 * description. On OK, Finish compares the target with the source before the base class reads the
 * other settings.
 */
#include "gui/src/app/dialogs/SelectMergeDialog.h"

#include "gui/src/app/controls/CommandIcon.h"
#include "gui/src/app/controls/FileDialogEx.h"
#include "gui/src/app/dialogs/CreateImageDialog.h"
#include "gui/src/app/resources/Commands.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageInformation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace gui {

namespace {

constexpr uint32_t kStrNoSource = 293;
constexpr uint32_t kStrTheImage = 370;
constexpr uint32_t kStrDependsOn = 371;
constexpr uint32_t kStrUnreadable = 557;

void Select(QComboBox* box, uint16_t id)
{
    // The entries carry their id as data. An id the box does not offer gives -1 and leaves nothing
    // selected.
    box->setCurrentIndex(box->findData(id));
}

} // namespace

CDlgSelectMerge::CDlgSelectMerge(QWidget* parent)
    : CDlgSelectNewImage(162, parent)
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

    // Unlike in the convert dialog, the split box here offers the entry for no splitting. The
    // controls must exist before UpdateStates runs below.
    LayOut(sourceGroup, BuildTargetGroup(true, 1));
    resize(520, 520);

    connect(choose, &QPushButton::clicked, this, &CDlgSelectMerge::ChooseSource);
    connect(takeOver_, &QPushButton::clicked, this, &CDlgSelectMerge::TakeOverSettings);
    UpdateStates();
}

CDlgSelectMerge::~CDlgSelectMerge() = default;

void CDlgSelectMerge::UpdateStates()
{
    takeOver_->setEnabled(valid_);
    UpdateTargetStates(valid_);
}

bool CDlgSelectMerge::SetSource(const QString& path)
{
    sourcePath = path;
    parents_->clear();
    // A new object for each attempt keeps data of an earlier source out of the result.
    information_ = std::make_unique<image::CImageInformation>();
    image::CImageEngine* engine = Engine();
    // Without an engine the image counts as unreadable.
    const bool read = engine && engine->GetImageInformation(2, Wide(path), information_.get()) == 0;
    if (read && information_->HasParentImages()) {
        for (const basement::CUString& name : information_->GetParentNames())
            parents_->addItem(Text(name));
        source_->setText(path);
        // TakeOverSettings returns at once while valid_ is false, and it lists the names from
        // parents_, so both must be set before the call.
        valid_ = true;
        TakeOverSettings();
        UpdateStates();
        return true;
    }
    ShowProductMessage(ui::Icon::Error,
        read ? MakeResString(kMsgNoParentImages).replace(QStringLiteral("%s"), path)
             : MakeResString(kStrUnreadable) + u' ' + path,
        this);
    // A refused file also discards a source accepted earlier, so the dialog is back in its state
    // without a source.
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

void CDlgSelectMerge::TakeOverSettings()
{
    if (!valid_)
        return;
    kind_->setCurrentIndex(kind_->findData(information_->kind));
    compressionOn_->setChecked(information_->compression != 0);
    // A value of 0 means the source does not use the feature. The check box goes off, but the list
    // still gets a usable entry in case the user switches it on.
    Select(compression_, information_->compression ? information_->compression : 1);
    encryptionOn_->setChecked(information_->encryption != 0);
    Select(encryption_, information_->encryption ? information_->encryption : kDefaultNewImageEncryption);
    // The values go in with one arg call, so a "%1" inside the path is not replaced in turn.
    description
        = QStringLiteral("%1 %2 %3\r\n\r\n%4")
              .arg(MakeResString(kStrTheImage), MakeResString(kStrFrom), sourcePath, MakeResString(kStrDependsOn));
    for (int i = 0; i < parents_->count(); ++i)
        description += QStringLiteral("\r\n   %1").arg(parents_->item(i)->text());
}

bool CDlgSelectMerge::Finish()
{
    targetPath = target_->text().trimmed();
    // This check comes first, so that no password is asked for a target that is refused anyway.
    // Letter case is ignored: /a/Full.kzi and /a/full.kzi count as the same file.
    if (targetPath.compare(sourcePath, Qt::CaseInsensitive) == 0) {
        ShowProductMessage(ui::Icon::Error, MakeResString(kMsgSameSourceAndTarget), this);
        target_->setFocus();
        return false;
    }
    return ReadTargetSettings();
}

void CDlgSelectMerge::accept()
{
    // The base dialog closes only after the checks have passed; otherwise the user can correct the
    // entries.
    if (Finish())
        CDlgSelectNewImage::accept();
}

} // namespace gui
