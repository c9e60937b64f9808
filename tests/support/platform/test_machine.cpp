#include "tests/support/platform/test_machine.h"
