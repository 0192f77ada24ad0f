#pragma once
// The backup tool's runs without a window.
#include "tools/common/uToolsCommon.h"

#include <QStringList>

namespace savrow {

// Mode "U" N: database N (0 to 9) into P + "UPDBCK". 0 when the backup file was written.
int UpdateBackupExecute(tools::TToolsCommon& tools, int number);

} // namespace savrow
