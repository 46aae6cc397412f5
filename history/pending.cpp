#include "history/pending.h"
