// The editor state has no code of its own; this unit gives its signal a home.
#include "app/GroupEd.h"
