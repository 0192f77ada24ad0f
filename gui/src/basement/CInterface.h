#pragma once
// Base of the two top-level interfaces (engine and storage) and of their parameters.
// The error and relay operations act on the process-wide record and relay.
#include "gui/src/basement/CCommuncation.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/basement/CFactory.h"

namespace basement {

class CInterfaceParameter
{
public:
    explicit CInterfaceParameter(_InterfaceType type = InterfaceTypeLocal)
        : interfaceType(type)
    {
    }
    virtual ~CInterfaceParameter() = default;
    _InterfaceType GetInterfaceType() const { return interfaceType; }
    const CUString& GetName() const { return name; }

    _InterfaceType interfaceType;
    CUString name;
};

class CInterface
{
public:
    virtual ~CInterface() = default;
    virtual void SetCommunicate(CCommunicate* client, bool closeTrace);
    virtual bool HasError();
    virtual int GetErrorString(WCHAR* buffer, uint32_t* size);
    virtual NTSTATUS Initialize(CInterfaceParameter* parameter) = 0;
    virtual int32_t GetErrorCode();
    virtual bool OpenTraceFile(const WCHAR* path);
};

// Hands the module whose string table holds the message texts, and the offset added to
// message ids, to the relay.
void SetMessageResource(CInterface* interface, const CUString& moduleName, int32_t idOffset);

} // namespace basement
