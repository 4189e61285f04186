/*
 * Turns the status of a failed whole-file read into a thrown Error, leaving system error numbers
 * to the platform's throwOpenError and throwSystemError.
 */
#include "core/wholefile.h"

#include "core/error.h"
#include "core/fileplatform.h"
#include "core/messages.h"

namespace morvel {

void throwWholeFileError(const WholeFile& file, const std::string& fileName, const std::string& tooLargeMessage)
{
    switch (file.status) {
    case WholeFileStatus::Read: break;
    // Throws on every path, so control cannot run on into TooLarge.
    case WholeFileStatus::OpenFailed: throwOpenError(file.error, fileName);
    case WholeFileStatus::TooLarge:
        if (tooLargeMessage.empty())
            throw Error(msg::FileTooLarge);
        throw Error(tooLargeMessage);
    case WholeFileStatus::NotRegular:
    case WholeFileStatus::ReadFailed:
        // Tested first, since throwSystemError would report a passed deadline as an ordinary
        // system error.
        if (file.error == kDeadlinePassed)
            throw Error(msg::ReadTooSlow);
        throwSystemError(file.error);
    }
    throw Error(msg::UnknownError);  // a file that was read is no failure to report
}

}  // namespace morvel
