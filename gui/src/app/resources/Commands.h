#pragma once
// The ids of the program's pages and commands, the notifications the document sends its
// operation models, and the statuses of the document: the numbers the models, their views,
// the dialogs and the main window share.
#include <cstdint>

namespace gui {

// page commands
inline constexpr uint32_t kPageStart = 33001;
inline constexpr uint32_t kPageCreateImage = 33002;
inline constexpr uint32_t kPageRestoreImage = 33003;

// commands of the main window the document posts
inline constexpr uint32_t kCmdAppExit = 57665;
inline constexpr uint32_t kCmdHelpContents = 57667;

// statuses and results
inline constexpr uint64_t kStatusEndAtOnce = 1;
inline constexpr uint64_t kStatusOutOfMemory = 8;
inline constexpr uint64_t kStatusInvalid = 87;
inline constexpr uint64_t kStatusModelFailed = 1067;

// notifications the document sends through Execute
inline constexpr uint32_t kCmdInitialise = 32788;
inline constexpr uint32_t kCmdPageActivated = 32789;
inline constexpr uint32_t kCmdPageLeft = 32790;
inline constexpr uint32_t kCmdEnd = 32791;
inline constexpr uint32_t kCmdDevicesChanged = 32792;
inline constexpr uint32_t kCmdRebuild = 32793;
inline constexpr uint32_t kCmdTabSelected = 32794;
inline constexpr uint32_t kCmdSelectionChanged = 32795;
inline constexpr uint32_t kCmdDeviceFocused = 32796;
inline constexpr uint32_t kCmdTakeProfile = 32800;
inline constexpr uint32_t kCmdPageArgument = 32801;
// notifications of the restore page: load the image file, the image changed, an object of
// the image became the current one
inline constexpr uint32_t kCmdLoadImage = 32797;
inline constexpr uint32_t kCmdImageChanged = 32798;
inline constexpr uint32_t kCmdImageObjectFocused = 32799;

// commands of the pages and the main window
inline constexpr uint32_t kCmdMountImage = 33006;
inline constexpr uint32_t kCmdUnmountImage = 33007;
inline constexpr uint32_t kCmdValidateImage = 33008;
inline constexpr uint32_t kCmdOptions = 33010;
inline constexpr uint32_t kCmdSelectAll = 33012;
inline constexpr uint32_t kCmdInvertSelection = 33013;
inline constexpr uint32_t kCmdShowAll = 33015;
inline constexpr uint32_t kCmdChooseTarget = 33027;
inline constexpr uint32_t kCmdCheckDisk = 33009;
inline constexpr uint32_t kCmdRefresh = 33014;
inline constexpr uint32_t kCmdHelp = 33019;
inline constexpr uint32_t kCmdConvert = 33025;
inline constexpr uint32_t kCmdMerge = 33026;
inline constexpr uint32_t kCmdSettings = 33028;
inline constexpr uint32_t kCmdImageDetails = 33036;
inline constexpr uint32_t kCmdHelperProgram = 33037;
inline constexpr uint32_t kCmdRestoreImage = 33005;
inline constexpr uint32_t kCmdAssignTargets = 33016;
inline constexpr uint32_t kCmdClearTargets = 33017;
inline constexpr uint32_t kCmdChooseTargetOfObject = 33034;
inline constexpr uint32_t kCmdImageContents = 33035;
inline constexpr uint32_t kFirstPageCommand = 33001;
inline constexpr uint32_t kLastPageCommand = 33037;

} // namespace gui
