/*
 * Does nothing when called; links only in place of title.cpp, which also defines makeTitleFrames.
 */
#include "art.h"
void makeTitleFrames() {}
void makeRewardFrames() {}
