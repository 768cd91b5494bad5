#include "app/Ticker.h"
