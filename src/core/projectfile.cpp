/*
 * Saves and loads a project as plain lines with no labels, so a value is known only by its
 * position. writeProject and readProject must therefore visit the fields and sides in the same
 * order, and both use forEachInteger for the numbers. SaveProject and LoadProject wrap them with
 * the file handling.
 */
#include "core/projectfile.h"

#include "core/messages.h"
#include "core/numconv.h"
#include "core/textencoding.h"

namespace morvel {

namespace {

// The ten integers of an entry, in file order.
template <typename Entry, typename F>
void forEachInteger(Entry& t, F&& f)
{
    // This order is the file format: moving an entry would make existing files load into the wrong
    // fields. Entry may be const, so one list serves both writing and reading.
    for (auto* field : {&t.PictureWidth, &t.PictureHeight, &t.X1, &t.Y1, &t.X2, &t.Y2, &t.X3, &t.Y3, &t.X4, &t.Y4})
        f(*field);
}

}  // namespace

void writeProject(TextOutput& out, const Project& project)
{
    for (const std::string& text : project.fields)
        out.writeLine(text);
    for (const tkep& t : project.sides) {
        out.writeLine(t.PictureName);
        forEachInteger(t, [&](const std::int32_t& value) { out.writeLine(integerText(value)); });
    }
}

Project readProject(TextInput& in)
{
    Project project;
    for (std::string& text : project.fields)
        text = utf8Line(in.readLine());
    for (tkep& t : project.sides) {
        t.PictureName = utf8Line(in.readLine());
        forEachInteger(t, [&](std::int32_t& value) { value = in.readInteger(); });
    }
    return project;
}

void SaveProject(const std::string& fileName, const Project& project)
{
    if (fileName.empty())
        return;
    // If writing throws, commit is not reached and the old file stays.
    ReplaceFileOutput out(fileName);
    writeProject(out, project);
    out.commit();
}

Project LoadProject(const std::string& fileName)
{
    TextInput in = TextInput::fromFile(fileName, kMaxProjectFileBytes, msg::ProjectFileTooLarge);
    return readProject(in);
}

}  // namespace morvel
