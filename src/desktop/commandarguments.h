#pragma once
// The program's arguments as the user typed them, the program's name first, before any
// application object exists (the command-line modes run without one). On Windows they come from
// the process's wide command line, whatever argv holds.

#include <QStringList>

namespace morvel {

QStringList commandArguments(int argc, char** argv);

}  // namespace morvel
