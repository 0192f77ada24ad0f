#pragma once
// The backup tool's runs without a window.
#include "tools/common/uToolsCommon.h"

#include <QStringList>

namespace savrow {

// Mode "U" N: database N (0 to 9) into P + "UPDBCK". 0 when the backup file was written.
int UpdateBackupExecute(tools::TToolsCommon& tools, int number);

// The arguments of mode "A": folder documents archive savelog [logfolder].
struct TAutomatikParameter
{
    QString folder; // ending with "/"
    bool dokumente = false;
    bool archiv = false;
    bool saveLog = false;
    QString logFolder; // ending with "/"
};

// Checks the arguments (the first one is the mode): the folders must exist or be created,
// the three switches be present ("TRUE" in any case is true). false rejects the run.
bool CheckParams(const QStringList& arguments, const QString& programFolder, TAutomatikParameter* out);

// Mode "A": the whole backup without a window. The run log goes into the log folder when
// errors occurred and saveLog is set. 0 when the archive was written without errors.
int AutomaticBackupExecute(tools::TToolsCommon& tools, const TAutomatikParameter& params);

} // namespace savrow
