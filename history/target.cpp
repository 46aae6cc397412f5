#include "history/target.h"
