// Arbitrary bytes as a project file. A morvel::Error is the reader's answer to bad input; any
// other exception, a sanitizer report, a text that is not UTF-8 (a line that is not is read as
// Windows-1250) or a broken round trip is a crash.
#include "core/error.h"
#include "core/projectfile.h"
#include "core/textencoding.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    morvel::Project project;
    try {
        morvel::TextInput in(std::string(reinterpret_cast<const char*>(data), size));
        project = morvel::readProject(in);
    } catch (const morvel::Error&) {
        return 0;
    }

    for (const std::string& text : project.fields) {
        if (!morvel::isValidUtf8(text))
            __builtin_trap();
    }
    for (const tkep& t : project.sides) {
        if (!morvel::isValidUtf8(t.PictureName))
            __builtin_trap();
    }

    // Whatever loads must save and load back exactly: read texts hold no line ends, so they
    // survive, and the numbers are written in the form the reader takes.
    morvel::StringOutput out;
    morvel::writeProject(out, project);
    morvel::TextInput again(out.text());
    if (!(morvel::readProject(again) == project))
        __builtin_trap();
    return 0;
}
