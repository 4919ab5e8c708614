/*
 * Holds the out-of-line destructor of the abstract timer queue interface.
 */
#include "event/TimerQueue.h"

CTimerQueue::~CTimerQueue() = default;
