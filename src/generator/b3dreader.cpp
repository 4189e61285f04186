#include "generator/b3dreader.h"
