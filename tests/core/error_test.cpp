#include "core/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace morvel {
namespace {

TEST(FileErrorMessage, MapsCodesOntoTheirMessages)
{
    // Codes 105, 28 and 1 have no text of their own and fall back to the number.
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {106, "Invalid numeric input"},
        {105, "I/O error 105"},
        {28, "I/O error 28"},
        {1, "I/O error 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(fileErrorMessage(c.code), c.message);
    }
}

TEST(FileErrorMessage, HostErrorsReachTheSameMessages)
{
    const struct {
        int err;
        std::string message;
    } cases[] = {
        {ENOENT, "File not found"},  {ENOTDIR, "Invalid filename"},     {EACCES, "File access denied"},
        {EPERM, "File access denied"}, {EROFS, "File access denied"},   {EISDIR, "File access denied"},
        {EMFILE, "Too many open files"}, {ENFILE, "Too many open files"},
        // A number is no message where the error has a plain meaning.
        {ENOSPC, "Disk full"}, {EFBIG, "File too large"}, {EOVERFLOW, "File too large"},
        {ENAMETOOLONG, "File name too long"}, {ELOOP, "Too many symbolic links in the file name"},
        {ENXIO, "No program reads from the pipe or device"}, {EPIPE, "The program reading from the pipe has stopped"},
        {ENOMEM, "Out of memory"},
        // Errors without one keep their own number.
        {EIO, "I/O error 5"}, {EINVAL, "I/O error " + std::to_string(EINVAL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        try {
            throwErrno(c.err);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(WithPeriod, AppendsAPeriodOnlyAfterCharactersAbovePeriod)
{
    // The last byte is compared with '.', 0x2E, and has to count as unsigned: ő ends in 0x91,
    // which would be negative as a signed char and get no period.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"File not found", "File not found."},
        {"I/O error 105", "I/O error 105."},  // '5' is above '.'
        {"Kész!", "Kész!"},                    // '!' is below '.'
        {"(see above)", "(see above)"},        // ')' is below '.'
        {"Done.", "Done."},
        {"a-", "a-"},
        {"a/", "a/."},
        {"Szélvédő", "Szélvédő."},  // last byte of a UTF-8 character is above 0x7F
        {"'1.75' is not a valid floating point value", "'1.75' is not a valid floating point value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(withPeriod(c.message), c.shown);
    }
}

// what() is read as a C string by every catcher (the error box, the error output): a NUL in a
// quoted text would end the message there.
TEST(ErrorMessage, ANulByteIsShownAndNothingAfterItIsLost)
{
    const Error nul(std::string("'1.") + '\0' + "x5' is not a valid floating point value");
    EXPECT_STREQ(nul.what(), "'1.\xE2\x90\x80x5' is not a valid floating point value");
    EXPECT_STREQ(Error(std::string("\0\0", 2)).what(), "\xE2\x90\x80\xE2\x90\x80");
    EXPECT_STREQ(Error("File not found").what(), "File not found");
}

}  // namespace
}  // namespace morvel
