#include "history/recording.h"
