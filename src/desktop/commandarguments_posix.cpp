#include "desktop/commandarguments.h"

namespace morvel {

// File names are bytes here, read as UTF-8 as Qt reads them everywhere.
QStringList commandArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

std::vector<std::string> commandArgumentNames(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace morvel
