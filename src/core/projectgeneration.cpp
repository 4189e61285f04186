#include "core/projectgeneration.h"

#include "core/bodygenerator.h"
#include "core/projectfile.h"
#include "core/utf8path.h"

#include <filesystem>

namespace morvel {

void GenerateFromProject(const std::string& projectFile, const std::optional<std::string>& outputFile)
{
    Project project = LoadProject(projectFile);
    std::string& output = project.fields[Field::Edit4];
    if (outputFile) {
        output = *outputFile;
    } else if (!output.empty() && pathFromUtf8(output).is_relative()) {
        // An empty name stays empty, so it fails as it does in the window.
        output = utf8FromPath(pathFromUtf8(projectFile).parent_path() / pathFromUtf8(output));
    }
    GenerateBody(project.fields, project.sides);
}

}  // namespace morvel
