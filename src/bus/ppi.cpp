/*
 * Defines the PPI and keyboard state, which starts out zeroed.
 */
#include "bus/ppi.h"

uint32_t KeyboardMatrix[16];
PpiState ppi;
