#include "ui/application.h"

int main(int argc, char** argv)
{
    morvel::Application app(argc, argv);
    return morvel::runMorvel();
}
