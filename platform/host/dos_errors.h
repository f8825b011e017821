// errno as the DOS error code of the same meaning.
#ifndef PCXVIEW_PLATFORM_HOST_DOS_ERRORS_H
#define PCXVIEW_PLATFORM_HOST_DOS_ERRORS_H

#include <stdint.h>

enum class FileService { Open, Read, Write, Seek, Close };

uint16_t DosErrorFromErrno(int Errno, FileService Service);

#endif
