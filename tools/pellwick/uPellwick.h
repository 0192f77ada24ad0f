#pragma once
// The restore tool's run without a window.
#include "tools/common/uToolsCommon.h"

namespace pellwick {

// Mode "U" N: database N (0 to 9) from P + "UPDBCK". 0 when the database was restored; the
// backup file is deleted only then, and the folder "UPDBCK" when it has become empty.
int UpdateRestoreExecute(tools::TToolsCommon& tools, int number);

} // namespace pellwick
