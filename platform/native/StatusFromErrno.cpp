/*
 * Maps errno values to NT statuses through a single switch; several errors share one status, so
 * the original value cannot be recovered from it.
 */
#include "platform/native/StatusFromErrno.h"

#include <cerrno>

namespace native {

NTSTATUS StatusFromErrno(int err)
{
    switch (err) {
    case 0:
        return STATUS_SUCCESS;
    case ENOENT:
        return STATUS_OBJECT_NAME_NOT_FOUND;
    case ENOTDIR:
        return STATUS_OBJECT_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return STATUS_ACCESS_DENIED;
    case EBUSY:
    // The same value as EAGAIN on Linux, so a lock that would block reads as a sharing violation.
    case EWOULDBLOCK:
        return STATUS_SHARING_VIOLATION;
    case EEXIST:
        return STATUS_OBJECT_NAME_COLLISION;
    case ENOMEM:
        return STATUS_INSUFFICIENT_RESOURCES;
    case ENOSPC:
        return STATUS_DISK_FULL;
    case EIO:
        return STATUS_IO_DEVICE_ERROR;
    case EROFS:
        return STATUS_MEDIA_WRITE_PROTECTED;
    case EINVAL:
        return STATUS_INVALID_PARAMETER;
    case ENXIO:
    case ENODEV:
        return STATUS_NO_SUCH_DEVICE;
    case ENOTTY:
        return STATUS_INVALID_DEVICE_REQUEST;
    case ENOSYS:
        return STATUS_NOT_SUPPORTED;
    // Unlisted values become a general failure, so a nonzero errno does not pass for success.
    default:
        return STATUS_UNSUCCESSFUL;
    }
}

} // namespace native
