#pragma once
// Whether what a program prints reaches the user. On Linux it always does (a terminal, a file, a
// pipe, or the session's log). On Windows a window program has a console only when its twin
// (morvel.com) or a script handed it standard handles; started with none from a command prompt,
// it takes the prompt's console. Without any, a message box must show the text instead.

namespace morvel {

// Makes standard output and standard error reach the console, file or pipe there is, and says
// whether there is one. Called only where the program prints: a window program that takes a
// console would also send the toolkit's messages into it.
bool reachConsole();

}  // namespace morvel
