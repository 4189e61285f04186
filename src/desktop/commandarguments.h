#pragma once
// The program's arguments as the user typed them, the program's name first, before any
// application object exists (the command-line modes run without one).

#include <QStringList>

#include <string>
#include <vector>

namespace morvel {

QStringList commandArguments(int argc, char** argv);

// The same as file names for the plain C++ parts: UTF-8 on Windows, and on other systems the
// bytes as given, so that a name that is not UTF-8 still opens its file.
std::vector<std::string> commandArgumentNames(int argc, char** argv);

}  // namespace morvel
