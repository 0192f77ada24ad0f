/*
 * Forwards interface calls to two process-wide objects: error queries go to CErrorInformation, the
 * client, trace file and message resource to CCommuncation. Nothing is stored per interface, so
 * these implementations report the same error for different instances.
 */
#include "gui/src/basement/CInterface.h"

namespace basement {

void CInterface::SetCommunicate(CCommunicate* client, bool closeTrace)
{
    CCommuncation::GetInstance().SetClient(client, closeTrace);
}

bool CInterface::HasError()
{
    return CErrorInformation::GetInstance().IsSet();
}

int CInterface::GetErrorString(WCHAR* buffer, uint32_t* size)
{
    return CErrorInformation::GetInstance().ToString(buffer, size);
}

int32_t CInterface::GetErrorCode()
{
    return CErrorInformation::GetInstance().GetCode();
}

bool CInterface::OpenTraceFile(const WCHAR* path)
{
    return CCommuncation::GetInstance().OpenTraceFile(path);
}

// The interface argument is ignored.
void SetMessageResource(CInterface*, const CUString& moduleName, int32_t idOffset)
{
    CCommuncation::GetInstance().SetMessageResource(moduleName, idOffset);
}

} // namespace basement
