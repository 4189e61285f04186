#include "desktop/guardedapplication.h"
#include "ui/application.h"

int main(int argc, char** argv)
{
    morvel::GuardedApplication app(argc, argv);
    return morvel::runMorvel();
}
