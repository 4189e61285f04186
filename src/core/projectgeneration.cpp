#include "core/projectgeneration.h"

#include "core/bodygenerator.h"
#include "core/projectfile.h"

#include <filesystem>

namespace morvel {

void GenerateFromProject(const std::string& projectFile, const std::optional<std::string>& outputFile)
{
    Project project = LoadProject(projectFile);
    std::string& output = project.fields[Field::Edit4];
    if (outputFile) {
        output = *outputFile;
    } else if (!output.empty() && std::filesystem::path(output).is_relative()) {
        // An empty name stays empty, so it fails as it does in the window.
        output = (std::filesystem::path(projectFile).parent_path() / output).string();
    }
    GenerateBody(project.fields, project.sides);
}

}  // namespace morvel
